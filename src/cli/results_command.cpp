#include "cli/results_command.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/exit_codes.h"
#include "cli/text_table.h"
#include "platform/text.h"
#include "store/schema.h"

namespace tarvolo::cli {

namespace {

struct ResultsArgs
{
    std::string table;
    std::string format = "table";
};

nlohmann::ordered_json json_value(const store::Cell& cell)
{
    if (cell.is_null()) {
        return nullptr;
    }
    if (cell.is_integer()) {
        return *cell.to_integer();
    }
    if (cell.is_real()) {
        return *cell.to_real();
    }
    // The JSON writer refuses bytes that are not UTF-8; they go out as U+FFFD, as in every export.
    return platform::valid_utf8(cell.text());
}

int run_results(ProgramContext& context, const ResultsArgs& args)
{
    const auto table = store::find_table(args.table);
    if (!table) {
        std::cerr << "error: no table \"" << args.table << "\"; the tables are:";
        for (const auto& def : store::all_tables()) {
            std::cerr << " " << def.name;
        }
        std::cerr << "\n";
        return kExitUsage;
    }
    auto dm = context.open_store();
    if (!dm) {
        return kExitUnavailable;
    }
    std::vector<std::string> columns;
    for (const auto& column : store::table_def(*table).columns) {
        columns.emplace_back(column.name);
    }
    TextTable text(columns);
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    const store::StoreStatus status =
        dm->session()->read_table(*table, [&](std::span<const std::string> names, std::span<const store::Cell> cells) {
            if (args.format == "json") {
                nlohmann::ordered_json row = nlohmann::ordered_json::object();
                for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) {
                    row[names[i]] = json_value(cells[i]);
                }
                json.push_back(std::move(row));
            } else {
                std::vector<std::string> row;
                for (const auto& cell : cells) {
                    row.push_back(cell.to_text());
                }
                text.add(std::move(row));
            }
            return true;
        });
    if (!status.ok()) {
        std::cerr << "error: " << status.message() << "\n";
        return kExitUnavailable;
    }
    if (args.format == "json") {
        std::cout << json.dump(2) << "\n";
    } else if (args.format == "csv") {
        text.print_csv(std::cout);
    } else {
        text.print(std::cout);
    }
    return kExitDone;
}

} // namespace

void add_results_command(CLI::App& app, ProgramContext& context)
{
    auto args = std::make_shared<ResultsArgs>();
    CLI::App* results = app.add_subcommand("results", "print a table of the store (FoundMalware, ScanStatistics, ...)");
    results->add_option("TABLE", args->table, "the table's name (any letter case)")->required();
    results->add_option("--format", args->format, "table (default), csv or json")
        ->check(CLI::IsMember({"table", "csv", "json"}));
    results->callback([&context, args] { context.exit_code = run_results(context, *args); });
}

} // namespace tarvolo::cli
