#pragma once
// "tarvolo-cli queue save|load|saved|delete": machine queues kept under a name in the folder
// "Machine Queue Database" of the program folder, as the console's load/save window keeps them.

#include <CLI/CLI.hpp>

#include "cli/program_context.h"

namespace tarvolo::cli {

// Adds the subcommands to the "queue" command.
void add_saved_queue_commands(CLI::App& queue, ProgramContext& context);

} // namespace tarvolo::cli
