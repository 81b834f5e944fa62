#pragma once
// "tarvolo-cli custom ...": the custom signatures, each given as its kind and the fields of its
// editor form (the line is composed as the editor composes it), addressed by position.

#include <CLI/CLI.hpp>

#include "cli/definitions_commands.h"

namespace tarvolo::cli {

void register_custom_commands(CLI::App& app, StoreCommandContext context);

} // namespace tarvolo::cli
