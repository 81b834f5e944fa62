/*
 * Registers the "scan" subcommand, which scans every computer of the machine queue. make_request
 * turns the chosen option into a dispatch::ScanRequest: a list of signature updates, a list of
 * built-in definitions, the custom definitions or the custom rules. It confirms each target exists
 * before anything starts. run_scan opens a lab session, builds the request and resets the platform
 * counters. It then times run_dispatcher_job and, with --counters, prints what the scan cost.
 */
#include "cli/scan_command.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/job_runner.h"
#include "cli/scan_counters.h"
#include "dispatch/dispatcher.h"
#include "store/definitions.h"
#include "store/store_files.h"
#include "updates/signature_updates.h"
#include "updates/update_sets.h"

namespace tarvolo::cli {

namespace {

using engine::JobKind;

// max_scan and start_pause_ms keep their sentinels when their options are absent; the selection
// fields are made mutually exclusive at parse time.
struct ScanArgs
{
    std::vector<std::string> selected;
    std::vector<std::int64_t> updates;
    bool custom = false;
    bool custom_rules = false;
    int max_scan = 0;        // 0: the setting
    int start_pause_ms = -1; // -1: from MaxScan
    bool yes = false;
    bool counters = false;
};

// A failed count reads as 0, so an unreadable rule table counts as empty.
std::int64_t rows(store::TThreadsDatabaseDM& dm, store::Table table)
{
    const auto count = dm.session()->count(table);
    return count.ok() ? *count : 0;
}

// The request, or the exit code of a request that cannot be made.
// The kept set of update N: its SignatureUpdates row, and a set file that is really there (a
// missing set is an error, never a scan for nothing).
std::optional<engine::UpdateSet> update_set(store::TThreadsDatabaseDM& dm, std::int64_t number)
{
    const std::string name = updates::set_name(number);
    std::filesystem::path folder;
    // find_set fills folder and returns error text, which is empty on success.
    if (const auto error = updates::find_set(dm, name, folder); !error.empty()) {
        std::cerr << "error: " << error << " (see \"update list\")\n";
        return std::nullopt;
    }
    return engine::UpdateSet{name, folder};
}

// The option settings make at most one branch apply; with none set, the request keeps
// ScanRequest's default kind.
std::optional<dispatch::ScanRequest> make_request(store::TThreadsDatabaseDM& dm, const ScanArgs& args, int& code)
{
    dispatch::ScanRequest request;
    // Every early return reports usage; code becomes done only once the request is complete.
    code = kExitUsage;
    if (!args.updates.empty()) {
        request.kind = JobKind::ThreadsSignatureUpdate;
        // One missing update refuses the whole request; "--updates 3 7" with set 7 missing scans
        // nothing.
        for (const std::int64_t number : args.updates) {
            auto set = update_set(dm, number);
            if (!set) {
                return std::nullopt;
            }
            request.selected_updates.push_back(std::move(*set));
        }
    } else if (!args.selected.empty()) {
        request.kind = JobKind::SingleThread;
        // Unknown names only warn; "--selected A B" with B unknown scans for A alone, and any
        // failed lookup counts as unknown.
        for (const std::string& name : args.selected) {
            const auto found = store::find_definition(*dm.session(), store::DefinitionSet::BuiltIn, name);
            if (!found.ok()) {
                std::cerr << "warning: no built-in definition is named \"" << name << "\" (names compare exactly)\n";
                continue;
            }
            request.selected_names.push_back(name);
        }
        if (request.selected_names.empty()) {
            std::cerr << "error: none of the selected definitions exists\n";
            return std::nullopt;
        }
    } else if (args.custom) {
        request.kind = JobKind::AllThreadsCustomQuery;
        if (dm.GetAvailableCustomSignatureCount() == 0) {
            std::cerr << "error: there are no custom definitions to scan for\n";
            return std::nullopt;
        }
    } else if (args.custom_rules) {
        request.kind = JobKind::CustomScanningEntries;
        // The rules kind needs at least one row across the service, registry and file rule tables
        // together.
        if (rows(dm, store::Table::CustomServiceScanning) + rows(dm, store::Table::CustomRegistryScanning) +
                rows(dm, store::Table::CustomFileScanning) ==
            0) {
            std::cerr << "error: there are no custom scanning rules to run\n";
            return std::nullopt;
        }
    }
    code = kExitDone;
    return request;
}

int run_scan(ProgramContext& context, const ScanArgs& args)
{
    CommandSession session;
    if (const int code = context.open_session(session, {.lab = true}); code != kExitDone) {
        return code;
    }
    int code = kExitDone;
    // code is written through the reference, so a refusal returns make_request's code.
    const auto request = make_request(*session.dm, args, code);
    if (!request) {
        return code;
    }
    JobArgs job;
    job.max_scan = args.max_scan;
    job.start_pause_ms = args.start_pause_ms;
    job.yes = args.yes;
    // Only what the scan itself costs: opening the session may have touched the lab.
    session.setup.platform->reset_counters();
    // Started after the reset, so the wall time and the counters cover the same span.
    const auto started = std::chrono::steady_clock::now();
    const int exit_code = run_dispatcher_job(
        context, session, job, [&](dispatch::Dispatcher& dispatcher) { return dispatcher.start_scan(*request); },
        {"the machine queue is empty: nothing to scan (add computers with \"queue add\")", true,
         "the scan did not start", "Scan aborted: rows written so far are kept"});
    // Printed even when the job failed or was aborted, covering whatever ran.
    if (args.counters) {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The option wins over the setting; max with 1 keeps the cast to unsigned from seeing 0 or
        // a negative value, so a setting of 0 prints as 1.
        const int max_scan = args.max_scan > 0 ? args.max_scan : session.settings().snapshot().MaxScan;
        print_scan_counters(std::cout, *session.setup.platform, static_cast<unsigned>(std::max(max_scan, 1)), wall);
    }
    return exit_code;
}

} // namespace

void add_scan_command(CLI::App& app, ProgramContext& context)
{
    auto args = std::make_shared<ScanArgs>();
    CLI::App* scan = app.add_subcommand("scan", "scan every computer of the machine queue");
    CLI::Option* selected =
        scan->add_option("--selected", args->selected, "scan for these built-in definitions only (names)");
    CLI::Option* custom = scan->add_flag("--custom", args->custom, "scan for the custom definitions");
    CLI::Option* rules =
        scan->add_flag("--custom-rules", args->custom_rules, "run the custom service, registry and file rules");
    CLI::Option* updates =
        scan->add_option("--updates", args->updates, "scan for the definitions of these signature updates (numbers)");
    // Together these exclude every pair of the four selection options.
    selected->excludes(custom, rules, updates);
    updates->excludes(custom, rules);
    custom->excludes(rules);
    // Range 1..100 rejects 0 at parse time, so 0 can only mean the option was absent.
    scan->add_option("--max-scan", args->max_scan, "computers scanned at once (default: the setting MaxScan, 5)")
        ->check(CLI::Range(1, 100));
    scan->add_option("--start-pause", args->start_pause_ms,
                     "each computer waits a random 0..MS milliseconds before it starts (default: by MaxScan)")
        ->check(CLI::Range(0, 600000));
    scan->add_flag("--yes", args->yes, "go on when result tables are locked");
    scan->add_flag("--counters", args->counters,
                   "print the remote operations and round trips of each computer, the round-trip lower bound and "
                   "the wall time");
    scan->callback([&context, args] { context.exit_code = run_scan(context, *args); });
}

} // namespace tarvolo::cli
