/*
 * Implements the queue subcommands that fill, show and empty the machine queue. add, import and
 * range check their inputs first, without touching the store. They then open a session, with the
 * lab when names or addresses are to be resolved, build QueueEntry values and pass them to append.
 * append optionally empties the queue and writes all the entries in one batch. domain replaces the
 * queue with the computers of browse lists, list prints the queue as a table and clear empties it.
 * The saved-queue subcommands are registered beside them.
 */
#include "cli/queue_commands.h"

#include <iostream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/saved_queue_commands.h"
#include "cli/text_table.h"
#include "dispatch/ip_range.h"
#include "dispatch/machine_queue.h"
#include "dispatch/queue_import.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace tarvolo::cli {

namespace {

using dispatch::QueueEntry;

// names serves add and domain, file serves import, and from and to serve range. add_common sets
// each command's default domain.
struct QueueArgs
{
    std::vector<std::string> names;
    std::string domain;
    std::string file;
    std::string from;
    std::string to;
    bool empty_first = false;
    bool no_resolve = false;
    bool all_domains = false;
};

// The store and, when names are to be resolved, the lab installed as the platform.
int open_session(const ProgramContext& context, bool needs_lab, CommandSession& out)
{
    // The store is always opened, since the store need keeps its default; the lab only when
    // resolving.
    return context.open_session(out, {.lab = needs_lab});
}

// A batch failure means nothing was added. Rejected entries are reported one by one, through their
// index into entries, and change the exit code to usage even though the rest were written. For
// example, five entries with one rejected print that name, then "4 computer(s) added", and return
// kExitUsage.
int append(CommandSession& session, bool empty_first, const std::vector<QueueEntry>& entries)
{
    if (empty_first) {
        const store::StoreStatus emptied = session.dm->EmptyTable(store::Table::MachineQueue);
        if (!emptied.ok()) {
            std::cerr << "error: the machine queue cannot be emptied: " << emptied.message() << "\n";
            return kExitUnavailable;
        }
    }
    const store::BatchOutcome outcome = dispatch::append_machine_queue(*session.dm->session(), entries);
    if (!outcome.status.ok()) {
        std::cerr << "error: nothing was added: " << outcome.status.message() << "\n";
        return kExitUnavailable;
    }
    for (const auto& rejected : outcome.rejected) {
        std::cerr << "error: " << platform::printable_excerpt(entries[rejected.index].machine)
                  << " was not added: " << rejected.status.message() << "\n";
    }
    std::cout << outcome.written << " computer(s) added to the machine queue\n";
    return outcome.rejected.empty() ? kExitDone : kExitUsage;
}

// With --no-resolve, a default-constructed resolver is passed.
dispatch::ForwardResolver forward(const QueueArgs& args)
{
    return args.no_resolve ? dispatch::ForwardResolver{} : dispatch::port_forward_resolver();
}

// The --domain of a command; false (and the reason on stderr) when it cannot be one.
bool domain_usable(const QueueArgs& args)
{
    if (const auto problem = dispatch::domain_name_problem(args.domain)) {
        std::cerr << "error: --domain \"" << platform::printable_excerpt(args.domain) << "\": " << *problem << "\n";
        return false;
    }
    return true;
}

// All names are checked before the session opens, and a single bad name refuses the whole command,
// so nothing is added.
int run_add(ProgramContext& context, const QueueArgs& args)
{
    if (!domain_usable(args)) {
        return kExitUsage;
    }
    std::vector<std::string> problems;
    for (const std::string& name : args.names) {
        if (const auto problem = dispatch::computer_name_problem(name)) {
            problems.push_back("\"" + platform::printable_excerpt(name) + "\": " + *problem);
        }
    }
    if (!problems.empty()) {
        for (const auto& problem : problems) {
            std::cerr << "error: " << problem << "\n";
        }
        return kExitUsage;
    }
    CommandSession session;
    if (const int code = open_session(context, !args.no_resolve, session); code != kExitDone) {
        return code;
    }
    std::vector<QueueEntry> entries;
    for (const std::string& name : args.names) {
        // A name for which typed_entry yields no entry is dropped without a message.
        if (auto entry = dispatch::typed_entry(args.domain, name, forward(args))) {
            entries.push_back(std::move(*entry));
        }
    }
    return append(session, args.empty_first, entries);
}

int run_import(ProgramContext& context, const QueueArgs& args)
{
    if (!domain_usable(args)) {
        return kExitUsage;
    }
    // The file is read before the session opens. Faulty lines are reported and left out; the rest
    // are still added, but the exit code becomes usage.
    const dispatch::ImportList list = dispatch::read_import_file(args.file);
    if (!list.ok()) {
        std::cerr << "error: " << list.error << "\n";
        return kExitUsage;
    }
    for (const auto& problem : list.problems) {
        std::cerr << args.file << ":" << problem.line << ": " << problem.text << " (line left out)\n";
    }
    CommandSession session;
    if (const int code = open_session(context, !args.no_resolve, session); code != kExitDone) {
        return code;
    }
    std::vector<QueueEntry> entries;
    for (const auto& name : list.names) {
        // A line's own domain wins; --domain fills in only when the line gives none.
        entries.push_back(dispatch::imported_entry(name.domain.empty() ? args.domain : name.domain, name.name, name.ip,
                                                   forward(args)));
    }
    const int code = append(session, args.empty_first, entries);
    if (code != kExitDone) {
        return code;
    }
    return list.problems.empty() ? kExitDone : kExitUsage;
}

int run_range(ProgramContext& context, const QueueArgs& args)
{
    if (!domain_usable(args)) {
        return kExitUsage;
    }
    // Yields either an error text or the range, so a bad or reversed pair is refused before the
    // store is opened.
    const auto parsed = dispatch::parse_ip_range(args.from, args.to);
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        std::cerr << "error: " << *problem << "\n";
        return kExitUsage;
    }
    const dispatch::IpRange range = std::get<dispatch::IpRange>(parsed);
    CommandSession session;
    if (const int code = open_session(context, !args.no_resolve, session); code != kExitDone) {
        return code;
    }
    const dispatch::ReverseResolver reverse =
        args.no_resolve ? dispatch::ReverseResolver{} : dispatch::port_reverse_resolver();
    std::vector<QueueEntry> entries;
    entries.reserve(static_cast<std::size_t>(range.size()));
    for (const platform::Ipv4 address : range.addresses()) {
        entries.push_back(dispatch::range_entry(args.domain, address, reverse));
    }
    return append(session, args.empty_first, entries);
}

int run_domain(ProgramContext& context, const QueueArgs& args)
{
    // domain always opens the lab, because the browse lists come from the platform the session
    // installs.
    if (args.names.empty() && !args.all_domains) {
        std::cerr << "error: name a domain or workgroup, or give --all\n";
        return kExitUsage;
    }
    CommandSession session;
    if (const int code = open_session(context, true, session); code != kExitDone) {
        return code;
    }
    platform::Network& network = platform::current().network();
    std::vector<std::string> domains = args.names;
    // --all adds every browse-list domain to the names given, so a name that also appears in the
    // list is browsed twice.
    if (args.all_domains) {
        std::vector<platform::BrowseDomain> found;
        if (const platform::Error error = network.browse_domains(found); error != platform::err::Success) {
            std::cerr << "error: the browse list cannot be read: " << platform::error_message(error) << "\n";
            return kExitUnavailable;
        }
        for (const auto& domain : found) {
            domains.push_back(domain.name);
        }
    }
    std::vector<QueueEntry> entries;
    const dispatch::ForwardResolver resolve = dispatch::port_forward_resolver();
    for (const std::string& domain : domains) {
        std::vector<std::string> computers;
        if (const platform::Error error = network.browse_computers(domain, computers);
            error != platform::err::Success) {
            std::cerr << "error: the computers of \"" << domain
                      << "\" cannot be listed: " << platform::error_message(error) << "\n";
            // One domain that cannot be listed stops the command before the queue is touched.
            return kExitUsage;
        }
        for (const std::string& computer : computers) {
            // Names are always resolved here, since domain registers no --no-resolve.
            entries.push_back(dispatch::domain_entry(domain, computer, resolve));
        }
    }
    if (entries.empty()) {
        std::cerr << "error: no computer found in the browse list of the named domain(s)\n";
        return kExitUsage;
    }
    // A domain's computers replace the queue.
    return append(session, true, entries);
}

int run_list(ProgramContext& context)
{
    CommandSession session;
    if (const int code = open_session(context, false, session); code != kExitDone) {
        return code;
    }
    const auto entries = dispatch::read_machine_queue(*session.dm->session());
    if (!entries.ok()) {
        std::cerr << "error: " << entries.status().message() << "\n";
        return kExitUnavailable;
    }
    // The State column shows the raw image index number, not the words check prints.
    TextTable table({"ID", "State", "Domain", "Machine", "IP Address", "Operating System", "Connection Status"});
    for (const QueueEntry& e : *entries) {
        table.add({std::to_string(e.id), std::to_string(e.image_index), e.domain, e.machine, e.ip, e.operating_system,
                   e.descriptions});
    }
    table.print(std::cout);
    std::cout << entries->size() << " computer(s) in the machine queue\n";
    return kExitDone;
}

int run_clear(ProgramContext& context)
{
    CommandSession session;
    if (const int code = open_session(context, false, session); code != kExitDone) {
        return code;
    }
    const store::StoreStatus status = session.dm->EmptyTable(store::Table::MachineQueue);
    if (!status.ok()) {
        std::cerr << "error: the machine queue cannot be emptied: " << status.message() << "\n";
        return kExitUnavailable;
    }
    std::cout << "machine queue emptied\n";
    return kExitDone;
}

// The default is stored before the option is registered, so capture_default_str shows it in the
// help.
void add_common(CLI::App* command, QueueArgs& args, const char* default_domain)
{
    args.domain = default_domain;
    command->add_option("--domain", args.domain, "domain or workgroup of the computers")->capture_default_str();
    command->add_flag("--empty", args.empty_first, "empty the machine queue before adding");
    command->add_flag("--no-resolve", args.no_resolve, "do not look addresses (or names) up");
}

} // namespace

void add_queue_commands(CLI::App& app, ProgramContext& context)
{
    CLI::App* queue = app.add_subcommand("queue", "the machine queue: the computers the next scan works on");
    queue->require_subcommand(1);

    auto add_args = std::make_shared<QueueArgs>();
    CLI::App* add = queue->add_subcommand("add", "add computers by name (or address)");
    add->add_option("NAME", add_args->names, "computer names")->required();
    add_common(add, *add_args, "WORKGROUP");
    add->callback([&context, add_args] { context.exit_code = run_add(context, *add_args); });

    auto import_args = std::make_shared<QueueArgs>();
    CLI::App* import = queue->add_subcommand(
        "import", "add the computers of a .txt (one name per line) or .csv (name[,domain[,ip]]) file");
    import->add_option("FILE", import_args->file, "the list")->required();
    add_common(import, *import_args, "WORKGROUP");
    import->callback([&context, import_args] { context.exit_code = run_import(context, *import_args);
});

// range defaults to the domain "DOMAIN", where add and import default to "WORKGROUP".
auto range_args = std::make_shared<QueueArgs>();
CLI::App* range = queue->add_subcommand("range", "add every address from FROM to TO (both included)");
range->add_option("FROM", range_args->from, "first address (dotted IPv4)")->required();
range->add_option("TO", range_args->to, "last address (dotted IPv4)")->required();
add_common(range, *range_args, "DOMAIN");
range->callback([&context, range_args] { context.exit_code = run_range(context, *range_args); });

auto domain_args = std::make_shared<QueueArgs>();
// domain gets no add_common, so it has no --domain, --empty or --no-resolve; it always replaces
// the queue.
CLI::App* domain = queue->add_subcommand("domain", "replace the queue by the computers of domains' browse lists");
domain->add_option("NAME", domain_args->names, "domains or workgroups");
domain->add_flag("--all", domain_args->all_domains, "every domain and workgroup of the browse list");
domain->callback([&context, domain_args] { context.exit_code = run_domain(context, *domain_args); });

queue->add_subcommand("list", "show the machine queue")->callback([&context] {
    context.exit_code = run_list(context);
});
queue->add_subcommand("clear", "empty the machine queue")->callback([&context] {
    context.exit_code = run_clear(context);
});
// The saved-queue subcommands hang under the same queue command.
add_saved_queue_commands(*queue, context);
} // namespace tarvolo::cli

} // namespace tarvolo::cli
