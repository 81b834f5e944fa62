/*
 * Implements enumerate and check, which both open their session with the lab so that its platform
 * answers the network calls. enumerate runs a TEnumComputers search on its own threads and
 * collects each found unit under a mutex. The main thread polls every 50 ms for completion,
 * interrupts and progress. After Wait it rewrites the enumeration tables, reads them back as a
 * tree, and either prints that tree or appends its computers to the machine queue. check runs
 * TRemoteConnectionCheckThread over the queue on a second store session, polls the same way, then
 * reads the queue back to print a table and optionally remove the entries in one state.
 */
#include "cli/network_commands.h"

#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "cli/exit_codes.h"
#include "cli/interrupt_watch.h"
#include "cli/text_table.h"
#include "platform/text.h"
#include "targets/connection_check.h"
#include "targets/enum_computers.h"
#include "targets/enumeration_memory.h"

namespace tarvolo::cli {

namespace {

// Defaults: the browse method, 50 resolver threads and a 1000 ms ping time-out.
struct EnumerateArgs
{
    std::string method = "browse";
    std::vector<std::string> domains;
    bool online_only = false;
    bool resolve = false;
    bool netbios = false;
    int threads = 50;
    std::uint32_t timeout_ms = 1000;
    int limit = targets::kNoSearchLimit;
    bool queue = false;
    bool empty_first = false;
};

struct CheckArgs
{
    int timeout_s = 3;
    bool fetch_user = false;
    std::string remove;
};

constexpr auto kPoll = std::chrono::milliseconds(50);

// Rows that are not computers are skipped, so the groups come only from the computers' location
// names, and a location without a computer is never printed. Within a group the rows keep their
// order in the tree.
void print_tree(const std::vector<targets::TreeRow>& tree)
{
    std::map<std::string, std::vector<const targets::TreeRow*>, platform::ILess> groups;
    for (const auto& row : tree) {
        if (row.is_computer()) {
            groups[row.location_name].push_back(&row);
        }
    }
    std::cout << targets::kEntireNetwork << "\n";
    for (const auto& [group, rows] : groups) {
        std::cout << "  " << group << "\n";
        for (const auto* row : rows) {
            std::cout << "    " << row->computer_name;
            if (!row->ip_address.empty()) {
                std::cout << "  " << row->ip_address;
            }
            std::cout << "  [" << row->search_method << "]";
            if (!row->location_ou.empty()) {
                std::cout << "  " << row->location_ou;
            }
            std::cout << "\n";
        }
    }
}

int run_enumerate(ProgramContext& context, const EnumerateArgs& args)
{
    // The method word is checked before anything is opened, so a bad --method costs no session.
    // The modifier bits are ORed in only after the session is open.
    targets::TEnumerationMethod method = 0;
    if (platform::iequals(args.method, "browse")) {
        method = targets::WIN_INET_API;
    } else if (platform::iequals(args.method, "ad")) {
        method = targets::AD;
    } else {
        std::cerr << "error: --method must be browse or ad\n";
        return kExitUsage;
    }
    // This is only a note: the online-only bit is still passed to the search.
    if (args.online_only && !args.resolve) {
        std::cerr << "note: --online-only takes effect together with --resolve\n";
    }
    // Created before the search starts any thread.
    const InterruptWatch interrupt;
    CommandSession session;
    if (const int code = context.open_session(session, {.lab = true}); code != kExitDone) {
        return code;
    }
    if (args.resolve) {
        method |= targets::IP_RESOLVE;
    }
    if (args.online_only) {
        method |= targets::ONLINE_ONLY;
    }
    if (args.netbios) {
        method |= targets::NETBIOS_NAMES;
    }
    std::mutex mutex;
    std::vector<targets::TEnumerationResult> units;
    std::atomic<bool> done{false};
    std::atomic<bool> stopped{false};
    targets::TEnumComputers search;
    search.Method = method;
    search.ThreadCount = args.threads;
    search.PingTimeout = args.timeout_ms;
    search.Location = args.domains;
    search.SearchLimit = args.limit;
    // Runs on the search threads, hence the mutex around units.
    search.OnNewUnit = [&](const targets::TEnumerationResult& unit) {
        const std::lock_guard lock(mutex);
        units.push_back(unit);
        return true;
    };
    // stopped is stored before done, so the main loop, which leaves as soon as done is true, reads
    // the final stopped value.
    search.OnComplete = [&](bool was_stopped) {
        stopped = was_stopped;
        done = true;
    };
    std::cerr << "Executing ...\n";
    search.SetActive(true);
    int shown = 0;
    // Each 50 ms poll deactivates an interrupted search once, since Active() is false afterwards.
    // Progress prints when the count has grown by at least 100 since the last report: with shown
    // at 0 and 130 found it prints 130, and the next report waits for 230.
    while (!done) {
        if (interrupt.interrupted() && search.Active()) {
            std::cerr << "Terminating ...\n";
            search.SetActive(false);
        }
        if (const int found = search.FoundUnits(); found >= shown + 100) {
            shown = found;
            std::cerr << "Found: " << found << " units\n";
        }
        std::this_thread::sleep_for(kPoll);
    }
    // Waits for the search threads to finish before units is read below without the lock.
    search.Wait();

    store::Session& store_session = *session.dm->session();
    // The tables are emptied first, so they hold only this run's units. A unit that cannot be
    // recorded is reported, but it stops neither the others nor changes the exit code.
    if (const auto cleared = targets::clear_enumeration_memory(store_session); !cleared.ok()) {
        std::cerr << "error: the enumeration tables cannot be emptied: " << cleared.message() << "\n";
        return kExitUnavailable;
    }
    for (const auto& unit : units) {
        if (const auto written = targets::record_unit(store_session, unit); !written.ok()) {
            std::cerr << "error: " << unit.name << " cannot be kept: " << written.message() << "\n";
        }
    }
    auto tree = targets::read_tree(store_session);
    if (!tree.ok()) {
        std::cerr << "error: the enumeration tables cannot be read: " << tree.status().message() << "\n";
        return kExitUnavailable;
    }
    // Counts the computer rows of the tree read back, so units that failed to be recorded are not
    // counted.
    const std::size_t computers = static_cast<std::size_t>(
        std::count_if(tree->begin(), tree->end(), [](const auto& r) { return r.is_computer(); }));
    std::cerr << (stopped ? "Terminated" : "Finished") << " ... Available Computers Found: " << computers << "\n";
    if (!args.queue) {
        print_tree(*tree);
        // An interrupted search still prints or queues what it found, but returns kExitAborted.
        return stopped ? kExitAborted : kExitDone;
    }
    if (args.empty_first) {
        if (const auto emptied = session.dm->EmptyTable(store::Table::MachineQueue); !emptied.ok()) {
            std::cerr << "error: the machine queue cannot be emptied: " << emptied.message() << "\n";
            return kExitUnavailable;
        }
    }
    // The queued entries come from the tree read back from the store, not from the raw units.
    const auto entries = targets::all_unit_entries(*tree);
    const auto outcome = dispatch::append_machine_queue(store_session, entries);
    if (!outcome.status.ok()) {
        std::cerr << "error: nothing was added: " << outcome.status.message() << "\n";
        return kExitUnavailable;
    }
    std::cout << outcome.written << " computer(s) added to the machine queue\n";
    return stopped ? kExitAborted : kExitDone;
}

// Every image index other than reachable and failed, the undetermined one included, shows as
// "Unknown".
std::string state_label(int image_index)
{
    switch (image_index) {
    case dispatch::kReachable:
        return "Online";
    case dispatch::kFailed:
        return "Offline";
    default:
        return "Unknown";
    }
}

int run_check(ProgramContext& context, const CheckArgs& args)
{
    // -1 means "remove nothing". "failed" is accepted as another word for offline. All of this is
    // checked before a session is opened.
    int remove_state = -1;
    if (!args.remove.empty()) {
        if (platform::iequals(args.remove, "offline") || platform::iequals(args.remove, "failed")) {
            remove_state = dispatch::kFailed;
        } else if (platform::iequals(args.remove, "unknown")) {
            remove_state = dispatch::kUndetermined;
        } else if (platform::iequals(args.remove, "online")) {
            remove_state = dispatch::kReachable;
        } else {
            std::cerr << "error: --remove must be offline, unknown or online\n";
            return kExitUsage;
        }
    }
    if (args.timeout_s < 1) {
        std::cerr << "error: --timeout must be at least 1 second\n";
        return kExitUsage;
    }
    const InterruptWatch interrupt;
    CommandSession session;
    if (const int code = context.open_session(session, {.lab = true}); code != kExitDone) {
        return code;
    }
    store::Session& store_session = *session.dm->session();
    const auto before = store_session.count(store::Table::MachineQueue);
    // An empty queue is refused up front; when the count itself cannot be read, the check still
    // goes ahead.
    if (before.ok() && *before == 0) {
        std::cerr << "error: Machine Queue is Empty! Add one or more computers to the queue first.\n";
        return kExitUsage;
    }
    targets::CheckOptions options;
    options.ping_seconds = args.timeout_s;
    options.fetch_user = args.fetch_user;
    const settings::Options stored = session.settings().snapshot();
    options.use_alt_credentials = stored.UseAltCredentials;
    options.start_remote_registry = stored.StartRegistryService;
    // Alternative credentials are read only when the stored option asks for them. If they cannot
    // be read, the check silently runs with the credentials CheckOptions starts with.
    if (options.use_alt_credentials) {
        if (auto credentials = store::read_alt_credentials(store_session, session.settings().secret_box());
            credentials.ok()) {
            options.credentials = std::move(*credentials);
        }
    }
    // The check thread gets its own store session, moved into it, while store_session stays with
    // this thread to read the results afterwards.
    auto own = session.dm->GetNewSession();
    if (!own.ok()) {
        std::cerr << "error: the store cannot be opened for the check: " << own.status().message() << "\n";
        return kExitUnavailable;
    }
    std::cerr << "Analyzing Remote Connection Status, please be patient\n";
    std::atomic<bool> done{false};
    std::atomic<int> processed{0};
    std::atomic<int> total{0};
    targets::TRemoteConnectionCheckThread check(
        std::move(*own), options,
        [&](int n, int of) {
            processed = n;
            total = of;
        },
        [&](int) { done = true; });
    int shown = 0;
    while (!done) {
        // After Ctrl-C, Stop is requested on every poll until the check reports done.
        if (interrupt.interrupted()) {
            check.Stop();
        }
        if (processed != shown) {
            shown = processed;
            std::cerr << "\r" << shown << " / " << total << std::flush;
        }
        std::this_thread::sleep_for(kPoll);
    }
    check.Wait();
    std::cerr << "\nAnalyzing Remote Connection Status - Complete\n";

    // Read after the check, so the table shows the states and descriptions the check wrote.
    auto entries = dispatch::read_machine_queue(store_session);
    if (!entries.ok()) {
        std::cerr << "error: the machine queue cannot be read: " << entries.status().message() << "\n";
        return kExitUnavailable;
    }
    TextTable table(
        {"State", "Domain", "Machine", "Connection Status", "Operating System", "Bits", "Version Build", "User Name"});
    for (const auto& entry : *entries) {
        table.add({state_label(entry.image_index), entry.domain, entry.machine, entry.descriptions,
                   entry.operating_system, entry.os_bits, entry.build, entry.user_name});
    }
    table.print(std::cout);
    if (remove_state >= 0) {
        // Uses the state parsed from --remove. The printed word comes from state_label, so
        // "--remove failed" is reported as Offline.
        const auto removed = targets::remove_entries_in_state(store_session, remove_state);
        if (!removed.ok()) {
            std::cerr << "error: the entries cannot be removed: " << removed.status().message() << "\n";
            return kExitUnavailable;
        }
        std::cout << *removed << " " << state_label(remove_state) << " computer(s) removed from the machine queue\n";
    }
    // An interrupt that arrived at any time gives kExitAborted, even after the table was printed
    // and entries were removed.
    return interrupt.interrupted() ? kExitAborted : kExitDone;
}

} // namespace

void add_network_commands(CLI::App& app, ProgramContext& context)
{
    // Each subcommand keeps its own argument struct alive through its callback's shared_ptr.
    auto enumerate_args = std::make_shared<EnumerateArgs>();
    CLI::App* enumerate = app.add_subcommand("enumerate", "find the computers of the network");
    enumerate->add_option("--method", enumerate_args->method, "browse (the browse list) or ad (the directory)")
        ->capture_default_str();
    enumerate->add_option("--domain", enumerate_args->domains,
                          "only these domains or workgroups; for ad, directory containers (OU=...,DC=...)");
    enumerate->add_flag("--resolve", enumerate_args->resolve, "look each computer's address up");
    enumerate->add_flag("--online-only", enumerate_args->online_only,
                        "keep only computers that answer ping (with --resolve)");
    enumerate->add_flag("--netbios", enumerate_args->netbios, "ad: account names and the domain's NetBIOS name");
    enumerate->add_option("--threads", enumerate_args->threads, "resolver threads")
        ->check(CLI::Range(1, 300))
        ->capture_default_str();
    enumerate->add_option("--timeout", enumerate_args->timeout_ms, "ping time-out in milliseconds")
        ->check(CLI::Range(100, 100000))
        ->capture_default_str();
    enumerate->add_option("--limit", enumerate_args->limit, "stop after this many computers (-1: no limit)");
    enumerate->add_flag("--queue", enumerate_args->queue, "add every computer found to the machine queue");
    enumerate->add_flag("--empty-first", enumerate_args->empty_first, "with --queue: empty the machine queue first");
    enumerate->callback([&context, enumerate_args] { context.exit_code = run_enumerate(context, *enumerate_args); });

    auto check_args = std::make_shared<CheckArgs>();
    CLI::App* check = app.add_subcommand("check", "test every machine queue entry for ping, registry and ADMIN$");
    // --timeout has no range check here; run_check rejects values below 1.
    check->add_option("--timeout", check_args->timeout_s, "ping time-out in seconds")->capture_default_str();
    check->add_flag("--fetch-user", check_args->fetch_user, "fetch the logged-on user");
    check->add_option("--remove", check_args->remove,
                      "afterwards remove the entries that are offline, unknown or online");
    check->callback([&context, check_args] { context.exit_code = run_check(context, *check_args); });
}

} // namespace tarvolo::cli
