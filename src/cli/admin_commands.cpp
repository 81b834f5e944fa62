/*
 * Registers the "rules" and "db" subcommands with CLI11, where each group's callbacks share one
 * RulesArgs and pass their result through set_exit. run_rules lists, adds, edits, deletes or
 * clears custom rules of one kind by 1-based position. run_db repairs or empties all tables under
 * the job lock, or searches removal scripts. set_admin_password stores a hash of a password read
 * from standard input. The rules and db actions return 0 on success, 1 on failure and 2 when a
 * destructive action lacks --yes.
 */
#include "cli/admin_commands.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/text_table.h"
#include "dispatch/job_lock.h"
#include "settings/admin_password.h"
#include "store/custom_rule_edits.h"
#include "store/removal_search.h"

namespace tarvolo::cli {

namespace {

// One set of parsed values per command group; any option a subcommand does not define keeps its
// default here, such as kind "service" and root HKEY_LOCAL_MACHINE.
struct RulesArgs
{
    std::string kind = "service";
    std::string name;
    std::string target; // service name, key or file name
    std::string root = "HKEY_LOCAL_MACHINE";
    std::string value;
    bool inactive = false;
    // Zero means add; edit's positional argument is checked to be positive, so it is at least 1
    // there.
    std::size_t position = 0; // counted from 1
    std::vector<std::size_t> positions;
    bool yes = false;
    std::string text;
};

// A null exit_code means the caller does not collect the result, and the code is dropped.
void set_exit(const StoreCommandContext& context, int code)
{
    if (context.exit_code != nullptr) {
        *context.exit_code = code;
    }
}

// Any name other than "registry" or "file" maps to Service; the --kind check limits input to the
// three names.
store::RuleKind kind_of(const std::string& name)
{
    return name == "registry" ? store::RuleKind::Registry
           : name == "file"   ? store::RuleKind::File
                              : store::RuleKind::Service;
}

// The registry root as stored; a root the rules know shown as is, any other flagged.
std::string shown_root(const std::string& root)
{
    // The same five roots that write_rule accepts; a stored rule with any other root is still
    // listed, marked rather than hidden.
    static constexpr std::string_view Known[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                 "HKEY_USERS", "HKEY_CURRENT_CONFIG"};
    for (const auto known : Known) {
        if (root == known) {
            return root;
        }
    }
    return root + " (unknown root)";
}

int fail(const store::StoreStatus& status)
{
    std::cerr << "error: " << status.message() << "\n";
    return 1;
}

int list_rules(store::Session& session, store::RuleKind kind)
{
    // Each branch numbers rows from 1 in store order, and those numbers are the positions that
    // edit and delete take.
    const auto active = [](bool on) { return std::string(on ? "yes" : "no"); };
    if (kind == store::RuleKind::Service) {
        auto rules = store::read_custom_service_rules(session);
        if (!rules.ok()) {
            return fail(rules.status());
        }
        TextTable table({"#", "Rule Name", "Service Name", "Active"});
        for (std::size_t i = 0; i < rules->size(); ++i) {
            const auto& r = (*rules)[i];
            table.add({std::to_string(i + 1), r.RuleName, r.ServiceName, active(r.Active)});
        }
        table.print(std::cout);
    } else if (kind == store::RuleKind::Registry) {
        auto rules = store::read_custom_registry_rules(session);
        if (!rules.ok()) {
            return fail(rules.status());
        }
        TextTable table({"#", "Rule Name", "Root", "Key", "Value", "Active"});
        for (std::size_t i = 0; i < rules->size(); ++i) {
            const auto& r = (*rules)[i];
            table.add({std::to_string(i + 1), r.RuleName, shown_root(r.RegistryRoot), r.RegistryKey, r.RegistryValue,
                       active(r.Active)});
        }
        table.print(std::cout);
    } else {
        auto rules = store::read_custom_file_rules(session);
        if (!rules.ok()) {
            return fail(rules.status());
        }
        TextTable table({"#", "Rule Name", "Filename", "Active"});
        for (std::size_t i = 0; i < rules->size(); ++i) {
            const auto& r = (*rules)[i];
            table.add({std::to_string(i + 1), r.RuleName, r.FileName, active(r.Active)});
        }
        table.print(std::cout);
    }
    return 0;
}

// Adds (position 0) or replaces the rule the arguments describe.
store::StoreStatus write_rule(store::Session& session, const RulesArgs& a)
{
    const bool on = !a.inactive;
    const bool editing = a.position != 0;
    // Only used when editing; for position 3, the rule at index 2 is replaced.
    const std::size_t at = a.position - 1;
    switch (kind_of(a.kind)) {
    case store::RuleKind::Service: {
        const store::CustomServiceRule rule{a.name, a.target, on};
        return editing ? store::replace_rule(session, at, rule) : store::add_rule(session, rule);
    }
    case store::RuleKind::Registry: {
        static constexpr std::string_view Roots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                     "HKEY_USERS", "HKEY_CURRENT_CONFIG"};
        // The root must match one of the five names exactly, letter case included, so "hkey_users"
        // is refused with InvalidValue before anything is written.
        if (std::find(std::begin(Roots), std::end(Roots), a.root) == std::end(Roots)) {
            return {store::StoreErrc::InvalidValue, "unknown registry root \"" + a.root + "\""};
        }
        const store::CustomRegistryRule rule{a.name, a.root, a.target, a.value, on};
        return editing ? store::replace_rule(session, at, rule) : store::add_rule(session, rule);
    }
    case store::RuleKind::File: {
        const store::CustomFileRule rule{a.name, a.target, on};
        return editing ? store::replace_rule(session, at, rule) : store::add_rule(session, rule);
    }
    }
    return {};
}

int run_rules(const StoreCommandContext& context, const std::string& action, const RulesArgs& args)
{
    // When there is no opener, or the opener yields nothing, the command ends with code 1 and
    // prints no message here.
    auto dm = context.open_store ? context.open_store() : nullptr;
    if (!dm) {
        return 1;
    }
    store::Session& session = *dm->session();
    const store::RuleKind kind = kind_of(args.kind);
    if (action == "list") {
        return list_rules(session, kind);
    }
    // add and edit share write_rule, and the position decides whether a rule is appended or
    // replaced.
    if (action == "add" || action == "edit") {
        if (auto status = write_rule(session, args); !status.ok()) {
            return fail(status);
        }
        std::cout << (action == "add" ? "added " : "updated ") << args.kind << " rule " << args.name << "\n";
        return 0;
    }
    if (action == "delete") {
        std::vector<std::size_t> positions;
        // Any 0 refuses the whole command before anything is deleted; the others become 0-based,
        // so "delete 2 5" passes indices 1 and 4.
        for (const std::size_t p : args.positions) {
            if (p == 0) {
                std::cerr << "error: positions count from 1\n";
                return 1;
            }
            positions.push_back(p - 1);
        }
        if (auto status = store::delete_rules(session, kind, positions); !status.ok()) {
            return fail(status);
        }
        std::cout << "Delete Selected - Operation Completed Successfully\n";
        return 0;
    }
    // What is left is "clear", the only other registered action; without --yes it returns 2 and
    // deletes nothing.
    if (!args.yes) {
        std::cerr << "error: \"rules clear\" deletes every " << args.kind << " rule; add --yes\n";
        return 2;
    }
    if (auto status = store::clear_rules(session, kind); !status.ok()) {
        return fail(status);
    }
    std::cout << "Clear All - Operation Completed Successfully\n";
    return 0;
}

store::StepSink printing_sink()
{
    store::StepSink sink;
    // Steps with empty text are not printed, and each printed line is flushed so progress appears
    // while the step is running.
    sink.step = [](int position, int maximum, std::string_view text) {
        if (!text.empty()) {
            std::cout << "[" << position << "/" << maximum << "] " << text << "\n" << std::flush;
        }
    };
    return sink;
}

int print_failures(const std::vector<store::StepFailure>& failures)
{
    for (const auto& failure : failures) {
        std::cerr << "error: " << failure.step << ": " << failure.status.message() << "\n";
    }
    // Returns 1 when any failure was printed and 0 for an empty list.
    return failures.empty() ? 0 : 1;
}

int run_db(const StoreCommandContext& context, const std::string& action, const RulesArgs& args)
{
    // The --yes check comes before the store is opened, so an unconfirmed command changes nothing.
    if ((action == "repair" || action == "empty") && !args.yes) {
        std::cerr << "error: \"db " << action << "\" " << (action == "repair" ? "repairs" : "empties")
                  << " all database tables; add --yes\n";
        return 2;
    }
    auto dm = context.open_store ? context.open_store() : nullptr;
    if (!dm) {
        return 1;
    }
    // The lock lives in this optional until the function returns, which covers the whole repair or
    // empty; search takes no lock.
    std::optional<platform::FileLock> job_lock;
    if (action == "repair" || action == "empty") {
        // No scan may start, here or in the console, while the tables are rebuilt or emptied.
        dispatch::JobLockAttempt attempt = dispatch::take_job_lock(*dm);
        if (!attempt.lock) {
            std::cerr << "error: " << attempt.refusal << "\n";
            return 1;
        }
        job_lock = std::move(attempt.lock);
    }
    if (action == "repair") {
        const store::RepairReport report = dm->RepairAllTables(std::chrono::milliseconds(0), printing_sink());
        for (const auto& note : report.notes) {
            std::cout << note << "\n";
        }
        return report.ok ? 0 : print_failures(report.failures);
    }
    if (action == "empty") {
        std::vector<store::StepFailure> failures;
        const bool ok = dm->EmptyAllTables(std::chrono::milliseconds(0), printing_sink(), &failures);
        // std::max keeps a failed run at code 1 even when it reported no failures.
        return ok ? 0 : std::max(1, print_failures(failures));
    }
    // What is left is "search", the only other registered db action.
    auto result = store::search_removal_info(*dm->session(), args.text);
    if (!result.ok()) {
        return fail(result.status());
    }
    // No match is not an error: a note is printed and 0 is returned.
    if (result->rows.empty()) {
        std::cout << "no built-in definition's removal script contains \"" << args.text << "\"\n";
        return 0;
    }
    TextTable table({"ThreadName", "TypeName", "ActionList"}, 100);
    for (const auto& row : result->rows) {
        std::vector<std::string> cells;
        for (const auto& cell : row) {
            cells.push_back(cell.to_text());
        }
        table.add(std::move(cells));
    }
    table.print(std::cout);
    return 0;
}

int set_admin_password(ProgramContext& program)
{
    std::string line;
    std::getline(std::cin, line);
    // Drops a trailing carriage return, so a line ending in CRLF gives the same password as one
    // ending in LF.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    // An empty first line, or no input at all, is refused before any session is opened.
    if (line.empty()) {
        std::cerr << "error: give the new administration password on the first line of standard input\n";
        return 1;
    }
    CommandSession session;
    // Opens only the settings, created when missing, without the lab or the store; any code other
    // than kExitDone is returned unchanged.
    if (const int code = program.open_session(session, {.lab = false, .store = false, .create_settings = true});
        code != kExitDone) {
        return code;
    }
    const std::string hash = settings::hash_admin_password(line);
    // An empty hash counts as a failure, just as a failed write does, and both give code 1.
    if (hash.empty() || !settings::WriteAdminPasswordHash(session.registry(), hash)) {
        std::cerr << "error: the administration password could not be stored\n";
        return 1;
    }
    std::cout << "administration password set\n";
    return 0;
}

// Options shared by add and edit; --name and --target are required, while --root and --value only
// matter for registry rules.
void entry_options(CLI::App* sub, RulesArgs& args)
{
    sub->add_option("--name", args.name, "the rule's name (unique in its kind, letter case counts)")->required();
    sub->add_option("--target", args.target, "service: the service's key name; registry: the key; file: the path")
        ->required();
    sub->add_option("--root", args.root, "registry: the root (default HKEY_LOCAL_MACHINE)");
    sub->add_option("--value", args.value, "registry: the value name");
    sub->add_flag("--inactive", args.inactive, "store the rule switched off");
}

} // namespace

void register_rules_commands(CLI::App& app, StoreCommandContext context)
{
    // Shared by every rules callback; CLI11 runs the chosen subcommand's callback after parsing,
    // so it reads the values parsed for that run.
    auto args = std::make_shared<RulesArgs>();
    CLI::App* rules = app.add_subcommand("rules", "custom scanning rules: services, registry values, files");
    // Exactly one action must follow "rules".
    rules->require_subcommand(1);
    rules->add_option("--kind", args->kind, "service (default), registry or file")
        ->check(CLI::IsMember({"service", "registry", "file"}));
    // Makes one callback per action; context and args are captured by value, so they outlive this
    // function.
    const auto on = [context, args](const char* action) {
        return [context, args, action] { set_exit(context, run_rules(context, action, *args)); };
    };
    CLI::App* add = rules->add_subcommand("add", "add a rule");
    entry_options(add, *args);
    add->callback(on("add"));
    CLI::App* edit = rules->add_subcommand("edit", "replace the rule at a position");
    // The positive check rejects 0 at parse time, so write_rule's edit branch always gets a
    // position of 1 or more.
    edit->add_option("POSITION", args->position, "its number in \"rules list\"")
        ->required()
        ->check(CLI::PositiveNumber);
    entry_options(edit, *args);
    edit->callback(on("edit"));
    rules->add_subcommand("list", "list the rules of the kind")->callback(on("list"));
    CLI::App* remove = rules->add_subcommand("delete", "delete the rules at these positions");
    // Takes one or more positions; a 0 here is caught by run_rules rather than by the parser.
    remove->add_option("POSITION", args->positions, "numbers in \"rules list\"")->required();
    remove->callback(on("delete"));
    CLI::App* clear = rules->add_subcommand("clear", "delete every rule of the kind");
    clear->add_flag("--yes", args->yes, "confirm");
    clear->callback(on("clear"));
}

void register_db_commands(CLI::App& app, StoreCommandContext context, ProgramContext& program)
{
    // A separate RulesArgs from the rules group; the db actions read only yes and text.
    auto args = std::make_shared<RulesArgs>();
    CLI::App* db = app.add_subcommand("db", "database administration");
    db->require_subcommand(1);
    const auto on = [context, args](const char* action) {
        return [context, args, action] { set_exit(context, run_db(context, action, *args)); };
    };
    CLI::App* repair = db->add_subcommand("repair", "repair all database tables, step by step");
    repair->add_flag("--yes", args->yes, "confirm");
    repair->callback(on("repair"));
    CLI::App* empty = db->add_subcommand("empty", "empty all database tables, step by step");
    empty->add_flag("--yes", args->yes, "confirm");
    empty->callback(on("empty"));
    CLI::App* search = db->add_subcommand("search", "built-in definitions whose removal script contains TEXT");
    search->add_option("TEXT", args->text, "the text, taken literally")->required();
    search->callback(on("search"));
    CLI::App* password =
        db->add_subcommand("set-admin-password", "set the administration password (first line of standard input)");
    // program is captured by reference, so it must stay alive until the command line has been
    // parsed and this callback has run.
    password->callback([context, &program] { set_exit(context, set_admin_password(program)); });
}

} // namespace tarvolo::cli
