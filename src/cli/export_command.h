#pragma once
// "tarvolo-cli export": a whole store table in one of the general export's formats (HTML, XLSX,
// XML, CSV, JSON), or a result grid as the console shows it (HTML, Excel, XML). The file appears
// only when the export is complete.

#include <CLI/CLI.hpp>

#include "cli/program_context.h"

namespace tarvolo::cli {

void add_export_command(CLI::App& app, ProgramContext& context);

} // namespace tarvolo::cli
