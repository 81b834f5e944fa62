#pragma once
// tarvolo-cli update: check|download [--yes], list, show N, delete N|--all — signature updates
// from the update server, and the kept update sets.

#include <CLI/CLI.hpp>

#include "cli/program_context.h"

namespace tarvolo::cli {

void add_update_commands(CLI::App& app, ProgramContext& context);

} // namespace tarvolo::cli
