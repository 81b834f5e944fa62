#pragma once
// "tarvolo-cli rules ..." (the custom scanning rules of one kind, addressed by position) and
// "tarvolo-cli db ..." (repair and empty every table with their step texts, search the built-in
// removal scripts, set the administration password).

#include <CLI/CLI.hpp>

#include "cli/definitions_commands.h"
#include "cli/program_context.h"

namespace tarvolo::cli {

void register_rules_commands(CLI::App& app, StoreCommandContext context);
// "db set-admin-password" reads the new password from the first line of standard input.
void register_db_commands(CLI::App& app, StoreCommandContext context, ProgramContext& program);

} // namespace tarvolo::cli
