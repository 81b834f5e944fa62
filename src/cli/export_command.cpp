#include "cli/export_command.h"

#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/exit_codes.h"
#include "platform/text.h"
#include "review/grid_export.h"
#include "review/table_export.h"
#include "store/schema.h"

namespace tarvolo::cli {

namespace {

using review::ExportFormat;
using review::GridExportFormat;

struct ExportArgs
{
    std::string table;
    std::string grid;
    std::string format;
    std::string out;
};

struct GridFormatName
{
    std::string_view name;
    GridExportFormat format;
};

// "xlsx" and "xls" too, since a workbook is what "excel" writes and what old names call it.
constexpr std::array<GridFormatName, 5> kGridFormatNames = {{
    {"html", GridExportFormat::Html},
    {"excel", GridExportFormat::Excel},
    {"xlsx", GridExportFormat::Excel},
    {"xls", GridExportFormat::Excel},
    {"xml", GridExportFormat::Xml},
}};

std::optional<GridExportFormat> find_grid_format(std::string_view name)
{
    if (!name.empty() && name.front() == '.') {
        name.remove_prefix(1);
    }
    for (const auto& entry : kGridFormatNames) {
        if (platform::iequals(entry.name, name)) {
            return entry.format;
        }
    }
    return std::nullopt;
}

// --format when given, else the extension of --out.
std::string format_text(const ExportArgs& args)
{
    return args.format.empty() ? std::filesystem::path(args.out).extension().string() : args.format;
}

int format_error(const ExportArgs& args, std::string_view choices)
{
    if (args.format.empty()) {
        std::cerr << "error: the extension of \"" << args.out << "\" names no export format; give --format " << choices
                  << "\n";
    } else {
        std::cerr << "error: --format \"" << args.format << "\" is not one of " << choices << "\n";
    }
    return kExitUsage;
}

int report(const review::ExportOutcome& outcome, std::string_view what, const std::string& out)
{
    if (!outcome.status.ok()) {
        std::cerr << "error: " << what << " was not exported: " << outcome.status.message() << "\n";
        // The file is the caller's argument; anything else is the store failing.
        return outcome.status.code() == store::StoreErrc::Io ? kExitUsage : kExitUnavailable;
    }
    std::cout << outcome.rows << " row(s) of " << what << " exported to " << out << "\n";
    return kExitDone;
}

int run_export(ProgramContext& context, const ExportArgs& args)
{
    if (args.table.empty() == args.grid.empty()) {
        std::cerr << "error: name either a TABLE or a --grid to export\n";
        return kExitUsage;
    }
    std::optional<store::Table> table;
    std::optional<review::ResultGrid> grid;
    std::optional<ExportFormat> table_format;
    std::optional<GridExportFormat> grid_format;
    if (!args.table.empty()) {
        table = store::find_table(args.table);
        if (!table) {
            std::cerr << "error: no table \"" << args.table << "\"; the tables are:";
            for (const auto& def : store::all_tables()) {
                std::cerr << " " << def.name;
            }
            std::cerr << "\n";
            return kExitUsage;
        }
        table_format = review::format_for_extension(format_text(args));
        if (!table_format) {
            return format_error(args, "html, xlsx, xml, csv or json");
        }
    } else {
        grid = review::find_grid(args.grid);
        if (!grid) {
            std::cerr << "error: no grid \"" << args.grid << "\"; the grids are:";
            for (const auto& layout : review::all_grid_layouts()) {
                std::cerr << " " << review::grid_name(layout.id);
            }
            std::cerr << "\n";
            return kExitUsage;
        }
        grid_format = find_grid_format(format_text(args));
        if (!grid_format) {
            return format_error(args, "html, excel or xml");
        }
    }
    auto dm = context.open_store();
    if (!dm) {
        return kExitUnavailable;
    }
    if (table) {
        const auto outcome = review::export_table(*dm->session(), *table, *table_format, args.out);
        return report(outcome, store::table_name(*table), args.out);
    }
    const review::GridLayout& layout = review::grid_layout(*grid);
    const auto outcome = review::export_grid(*dm->session(), layout, *grid_format, args.out);
    return report(outcome, "the grid \"" + std::string(layout.page_caption) + "\"", args.out);
}

} // namespace

void add_export_command(CLI::App& app, ProgramContext& context)
{
    auto args = std::make_shared<ExportArgs>();
    CLI::App* command =
        app.add_subcommand("export", "write a table of the store, or a result grid as the console shows it, to a file");
    command->add_option("TABLE", args->table, "the table's name (any letter case)");
    command->add_option("--grid", args->grid, "a result grid instead of a table (TaskExecutionResults, ...)");
    command->add_option("--format", args->format,
                        "a table: html, xlsx, xml, csv or json; a grid: html, excel or xml (default: the extension "
                        "of --out)");
    command->add_option("--out", args->out, "the file to write")->required();
    command->callback([&context, args] { context.exit_code = run_export(context, *args); });
}

} // namespace tarvolo::cli
