#pragma once
// "tarvolo-cli settings list|get|set|reset": every option of the console user's registry, read and
// written as the console's settings window does (one table of options, typed and range-checked).
// A secret is never given on the command line: "set" reads it from standard input or from the
// environment variable named by --from-env, and "list" and "get" show it masked.

#include <CLI/CLI.hpp>

#include "cli/program_context.h"

namespace tarvolo::cli {

void add_settings_command(CLI::App& app, ProgramContext& context);

} // namespace tarvolo::cli
