#include "cli/review_commands.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/exit_codes.h"
#include "cli/job_runner.h"
#include "cli/text_table.h"
#include "dispatch/reapply.h"
#include "dispatch/scan_choice.h"
#include "platform/text.h"
#include "review/grid_layout.h"
#include "review/grid_rows.h"
#include "review/live_results_file.h"
#include "store/definitions.h"

namespace tarvolo::cli {

namespace {

using store::Table;

struct ListArgs
{
    std::string format = "table";
    std::vector<std::int64_t> delete_ids;
    bool clear = false;
    bool yes = false;
    bool computers = false; // failed: Failures
    bool tasks = false;     // failed: FailedComputers
};

// What a look-back table prints: the window's visible columns, with the ID first so that rows
// can be named for --delete.
struct TableView
{
    Table table;
    const char* window;
    std::vector<std::pair<const char*, const char*>> columns; // caption, column
};

const TableView kHistory{Table::History,
                         "Application History",
                         {{"Action", "Action"},
                          {"Domain", "DomainName"},
                          {"Machine", "MachineName"},
                          {"Name", "MalwareName"},
                          {"Type", "MalwareType"},
                          {"Date", "DateAndTime"},
                          {"Time", "CurrentTime"}}};
const TableView kFailures{Table::Failures,
                          "Failed Scanning Tasks",
                          {{"Failure Description", "FailureDescr"},
                           {"Date", "DateAdded"},
                           {"Domain", "DomainName"},
                           {"Machine", "MachineName"},
                           {"Time", "TimeAdded"}}};
const TableView kFailedTasks{Table::FailedComputers,
                             "Failed Tasks",
                             {{"Domain", "DomainName"},
                              {"Machine", "MachineName"},
                              {"Fail Reason", "FailReason"},
                              {"Action", "Action"},
                              {"Scan Rule", "ScanRule"}}};

int print_view(store::Session& session, const TableView& view, const std::string& format)
{
    std::string sql = "SELECT \"ID\"";
    std::vector<std::string> header{"ID"};
    for (const auto& [caption, column] : view.columns) {
        sql += ", " + store::quote_identifier(column);
        header.emplace_back(caption);
    }
    sql += " FROM " + store::qualified_name(store::table_def(view.table)) + " ORDER BY \"ID\"";
    TextTable text(header, 60);
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    const auto status = session.query(sql, {}, [&](std::span<const std::string>, std::span<const store::Cell> cells) {
        std::vector<std::string> row;
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            row.push_back(cells[i].to_text());
            if (i == 0) {
                object["ID"] = cells[i].to_integer().value_or(0);
            } else {
                object[header[i]] = cells[i].to_text();
            }
        }
        text.add(std::move(row));
        json.push_back(std::move(object));
        return true;
    });
    if (!status.ok()) {
        std::cerr << "error: table " << store::table_def(view.table).name << " cannot be read: " << status.message()
                  << "\n";
        return kExitUnavailable;
    }
    if (format == "json") {
        std::cout << json.dump(2) << "\n";
    } else if (format == "csv") {
        text.print_csv(std::cout);
    } else if (json.empty()) {
        std::cout << view.window << ": no items\n";
    } else {
        std::cout << view.window << ":\n";
        text.print(std::cout);
    }
    return kExitDone;
}

// The message of a change that did not reach every row, on stderr; kExitDone when all went.
int report_change(ProgramContext& context, std::string_view command, const review::DeleteOutcome& outcome)
{
    if (outcome.ok()) {
        std::cout << review::change_status_text(command, outcome) << "\n";
        return kExitDone;
    }
    std::string text = review::change_failure_text(context.home(), command, outcome);
    for (char& c : text) {
        c = c == '\r' ? '\n' : c;
    }
    std::cerr << "error: " << text;
    return outcome.status.code() == store::StoreErrc::Locked ? kExitUnavailable : kExitUsage;
}

int change_view(ProgramContext& context, store::TThreadsDatabaseDM& dm, const TableView& view, const ListArgs& args)
{
    if (args.clear) {
        return report_change(context, "Clear All", review::clear_table(dm, view.table));
    }
    return report_change(context, "Delete Selected", review::delete_rows(*dm.session(), view.table, args.delete_ids));
}

int run_view(ProgramContext& context, const std::vector<const TableView*>& views, const ListArgs& args)
{
    auto dm = context.open_store();
    if (!dm) {
        return kExitUnavailable;
    }
    if (args.clear || !args.delete_ids.empty()) {
        if (views.size() != 1) {
            std::cerr << "error: say which table to change: --computers or --tasks\n";
            return kExitUsage;
        }
        return change_view(context, *dm, *views.front(), args);
    }
    int code = kExitDone;
    for (const TableView* view : views) {
        code = std::max(code, print_view(*dm->session(), *view, args.format));
    }
    return code;
}

void add_list_options(CLI::App& command, ListArgs& args)
{
    command.add_option("--format", args.format, "table (default), csv or json")
        ->check(CLI::IsMember({"table", "csv", "json"}));
    auto* remove = command.add_option("--delete", args.delete_ids, "delete the rows with these IDs");
    auto* clear = command.add_flag("--clear", args.clear, "empty the table");
    remove->excludes(clear);
}

struct ReapplyArgs
{
    JobArgs job;
    std::vector<std::string> selected;
    bool queue_only = false;
};

int run_reapply(ProgramContext& context, const ReapplyArgs& args)
{
    CommandSession session;
    if (const int code = context.open_session(session, {.lab = !args.queue_only}); code != kExitDone) {
        return code;
    }
    const auto plan = dispatch::move_failed_computers_to_queue(*session.dm->session());
    if (!plan.ok()) {
        if (plan.status().code() == store::StoreErrc::NotFound) {
            std::cout << "Currently there are no failed tasks items available at this moment\n";
            return kExitDone;
        }
        std::cerr << "error: Failed to assign failed computers to machine queue: " << plan.status().message()
                  << "\n(the machine queue is unchanged)\n";
        return plan.status().code() == store::StoreErrc::Locked ? kExitUnavailable : kExitUsage;
    }
    std::cout << plan->queued << " failed computer(s) moved to the machine queue (job " << plan->action << ", "
              << plan->scan_rule << ")\n";
    if (args.queue_only || !plan->choice) {
        if (!plan->choice) {
            std::cout << "That job is not started again: run it yourself over the machine queue\n";
        }
        return kExitDone;
    }
    dispatch::ScanRequest request = dispatch::scan_request_for(*plan->choice);
    if (*plan->choice == dispatch::ScanChoice::SelectedSignatures) {
        for (const std::string& name : args.selected) {
            if (store::find_definition(*session.dm->session(), store::DefinitionSet::BuiltIn, name).ok()) {
                request.selected_names.push_back(name);
            } else {
                std::cerr << "warning: no built-in definition is named \"" << name << "\"\n";
            }
        }
        if (request.selected_names.empty()) {
            std::cout << "The failed job scanned selected definitions: name them with --selected, or run "
                         "\"scan --selected ...\" over the machine queue\n";
            return kExitDone;
        }
    } else if (*plan->choice == dispatch::ScanChoice::SpecificSignatureUpdate) {
        std::cout << "The failed job scanned a signature-update set: scan it again over the machine queue\n";
        return kExitDone;
    }
    return run_dispatcher_job(context, session, args.job,
                              [&](dispatch::Dispatcher& dispatcher) { return dispatcher.start_scan(request); },
                              {"the machine queue is empty: nothing to scan", true, "the scan did not start",
                               "Scan aborted: rows written so far are kept"});
}

struct QuarantineArgs
{
    std::vector<std::int64_t> ids;
    std::string computer;
    std::string threat;
};

int run_quarantine_delete(ProgramContext& context, const QuarantineArgs& args)
{
    if (args.ids.empty() && args.computer.empty() && args.threat.empty()) {
        std::cerr << "error: name the rows: --id, --computer and/or --threat (\"quarantine clear\" empties all)\n";
        return kExitUsage;
    }
    auto dm = context.open_store();
    if (!dm) {
        return kExitUnavailable;
    }
    std::vector<std::int64_t> chosen;
    const std::string sql = "SELECT \"ID\", \"MachineName\", \"MalwareName\" FROM " +
                            store::qualified_name(store::table_def(Table::Quarantined)) + " ORDER BY \"ID\"";
    const auto status =
        dm->session()->query(sql, {}, [&](std::span<const std::string>, std::span<const store::Cell> cells) {
            const std::int64_t id = cells[0].to_integer().value_or(0);
            const bool id_ok = args.ids.empty() || std::find(args.ids.begin(), args.ids.end(), id) != args.ids.end();
            const bool machine_ok = args.computer.empty() || platform::iequals(cells[1].to_text(), args.computer);
            const bool threat_ok = args.threat.empty() || platform::iequals(cells[2].to_text(), args.threat);
            if (id_ok && machine_ok && threat_ok) {
                chosen.push_back(id);
            }
            return true;
        });
    if (!status.ok()) {
        std::cerr << "error: table Quarantined cannot be read: " << status.message() << "\n";
        return kExitUnavailable;
    }
    if (chosen.empty()) {
        std::cout << "no quarantined item matches\n";
        return kExitDone;
    }
    const int code =
        report_change(context, "Delete Selected", review::delete_rows(*dm->session(), Table::Quarantined, chosen));
    if (code == kExitDone) {
        std::cout << chosen.size() << " row(s) deleted; the quarantine folders stay on disk\n";
    }
    return code;
}

int run_clear(ProgramContext& context, Table table, const char* kept)
{
    auto dm = context.open_store();
    if (!dm) {
        return kExitUnavailable;
    }
    const int code = report_change(context, "Clear All", review::clear_table(*dm, table));
    if (code == kExitDone && kept != nullptr) {
        std::cout << kept << "\n";
    }
    return code;
}

struct LiveArgs
{
    std::string file;
    std::string format = "table";
};

int run_live_load(const LiveArgs& args)
{
    const review::LiveFileOutcome loaded = review::load_live_file(args.file);
    if (!loaded.ok()) {
        std::string text = review::live_file_message(loaded, args.file);
        for (char& c : text) {
            c = c == '\r' ? '\n' : c;
        }
        std::cerr << "error: " << text;
        return kExitUsage;
    }
    if (args.format == "json") {
        nlohmann::ordered_json json = nlohmann::ordered_json::array();
        for (const review::LiveFileLine& line : loaded.lines) {
            json.push_back({{"domain", line.caption}, {"sub_items", line.sub_items}, {"icon", line.icon}});
        }
        std::cout << json.dump(2) << "\n";
        return kExitDone;
    }
    TextTable table({"Domain", "Machine", "Status", "Description", "Icon"}, 80);
    for (const review::LiveFileLine& line : loaded.lines) {
        std::vector<std::string> row{line.caption};
        for (std::size_t i = 0; i < 3; ++i) {
            row.push_back(i < line.sub_items.size() ? line.sub_items[i] : std::string());
        }
        row.push_back(std::to_string(line.icon));
        table.add(std::move(row));
    }
    if (args.format == "csv") {
        table.print_csv(std::cout);
    } else {
        table.print(std::cout);
    }
    return kExitDone;
}

// Lines come as the JSON that "live load --format json" prints.
int run_live_save(const LiveArgs& args)
{
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const auto json = nlohmann::json::parse(input, nullptr, false);
    if (json.is_discarded() || !json.is_array()) {
        std::cerr << "error: standard input is not a JSON list of lines ({\"domain\", \"sub_items\", \"icon\"})\n";
        return kExitUsage;
    }
    std::vector<review::LiveFileLine> lines;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const auto& item = json[i];
        const bool fits = item.is_object() && item.value("domain", nlohmann::json()).is_string() &&
                          item.value("sub_items", nlohmann::json::array()).is_array() &&
                          item.value("icon", nlohmann::json(0)).is_number_integer();
        if (!fits) {
            std::cerr << "error: line " << i + 1 << " is not {\"domain\": text, \"sub_items\": [texts], \"icon\": n}\n";
            return kExitUsage;
        }
        review::LiveFileLine line{item["domain"].get<std::string>(), {}, item.value("icon", 0)};
        for (const auto& sub : item.value("sub_items", nlohmann::json::array())) {
            if (!sub.is_string()) {
                std::cerr << "error: line " << i + 1 << " has a sub-item that is not a text\n";
                return kExitUsage;
            }
            line.sub_items.push_back(sub.get<std::string>());
        }
        lines.push_back(std::move(line));
    }
    const review::LiveFileOutcome saved = review::save_live_file(args.file, lines);
    if (!saved.ok()) {
        std::string text = review::live_file_message(saved, args.file);
        for (char& c : text) {
            c = c == '\r' ? '\n' : c;
        }
        std::cerr << "error: " << text;
        return kExitUsage;
    }
    if (saved.cut_texts > 0) {
        std::cerr << "warning: " << saved.cut_texts << " text(s) longer than 65535 bytes were cut\n";
    }
    if (saved.lossy) {
        std::cerr << "warning: characters outside Windows-1252 were saved as \"?\"\n";
    }
    std::cout << lines.size() << " line(s) saved to " << args.file << "\n";
    return kExitDone;
}

CLI::App* find_subcommand(CLI::App& app, const std::string& name)
{
    const auto found = app.get_subcommands([&name](CLI::App* sub) { return sub->get_name() == name; });
    return found.empty() ? nullptr : found.front();
}

} // namespace

void add_review_commands(CLI::App& app, ProgramContext& context)
{
    auto history_args = std::make_shared<ListArgs>();
    CLI::App* history = app.add_subcommand("history", "what was detected, removed, quarantined or restored");
    add_list_options(*history, *history_args);
    history->callback([&context, history_args] { context.exit_code = run_view(context, {&kHistory}, *history_args); });

    auto failed_args = std::make_shared<ListArgs>();
    CLI::App* failed = app.add_subcommand(
        "failed", "failed computers: every failure kept (--computers) and the last job's failed tasks (--tasks)");
    auto* computers = failed->add_flag("--computers", failed_args->computers, "the log of failures (Failures)");
    auto* tasks = failed->add_flag("--tasks", failed_args->tasks, "the last job's failed tasks (FailedComputers)");
    computers->excludes(tasks);
    add_list_options(*failed, *failed_args);
    failed->callback([&context, failed_args] {
        std::vector<const TableView*> views;
        if (!failed_args->tasks) {
            views.push_back(&kFailures);
        }
        if (!failed_args->computers) {
            views.push_back(&kFailedTasks);
        }
        context.exit_code = run_view(context, views, *failed_args);
    });

    auto reapply_args = std::make_shared<ReapplyArgs>();
    CLI::App* reapply = app.add_subcommand(
        "reapply", "put the last job's failed computers into the machine queue and run that scan again");
    reapply->add_option("--selected", reapply_args->selected,
                        "for a failed scan of selected definitions: the definitions to scan for");
    reapply->add_flag("--queue-only", reapply_args->queue_only, "only fill the machine queue");
    reapply->add_option("--max-scan", reapply_args->job.max_scan, "computers scanned at once")
        ->check(CLI::Range(1, 100));
    reapply->add_option("--start-pause", reapply_args->job.start_pause_ms, "random start pause up to MS milliseconds")
        ->check(CLI::Range(0, 600000));
    reapply->add_flag("--yes", reapply_args->job.yes, "go on when result tables are locked");
    reapply->callback([&context, reapply_args] { context.exit_code = run_reapply(context, *reapply_args); });

    CLI::App* quarantine = find_subcommand(app, "quarantine");
    if (quarantine == nullptr) {
        quarantine = app.add_subcommand("quarantine", "what removals saved to quarantine");
        quarantine->require_subcommand(1);
    }
    auto quarantine_args = std::make_shared<QuarantineArgs>();
    CLI::App* remove =
        quarantine->add_subcommand("delete", "delete rows of table Quarantined (the saved folders stay on disk)");
    remove->add_option("--id", quarantine_args->ids, "the rows with these IDs");
    remove->add_option("--computer", quarantine_args->computer, "the rows of this computer");
    remove->add_option("--threat", quarantine_args->threat, "the rows of this threat");
    remove->callback(
        [&context, quarantine_args] { context.exit_code = run_quarantine_delete(context, *quarantine_args); });
    CLI::App* clear = quarantine->add_subcommand("clear", "empty table Quarantined (the saved folders stay on disk)");
    clear->callback([&context] {
        context.exit_code = run_clear(context, Table::Quarantined, "the quarantine folders stay on disk");
    });

    CLI::App* exclude = find_subcommand(app, "exclude");
    if (exclude != nullptr) {
        CLI::App* exclude_clear = exclude->add_subcommand("clear", "remove every excluded name");
        exclude_clear->callback([&context] { context.exit_code = run_clear(context, Table::Exclude, nullptr); });
    }

    auto live_args = std::make_shared<LiveArgs>();
    CLI::App* live = app.add_subcommand("live", "result data files (.dat) of the console's live-results list");
    live->require_subcommand(1);
    CLI::App* load = live->add_subcommand("load", "print the lines of a result data file");
    load->add_option("FILE", live_args->file, "the .dat file")->required();
    load->add_option("--format", live_args->format, "table (default), csv or json")
        ->check(CLI::IsMember({"table", "csv", "json"}));
    load->callback([&context, live_args] { context.exit_code = run_live_load(*live_args); });
    CLI::App* save = live->add_subcommand(
        "save",
        "write a result data file from the JSON lines on standard input (as \"live load --format json\" prints)");
    save->add_option("FILE", live_args->file, "the .dat file (replaced when complete)")->required();
    save->callback([&context, live_args] { context.exit_code = run_live_save(*live_args); });
}

} // namespace tarvolo::cli
