#pragma once
// "tarvolo-cli item add|edit|list|show|delete|schedule" and "tarvolo-cli run ITEM": command-line
// items (table CmdLineActions) with their queue folders under "Command Line Actions", the lines
// that let cron, systemd or the Windows task scheduler start them, and the unattended run itself.

#include <CLI/CLI.hpp>

#include "cli/program_context.h"

namespace tarvolo::cli {

void add_item_commands(CLI::App& app, ProgramContext& context);
void add_run_command(CLI::App& app, ProgramContext& context);

} // namespace tarvolo::cli
