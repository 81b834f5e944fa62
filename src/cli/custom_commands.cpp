/*
 * Runs the "custom" subcommands (add, edit, list, delete, clear and kinds) over the store's custom
 * signatures. CLI11 fills one shared CustomArgs while parsing, and each callback passes it to run.
 * run opens the store through the context. It then either composes a new entry, or first reads
 * every row so that positions given from 1 can be checked and turned into 0-based indexes. compose
 * builds an entry over a base: empty for add, the stored row for edit. read_script normalises a
 * removal script's line breaks, and each result goes back through the context's exit_code pointer.
 */
#include "cli/custom_commands.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/text_table.h"
#include "engine/custom_signature.h"
#include "engine/script_lint.h"
#include "store/custom_signatures.h"
#include "store/definition_entry.h"

namespace tarvolo::cli {

namespace {

// Holds the options of every custom subcommand. One instance serves all of them, and custom
// requires exactly one subcommand, so each run reads only the members its own options filled while
// the others keep their defaults.
struct CustomArgs
{
    std::string kind;
    std::string name;
    std::vector<std::string> fields;
    std::optional<std::string> script_file; // "-" reads standard input
    std::optional<std::string> description;
    std::size_t position = 0; // counted from 1, as listed
    // Positions for delete, each counted from 1 like position; run checks every one before
    // deleting any.
    std::vector<std::size_t> positions;
    // Set by --yes; clear refuses to run without it.
    bool yes = false;
};

// Hands a command's result to the caller; when the context has no exit_code pointer, the code is
// dropped.
void set_exit(const StoreCommandContext& context, int code)
{
    if (context.exit_code != nullptr) {
        *context.exit_code = code;
    }
}

// Joins the action names of the known kinds with ", " for the unknown-kind message; two kinds A
// and B give "A, B".
std::string kind_names()
{
    std::string out;
    for (const auto& kind : engine::custom_kinds()) {
        out += out.empty() ? "" : ", ";
        out += kind.action;
    }
    return out;
}

// The removal script with the line breaks definitions keep (CR LF).
std::optional<std::string> read_script(const std::string& file)
{
    // The whole input is read first. "-" reads standard input; otherwise the file is opened in
    // binary mode, so its CR bytes reach the loop below unchanged.
    std::string text;
    if (file == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "error: cannot read " << file << "\n";
            return std::nullopt;
        }
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string out;
    std::istringstream lines(text);
    // Splitting on LF and dropping one trailing CR per line accepts both LF and CR LF input. Empty
    // lines are skipped and no break follows the last line, so "a\r\n\r\nb\n" becomes "a\r\nb".
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        out += out.empty() ? "" : "\r\n";
        out += line;
    }
    return out;
}

// Composes the entry from the arguments over `base` (the stored entry when editing).
std::optional<store::CustomDefinition> compose(const CustomArgs& args, store::CustomDefinition base)
{
    // An empty --kind can only come from edit, because add requires it; it keeps the stored
    // entry's kind.
    const std::string kind_name = args.kind.empty() ? base.Action : args.kind;
    const engine::CustomKind* kind = engine::find_custom_kind(kind_name);
    if (kind == nullptr) {
        std::cerr << "error: unknown kind \"" << kind_name << "\"; the kinds are " << kind_names() << "\n";
        return std::nullopt;
    }
    engine::CustomFields fields;
    // Fields come from the arguments whenever any --field or a --kind is given. Otherwise the
    // stored line is split back into its fields, so an edit that only renames recomposes the same
    // line.
    if (!args.fields.empty() || !args.kind.empty()) {
        // More than three fields are refused; fewer leave the rest empty, so two --field values
        // give an empty third field.
        if (args.fields.size() > 3) {
            std::cerr << "error: at most three fields\n";
            return std::nullopt;
        }
        fields.first = !args.fields.empty() ? args.fields[0] : std::string{};
        fields.second = args.fields.size() > 1 ? args.fields[1] : std::string{};
        fields.third = args.fields.size() > 2 ? args.fields[2] : std::string{};
    } else {
        fields = engine::split_custom_line(*kind, base.ExistsList);
    }
    // The line is composed and checked before base is changed. base is a by-value copy, so a
    // failed compose never alters the caller's row.
    const engine::ComposedLine line = engine::compose_custom_line(*kind, fields);
    if (!line.ok()) {
        std::cerr << "error: " << line.error << "\n";
        return std::nullopt;
    }
    // An empty --name keeps the base's name. For add the base is empty, so the check below then
    // fails.
    if (!args.name.empty()) {
        base.ThreadName = args.name;
    }
    if (base.ThreadName.empty()) {
        std::cerr << "error: the name is required\n";
        return std::nullopt;
    }
    // The action is taken from the kind found in the table, not from the typed text, and the type
    // name is always the store's custom type name.
    base.TypeName = std::string(store::kCustomTypeName);
    base.Action = std::string(kind->action);
    base.ExistsList = line.line;
    // Script and description are optionals, replaced only when their options were given; when
    // editing, leaving them out keeps the stored values.
    if (args.script_file) {
        auto script = read_script(*args.script_file);
        if (!script) {
            return std::nullopt;
        }
        base.ActionList = *script;
    }
    if (args.description) {
        base.Descriptions = *args.description;
    }
    return base;
}

// Prints warnings whenever there are any. On failure it prints the summary, plus the status
// message when the status itself failed, and answers 1; otherwise it prints done and answers 0.
int report_entry(const store::ImportReport& report, std::string_view done)
{
    if (!report.warnings.empty()) {
        std::cerr << report.warning_summary() << "\n";
    }
    if (!report.ok()) {
        std::cerr << report.summary() << (report.status.ok() ? "" : report.status.message()) << "\nnothing stored\n";
        return 1;
    }
    std::cout << done << "\n";
    return 0;
}

// Reads every custom row in stored order; that order defines the positions shown by list and used
// by edit and delete.
std::optional<std::vector<store::CustomDefinition>> read_all(store::Session& session)
{
    auto rows = store::read_custom_definitions(session);
    if (!rows.ok()) {
        std::cerr << "error: " << rows.status().message() << "\n";
        return std::nullopt;
    }
    return *rows;
}

int run(const StoreCommandContext& context, const std::string& action, const CustomArgs& args)
{
    // Without an open_store function, or when it yields null, the command fails with 1.
    auto dm = context.open_store ? context.open_store() : nullptr;
    if (!dm) {
        return 1;
    }
    store::Session& session = *dm->session();
    // add needs no existing rows, so it composes and stores before anything is read.
    if (action == "add") {
        auto entry = compose(args, {});
        if (!entry) {
            return 1;
        }
        // The single composed entry is passed as a span of one element.
        const auto report = store::enter_custom_definitions(session, std::span(&*entry, 1),
                                                            engine::definition_checker(), entry->ThreadName);
        return report_entry(report, "added " + entry->ThreadName + ": " + entry->ExistsList);
    }
    auto rows = read_all(session);
    if (!rows) {
        return 1;
    }
    if (action == "list") {
        TextTable table({"#", "Name", "Type", "Action", "ExistsList", "Description"});
        for (std::size_t i = 0; i < rows->size(); ++i) {
            const auto& row = (*rows)[i];
            table.add(
                {std::to_string(i + 1), row.ThreadName, row.TypeName, row.Action, row.ExistsList, row.Descriptions});
        }
        table.print(std::cout);
        return 0;
    }
    if (action == "edit") {
        // Position 0 and anything past the row count are refused. With 4 rows, 5 fails, while 4
        // edits index 3.
        if (args.position == 0 || args.position > rows->size()) {
            std::cerr << "error: no custom signature #" << args.position << " (see \"custom list\")\n";
            return 1;
        }
        auto entry = compose(args, (*rows)[args.position - 1]);
        if (!entry) {
            return 1;
        }
        const auto report = store::replace_custom_entry(session, args.position - 1, *entry,
                                                        engine::definition_checker(), entry->ThreadName);
        return report_entry(report, "updated #" + std::to_string(args.position) + " " + entry->ThreadName + ": " +
                                        entry->ExistsList);
    }
    if (action == "delete") {
        std::vector<std::size_t> positions;
        // Every position is checked before any deletion, so one bad number deletes nothing; the
        // indexes passed on are counted from 0.
        for (const std::size_t position : args.positions) {
            if (position == 0 || position > rows->size()) {
                std::cerr << "error: no custom signature #" << position << "; nothing deleted\n";
                return 1;
            }
            positions.push_back(position - 1);
        }
        if (auto status = store::delete_custom_definitions(session, positions); !status.ok()) {
            std::cerr << "error: " << status.message() << "\n";
            return 1;
        }
        // The count printed is the number of positions given, repeats included.
        std::cout << "deleted " << positions.size() << " custom signature(s)\n";
        return 0;
    }
    // clear
    if (!args.yes) {
        // A missing --yes exits with 2, apart from the 1 of other failures, and states how many
        // rows would go.
        std::cerr << "error: \"custom clear\" deletes all " << rows->size() << " custom signatures; add --yes\n";
        return 2;
    }
    if (auto status = store::clear_custom_definitions(session); !status.ok()) {
        std::cerr << "error: " << status.message() << "\n";
        return 1;
    }
    // The count comes from the rows read before clearing.
    std::cout << "cleared " << rows->size() << " custom signature(s)\n";
    return 0;
}

// Adds the options shared by add and edit. add requires name and kind, while edit leaves every
// option optional so the stored parts not given are kept.
void add_entry_options(CLI::App* sub, CustomArgs& args, bool editing)
{
    sub->add_option("--name", args.name, editing ? "a new name" : "the entry's name")->required(!editing);
    sub->add_option("--kind", args.kind, "FileExist, RegistryValueExist_HKLM, ... (see \"custom kinds\")")
        ->required(!editing);
    sub->add_option("--field", args.fields,
                    "the form's fields in order: path, key or application; then version, MD5, value name or "
                    "application version; then the data mask (editing: give all of them, or none to keep the line)");
    sub->add_option("--script", args.script_file, "the removal script, one line per line (- reads standard input)");
    sub->add_option("--description", args.description, "the description");
}

} // namespace

void register_custom_commands(CLI::App& app, StoreCommandContext context)
{
    // The shared_ptr is copied into each callback, so the arguments outlive this function and
    // still hold the parsed values when the chosen callback runs.
    auto args = std::make_shared<CustomArgs>();
    CLI::App* custom = app.add_subcommand("custom", "custom signatures: their kind, fields and removal script");
    // Exactly one subcommand must follow custom.
    custom->require_subcommand(1);

    CLI::App* add = custom->add_subcommand("add", "add a custom signature at the end");
    add_entry_options(add, *args, false);
    add->callback([context, args] { set_exit(context, run(context, "add", *args)); });

    CLI::App* edit = custom->add_subcommand("edit", "change the custom signature at a position");
    edit->add_option("POSITION", args->position, "its number in \"custom list\"")->required();
    add_entry_options(edit, *args, true);
    edit->callback([context, args] { set_exit(context, run(context, "edit", *args)); });

    CLI::App* list = custom->add_subcommand("list", "list the custom signatures with their positions");
    list->callback([context, args] { set_exit(context, run(context, "list", *args)); });

    CLI::App* remove = custom->add_subcommand("delete", "delete the custom signatures at these positions");
    remove->add_option("POSITION", args->positions, "numbers in \"custom list\"")->required();
    remove->callback([context, args] { set_exit(context, run(context, "delete", *args)); });

    CLI::App* clear = custom->add_subcommand("clear", "delete every custom signature");
    clear->add_flag("--yes", args->yes, "confirm");
    clear->callback([context, args] { set_exit(context, run(context, "clear", *args)); });

    CLI::App* kinds = custom->add_subcommand("kinds", "list the kinds and the fields each takes");
    // kinds opens no store. Each line is the kind's action, a colon, then its form's captions
    // joined by ", ", with empty second and third captions left out.
    kinds->callback([] {
        for (const auto& kind : engine::custom_kinds()) {
            const auto captions = engine::custom_field_captions(kind.form);
            std::cout << kind.action << ": " << captions.first;
            for (const auto caption : {captions.second, captions.third}) {
                if (!caption.empty()) {
                    std::cout << ", " << caption;
                }
            }
            std::cout << "\n";
        }
    });
}

} // namespace tarvolo::cli
