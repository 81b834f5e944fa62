/*
 * Runs the "definitions" subcommands (import, lint, export, list, count) and the "exclude"
 * subcommands (add, remove, list) over the threat store. register_store_commands parses into one
 * StoreArgs shared by every subcommand. Each callback passes it to a run_ function whose return
 * value becomes the exit code through the context. Every run_ function opens the store through
 * context.open_store and fails with 1 when there is none. The one exception is lint of a file,
 * which reads and parses the JSON without opening the store.
 */
#include "cli/definitions_commands.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "engine/script_lint.h"
#include "platform/work_file.h"
#include "settings/options.h"
#include "store/definitions.h"
#include "store/exclusions.h"
#include "store/interchange.h"
#include "store/store_files.h"
#include "store/threads_database.h"

namespace tarvolo::cli {

namespace {

// Defaults to the built-in set; file, out and name stay empty unless the chosen subcommand has
// those options.
struct StoreArgs
{
    std::string set = "builtin";
    std::string file;
    std::string out;
    std::string name;
};

// Any name but "custom" maps to BuiltIn; the --set options only accept builtin or custom anyway.
store::DefinitionSet set_of(const std::string& name)
{
    return name == "custom" ? store::DefinitionSet::Custom : store::DefinitionSet::BuiltIn;
}

std::unique_ptr<store::TThreadsDatabaseDM> open_store(const StoreCommandContext& context)
{
    return context.open_store ? context.open_store() : nullptr;
}

// Warnings are printed whether or not the import succeeds. A failed report prints its summary and
// answers 1; success prints the added and replaced counts.
int run_import(const StoreCommandContext& context, const StoreArgs& args)
{
    auto dm = open_store(context);
    if (!dm) {
        return 1;
    }
    const store::ImportReport report =
        store::import_definitions_file(*dm->session(), set_of(args.set), args.file, engine::definition_checker());
    if (!report.warnings.empty()) {
        std::cerr << report.warning_summary() << "\n";
    }
    if (!report.ok()) {
        std::cerr << report.summary() << "\nnothing of " << args.file << " was imported\n";
        return 1;
    }
    std::cout << "imported " << report.added << " new and " << report.replaced << " replaced definitions from "
              << args.file << "\n";
    return 0;
}

// Counts and prints the script problems of one definition; answers its errors.
std::size_t print_lint(std::string_view name, std::string_view exists_list, std::string_view action_list,
                       std::size_t& warnings)
{
    // Errors are returned while warnings are added to the caller's counter, so one call feeds both
    // totals of run_lint.
    std::size_t errors = 0;
    for (const engine::LintProblem& problem : engine::lint_definition(name, exists_list, action_list)) {
        const bool error = problem.severity == engine::LintSeverity::Error;
        (error ? errors : warnings) += 1;
        std::cout << engine::severity_name(problem.severity) << ": " << problem.text() << "\n";
    }
    return errors;
}

// "definitions lint FILE" checks a JSON file's rows (their form and their scripts) without
// touching the store; "definitions lint" checks the store's set.
int run_lint(const StoreCommandContext& context, const StoreArgs& args)
{
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t definitions = 0;
    const store::DefinitionSet set = set_of(args.set);
    // A given file is checked on its own. A read or parse error stops at once with 1, while row
    // problems are counted as errors and checking goes on.
    if (!args.file.empty()) {
        std::string read_error;
        const std::string text = store::read_definitions_file(args.file, read_error);
        if (!read_error.empty()) {
            std::cerr << "error: " << args.file << ": " << read_error << "\n";
            return 1;
        }
        const store::ParsedDefinitions parsed = store::parse_definitions(set, text);
        if (!parsed.error.empty()) {
            std::cout << "error: " << args.file << ": " << parsed.error << "\n";
            return 1;
        }
        // Each problem is labelled by its row's name or, when that is empty, by "#" and its index.
        for (const store::ImportProblem& problem : parsed.problems) {
            ++errors;
            std::cout << "error: " << (problem.name.empty() ? "#" + std::to_string(problem.index) : problem.name)
                      << ": " << problem.text << "\n";
        }
        // Unnamed rows are labelled by their position in their own list, counted from 0, so the
        // first unnamed row shows as "#0".
        auto lint_row = [&](std::size_t index, const std::string& name, const std::string& exists,
                            const std::string& actions) {
            ++definitions;
            errors += print_lint(name.empty() ? "#" + std::to_string(index) : name, exists, actions, warnings);
        };
        for (std::size_t i = 0; i < parsed.definitions.size(); ++i) {
            const store::Definition& d = parsed.definitions[i];
            lint_row(i, d.ThreadName, d.ExistsList, d.ActionList);
        }
        // The file's custom rows are checked after its other rows, each list numbered separately.
        for (std::size_t i = 0; i < parsed.custom.size(); ++i) {
            const store::CustomDefinition& d = parsed.custom[i];
            lint_row(i, d.ThreadName, d.ExistsList, d.ActionList);
        }
    } else {
        auto dm = open_store(context);
        if (!dm) {
            return 1;
        }
        store::StoreStatus status;
        // With no file, the stored set is walked row by row, and every callback answers true.
        if (set == store::DefinitionSet::Custom) {
            status = store::for_each_custom(*dm->session(), [&](const store::CustomDefinition& d) {
                ++definitions;
                errors += print_lint(d.ThreadName, d.ExistsList, d.ActionList, warnings);
                return true;
            });
        } else {
            status = store::for_each_definition(*dm->session(), set, {}, [&](const store::Definition& d) {
                ++definitions;
                errors += print_lint(d.ThreadName, d.ExistsList, d.ActionList, warnings);
                return true;
            });
        }
        if (!status.ok()) {
            std::cerr << "error: " << status.message() << "\n";
            return 1;
        }
    }
    // The totals go to standard error, so standard output holds only problem lines; any error
    // gives exit code 1, while warnings alone do not.
    std::cerr << definitions << " definitions: " << errors << " errors, " << warnings << " warnings\n";
    return errors == 0 ? 0 : 1;
}

int run_export(const StoreCommandContext& context, const StoreArgs& args)
{
    auto dm = open_store(context);
    if (!dm) {
        return 1;
    }
    auto json = store::export_definitions(*dm->session(), set_of(args.set));
    if (!json.ok()) {
        std::cerr << "error: " << json.status().message() << "\n";
        return 1;
    }
    // Without --out, the JSON goes to standard output as it is, with no newline added.
    if (args.out.empty()) {
        std::cout << *json;
        return 0;
    }
    // Written whole under another name first: an interrupted export never leaves half a file.
    if (const std::string error = platform::replace_file(args.out, *json); !error.empty()) {
        std::cerr << "error: cannot write " << error << "\n";
        return 1;
    }
    return 0;
}

// Prints one tab-separated line per row. Custom rows give name, type and action; built-in rows
// give name, type and risk level.
int run_list(const StoreCommandContext& context, const StoreArgs& args)
{
    auto dm = open_store(context);
    if (!dm) {
        return 1;
    }
    store::StoreStatus status;
    if (set_of(args.set) == store::DefinitionSet::Custom) {
        status = store::for_each_custom(*dm->session(), [](const store::CustomDefinition& d) {
            std::cout << d.ThreadName << "\t" << d.TypeName << "\t" << d.Action << "\n";
            return true;
        });
    } else {
        status = store::for_each_definition(
            *dm->session(), store::DefinitionSet::BuiltIn, {}, [](const store::Definition& d) {
                std::cout << d.ThreadName << "\t" << d.TypeName << "\t" << d.RiskLevel << "\n";
                return true;
            });
    }
    if (!status.ok()) {
        std::cerr << "error: " << status.message() << "\n";
        return 1;
    }
    return 0;
}

int run_count(const StoreCommandContext& context)
{
    auto dm = open_store(context);
    if (!dm) {
        return 1;
    }
    // All three numbers come from the opened data module's own counters.
    std::cout << dm->GetAvailableSignatureCount() << " Signatures (" << dm->total_definitions() << " Definitions)\n"
              << dm->GetAvailableCustomSignatureCount() << " Custom Threats Available\n";
    return 0;
}

// Strips every trailing CR, so "done\r\r" becomes "done" and the message ends with only the
// newline printed after it.
std::string without_final_return(std::string text)
{
    while (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    return text;
}

// add and remove act on one name; any other action, here only "list", prints every excluded name
// one per line.
int run_exclude(const StoreCommandContext& context, const std::string& action, const StoreArgs& args)
{
    auto dm = open_store(context);
    if (!dm) {
        return 1;
    }
    store::Session& session = *dm->session();
    if (action == "add") {
        const store::ExcludeOutcome outcome = store::exclude_threat(session, args.name);
        // Only a failed status counts as an error; otherwise the store's message is shown without
        // its trailing CRs.
        if (!outcome.status.ok()) {
            std::cerr << "error: " << outcome.status.message() << "\n";
            return 1;
        }
        std::cout << without_final_return(outcome.message) << "\n";
        return 0;
    }
    if (action == "remove") {
        auto removed = store::remove_exclusion(session, args.name);
        if (!removed.ok()) {
            std::cerr << "error: " << removed.status().message() << "\n";
            return 1;
        }
        // A count of zero means no stored name matched exactly, which fails with 1.
        if (*removed == 0) {
            std::cerr << "error: \"" << args.name << "\" is not excluded (names compare exactly)\n";
            return 1;
        }
        std::cout << args.name << " removed from the exclusions\n";
        return 0;
    }
    auto names = store::list_exclusions(session);
    if (!names.ok()) {
        std::cerr << "error: " << names.status().message() << "\n";
        return 1;
    }
    for (const auto& name : *names) {
        std::cout << name << "\n";
    }
    return 0;
}

// Writes the code through the context's pointer when one is set.
void set_exit(const StoreCommandContext& context, int code)
{
    if (context.exit_code != nullptr) {
        *context.exit_code = code;
    }
}

} // namespace

void register_store_commands(CLI::App& app, StoreCommandContext context)
{
    auto args = std::make_shared<StoreArgs>();
    // One IsMember validator serves every --set option, so each rejects anything but builtin or
    // custom at parse time.
    const auto sets = CLI::IsMember({"builtin", "custom"});

    CLI::App* definitions =
        app.add_subcommand("definitions", "threat definitions of the store (JSON interchange form)");
    definitions->require_subcommand(1);

    // import's FILE is required and must name an existing file, checked by CLI11 before run_import
    // runs.
    CLI::App* import = definitions->add_subcommand("import", "import a JSON list of definitions (all or nothing)");
    import->add_option("FILE", args->file, "the JSON file")->required()->check(CLI::ExistingFile);
    import->add_option("--set", args->set, "builtin (default) or custom")->check(sets);
    import->callback([context, args] { set_exit(context, run_import(context, *args));
});

CLI::App* lint = definitions->add_subcommand(
    "lint", "check the scripts of a JSON file's definitions, or of a stored set, and print each problem");
// FILE is optional here; left out, args.file stays empty and run_lint checks the stored set
// instead.
lint->add_option("FILE", args->file, "the JSON file (without it: the store's set)")->check(CLI::ExistingFile);
lint->add_option("--set", args->set, "builtin (default) or custom")->check(sets);
lint->callback([context, args] { set_exit(context, run_lint(context, *args)); });

CLI::App* exporting = definitions->add_subcommand("export", "write a set as a JSON list");
exporting->add_option("--set", args->set, "builtin (default) or custom")->check(sets);
exporting->add_option("--out", args->out, "the file to write (default: standard output)");
exporting->callback([context, args] { set_exit(context, run_export(context, *args)); });

CLI::App* list = definitions->add_subcommand("list", "list a set: name, type, risk level (custom: kind)");
list->add_option("--set", args->set, "builtin (default) or custom")->check(sets);
list->callback([context, args] { set_exit(context, run_list(context, *args)); });

CLI::App* count = definitions->add_subcommand("count", "count built-in definitions, their lines, custom ones");
// count takes no options, so its callback captures only the context.
count->callback([context] { set_exit(context, run_count(context)); });

CLI::App* exclude = app.add_subcommand("exclude", "the names that scans skip");
exclude->require_subcommand(1);
// add and remove share the NAME option and one callback shape. action is copied into each callback
// because the loop variable is gone before any callback runs.
for (const std::string action : {"add", "remove"}) {
    CLI::App* sub = exclude->add_subcommand(
        action, action == "add" ? "exclude a threat name (unless excluded already, ignoring case)"
                                : "remove an excluded name (exact)");
    sub->add_option("NAME", args->name, "the threat name")->required();
    sub->callback([context, args, action] { set_exit(context, run_exclude(context, action, *args)); });
}
CLI::App* listing = exclude->add_subcommand("list", "list the excluded names");
// list reads no options; it takes the shared arguments only to call run_exclude.
listing->callback([context, args] { set_exit(context, run_exclude(context, "list", *args)); });
} // namespace tarvolo::cli

} // namespace tarvolo::cli
