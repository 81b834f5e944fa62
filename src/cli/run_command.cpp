/*
 * Registers the "run" subcommand, which scans the machine queue kept for one command-line item
 * with that item's scan method. run_item normalises the name and checks it, then opens a lab
 * session and finds the item's row in the CmdLineActions table. The row's detail text picks the
 * job kind. Only after those checks does it load the item's queue file into the machine queue. It
 * then hands a start_scan call to run_dispatcher_job, whose exit code becomes the program's.
 */
#include <iostream>
#include <memory>
#include <string>

#include "cli/exit_codes.h"
#include "cli/item_commands.h"
#include "cli/job_runner.h"
#include "cmdline/item_names.h"
#include "cmdline/queue_folders.h"
#include "cmdline/scan_methods.h"
#include "store/named_queues.h"

namespace tarvolo::cli {

namespace {

// Filled by CLI11 before the callback runs; options left out keep 0 and -1, and those values pass
// unchanged into JobArgs.
struct RunArgs
{
    std::string item;
    int max_scan = 0;
    int start_pause_ms = -1;
    bool yes = false;
};

int run_item(ProgramContext& context, const RunArgs& args)
{
    // The checked form is the same one looked up, so a name that passes here is the key used for
    // the CmdLineActions row.
    const std::string name = cmdline::stored_name(args.item);
    if (const auto problem = cmdline::name_problem(name)) {
        std::cerr << "error: \"" << name << "\" cannot be an item: " << *problem << "\n";
        return kExitUsage;
    }
    CommandSession session;
    if (const int code = context.open_session(session, {.lab = true}); code != kExitDone) {
        return code;
    }
    store::Session& store = *session.dm->session();
    const auto row = store::find_named_queue(store, store::Table::CmdLineActions, name);
    // A store failure exits as unavailable, while a name with no row is a usage error.
    if (!row.ok()) {
        std::cerr << "error: " << row.status().message() << "\n";
        return kExitUnavailable;
    }
    if (!*row) {
        std::cerr << "error: no command-line item is named " << name << "\n";
        return kExitUsage;
    }
    // The row's detail column holds the method as text; text no method matches refuses the item
    // instead of guessing a kind.
    const auto method = cmdline::scan_method_from_text((*row)->detail);
    if (!method) {
        std::cerr << "error: the item " << name << " has the unknown scan method \"" << (*row)->detail << "\"\n";
        return kExitUsage;
    }
    dispatch::ScanRequest request;
    // Only the Custom method maps to the custom query kind; every other known method scans all
    // threads.
    request.kind =
        *method == cmdline::ScanMethod::Custom ? engine::JobKind::AllThreadsCustomQuery : engine::JobKind::AllThreads;
    // Checked before the queue file is loaded, so this refusal leaves the machine queue as it was.
    if (*method == cmdline::ScanMethod::Custom && session.dm->GetAvailableCustomSignatureCount() == 0) {
        std::cerr << "error: the item scans for the custom definitions, and there are none\n";
        return kExitUsage;
    }
    // A queue that does not load never leads to a scan of whatever the machine queue held.
    const cmdline::QueueFileResult loaded = cmdline::load_machine_queue_from(
        store, (*row)->name, cmdline::parent_folder(context.home(), cmdline::QueueKind::CmdLineItem));
    if (!loaded.ok) {
        std::cerr << "error: " << loaded.error << "\n";
        return kExitUnavailable;
    }
    std::cout << "item " << name << ": " << (*row)->detail << "\n";
    JobArgs job;
    job.max_scan = args.max_scan;
    job.start_pause_ms = args.start_pause_ms;
    job.yes = args.yes;
    // The texts cover an empty queue, a scan that did not start and an abort.
    return run_dispatcher_job(context, session, job,
                              [&](dispatch::Dispatcher& dispatcher) { return dispatcher.start_scan(request); },
                              {"the item's machine queue is empty: nothing to scan", true, "the scan did not start",
                               "Scan aborted: rows written so far are kept"});
}

} // namespace

void add_run_command(CLI::App& app, ProgramContext& context)
{
    // Shared so the parsed values outlive this function; context is captured by reference and must
    // outlive the parse.
    auto args = std::make_shared<RunArgs>();
    CLI::App* run = app.add_subcommand("run", "load a command-line item's queue and scan it with its method "
                                              "(what a scheduler runs)");
    run->add_option("ITEM", args->item, "the command-line item")->required();
    // Range 1..100 rejects 0 at parse time, so max_scan is 0 only when the option is absent.
    run->add_option("--max-scan", args->max_scan, "computers scanned at once (default: the setting MaxScan, 5)")
        ->check(CLI::Range(1, 100));
    run->add_option("--start-pause", args->start_pause_ms,
                    "each computer waits a random 0..MS milliseconds before it starts (default: by MaxScan)")
        ->check(CLI::Range(0, 600000));
    run->add_flag("--yes", args->yes, "go on when result tables are locked");
    run->callback([&context, args] { context.exit_code = run_item(context, *args); });
}

} // namespace tarvolo::cli
