#pragma once
// "tarvolo-cli report false-positive THREAT [--computer C]" and "report findings": the two
// uploads to the maker's FTP server, with the feedback settings and overrides from the command
// line. Each prints what it sent.

#include <CLI/CLI.hpp>

#include "cli/program_context.h"

namespace tarvolo::cli {

void add_report_commands(CLI::App& app, ProgramContext& context);

} // namespace tarvolo::cli
