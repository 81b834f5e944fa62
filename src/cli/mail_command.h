#pragma once
// "tarvolo-cli mail-results": the result mail from the store of the program folder, with the
// e-mail settings of a settings file and overrides from the command line. Prints the mail log.

#include <CLI/CLI.hpp>

#include "cli/program_context.h"

namespace tarvolo::cli {

void add_mail_command(CLI::App& app, ProgramContext& context);

} // namespace tarvolo::cli
