#pragma once
// Looking back from the command line: "history", "failed [--computers|--tasks]" (with --delete
// and --clear), "reapply" (the last job's failed computers into the machine queue, and their scan
// again), "quarantine delete|clear", "exclude clear", and "live save|load FILE" for the
// console's result data files.

#include <CLI/CLI.hpp>

#include "cli/program_context.h"

namespace tarvolo::cli {

// Call after the removal and definitions commands: "quarantine" and "exclude" get their
// subcommands here.
void add_review_commands(CLI::App& app, ProgramContext& context);

} // namespace tarvolo::cli
