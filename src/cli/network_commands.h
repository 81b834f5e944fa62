#pragma once
// "tarvolo-cli enumerate" finds the computers of the network (browse list or directory) and
// prints them as a tree or adds them to the machine queue; "tarvolo-cli check" tests every
// queue entry for ping, registry and ADMIN$ and writes the outcome into it.

#include <CLI/CLI.hpp>

#include "cli/program_context.h"

namespace tarvolo::cli {

void add_network_commands(CLI::App& app, ProgramContext& context);

} // namespace tarvolo::cli
