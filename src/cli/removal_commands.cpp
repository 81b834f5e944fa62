#include "cli/removal_commands.h"

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/exit_codes.h"
#include "cli/interrupt_watch.h"
#include "cli/job_runner.h"
#include "cli/terminal_front_end.h"
#include "cli/text_table.h"
#include "dispatch/dispatcher.h"
#include "dispatch/quarantined_rows.h"

namespace tarvolo::cli {

namespace {

struct RestoreArgs
{
    JobArgs job;
    std::string computer;
    std::string threat;
};

// Runs one removal or restore job; `empty_text` is printed when the work list held nothing.
int run_job(ProgramContext& context, CommandSession& session, const JobArgs& args, const StartJob& start,
            const std::string& empty_text)
{
    return run_dispatcher_job(
        context, session, args, start,
        {empty_text, false, "the job did not start", "Job aborted: rows written so far are kept"});
}

int run_remove(ProgramContext& context, const JobArgs& args)
{
    CommandSession session;
    if (const int code = context.open_session(session, {.lab = true}); code != kExitDone) {
        return code;
    }
    return run_job(
        context, session, args, [](dispatch::Dispatcher& dispatcher) { return dispatcher.start_removal(); },
        "no detected threats to remove (run \"scan\" first)");
}

int run_quarantine_list(ProgramContext& context)
{
    auto dm = context.open_store();
    if (!dm) {
        return kExitUnavailable;
    }
    const auto rows = dispatch::read_quarantined(*dm->session());
    if (!rows.ok()) {
        std::cerr << "error: table Quarantined cannot be read: " << rows.status().message() << "\n";
        return kExitUnavailable;
    }
    if (rows->empty()) {
        std::cout << "Currently there are no quarantine items available at this moment\n";
        return kExitDone;
    }
    TextTable table({"Domain", "Machine", "Name", "Type", "Date", "Time", "Saved Location"}, 80);
    for (const dispatch::QuarantineEntry& row : *rows) {
        table.add({row.domain, row.machine, row.malware_name, row.malware_type, row.scan_date, row.scan_time,
                   row.saved_location});
    }
    table.print(std::cout);
    return kExitDone;
}

int run_restore(ProgramContext& context, const RestoreArgs& args)
{
    CommandSession session;
    if (const int code = context.open_session(session, {.lab = true}); code != kExitDone) {
        return code;
    }
    const auto rows = dispatch::read_quarantined(*session.dm->session());
    if (!rows.ok()) {
        std::cerr << "error: table Quarantined cannot be read: " << rows.status().message() << "\n";
        return kExitUnavailable;
    }
    const std::vector<dispatch::QuarantineEntry> chosen =
        dispatch::select_quarantined(*rows, args.computer, args.threat);
    if (chosen.empty()) {
        std::cout << (rows->empty() ? std::string("Currently there are no quarantine items available at this moment")
                                    : std::string("no quarantined item matches the given computer and threat"))
                  << "\n";
        return kExitDone;
    }
    return run_job(
        context, session, args.job,
        [&chosen](dispatch::Dispatcher& dispatcher) { return dispatcher.start_restore(chosen); }, "nothing to restore");
}

void add_job_options(CLI::App& command, JobArgs& args)
{
    command.add_option("--max-scan", args.max_scan, "workers run at once (default: the setting MaxScan, 5)")
        ->check(CLI::Range(1, 100));
    command
        .add_option("--start-pause", args.start_pause_ms,
                    "each worker waits a random 0..MS milliseconds before it starts (default: by MaxScan)")
        ->check(CLI::Range(0, 600000));
    command.add_flag("--yes", args.yes, "go on when result tables are locked");
}

} // namespace

void add_removal_commands(CLI::App& app, ProgramContext& context)
{
    auto remove_args = std::make_shared<JobArgs>();
    CLI::App* remove = app.add_subcommand("remove", "remove the threats the last scan detected (with quarantine)");
    add_job_options(*remove, *remove_args);
    remove->callback([&context, remove_args] { context.exit_code = run_remove(context, *remove_args); });

    CLI::App* quarantine = app.add_subcommand("quarantine", "what removals saved to quarantine");
    quarantine->require_subcommand(1);
    CLI::App* list = quarantine->add_subcommand("list", "print the rows of table Quarantined");
    list->callback([&context] { context.exit_code = run_quarantine_list(context); });

    auto restore_args = std::make_shared<RestoreArgs>();
    CLI::App* restore =
        app.add_subcommand("restore", "put quarantined items back on their computers (every row, or the matching)");
    restore->add_option("--computer", restore_args->computer, "only the rows of this computer");
    restore->add_option("--threat", restore_args->threat, "only the rows of this threat");
    add_job_options(*restore, restore_args->job);
    restore->callback([&context, restore_args] { context.exit_code = run_restore(context, *restore_args); });
}

} // namespace tarvolo::cli
