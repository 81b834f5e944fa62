#pragma once
// "tarvolo-cli rules ..." (the custom scanning rules of one kind, addressed by position) and
// "tarvolo-cli db ..." (repair and empty every table with their step texts, search the built-in
// removal scripts).

#include <CLI/CLI.hpp>

#include "cli/definitions_commands.h"

namespace tarvolo::cli {

void register_rules_commands(CLI::App& app, StoreCommandContext context);
void register_db_commands(CLI::App& app, StoreCommandContext context);

} // namespace tarvolo::cli
