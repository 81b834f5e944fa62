/*
 * Gives the "queue" command four subcommands for machine queues kept under a name: save, load,
 * saved and delete. Each opens a session without options and works on rows of the
 * MachineQueueDatabase table and on folders under the saved-queue parent folder of the home
 * folder. Save turns a name that is already kept into an edit of that queue. Load replaces the
 * machine queue from a kept queue's folder. Saved lists the rows, and delete removes a queue and
 * reports partial failures as warnings. Bad or unknown names exit with kExitUsage and store or
 * file failures mostly with kExitUnavailable.
 */
#include "cli/saved_queue_commands.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/exit_codes.h"
#include "cli/kept_queue_texts.h"
#include "cli/text_table.h"
#include "cmdline/item_names.h"
#include "cmdline/queue_edits.h"
#include "cmdline/queue_folders.h"

namespace tarvolo::cli {

namespace {

using cmdline::QueueKind;

// The description is optional so save can tell "not given" from an empty text; load and delete use
// only the name.
struct SavedArgs
{
    std::string name;
    std::optional<std::string> description;
};

// Unlike run and scan, these commands pass no session options.
int open(const ProgramContext& context, CommandSession& session)
{
    return context.open_session(session, {});
}

// A failed count reads as 0, so the summary line after a save or load never fails the command.
std::int64_t queue_size(CommandSession& session)
{
    const auto count = session.dm->session()->count(store::Table::MachineQueue);
    return count.ok() ? *count : 0;
}

int run_save(ProgramContext& context, const SavedArgs& args)
{
    CommandSession session;
    if (const int code = open(context, session); code != kExitDone) {
        return code;
    }
    store::Session& store = *session.dm->session();
    // A plain new save: nothing being edited, and an empty detail when --description is absent.
    cmdline::QueueSave request{QueueKind::SavedQueue, std::nullopt, args.name, args.description.value_or("")};
    // Saving under a name that is kept already rewrites it, as the window's edit mode does.
    const auto existing =
        store::find_named_queue(store, store::Table::MachineQueueDatabase, cmdline::stored_name(args.name));
    // A failed lookup is treated like an unknown name, so the save goes ahead as a new queue.
    if (existing.ok() && *existing) {
        // Edits the stored row's name rather than the text typed, which may differ from it before
        // normalising.
        request.editing = (*existing)->name;
        // Without --description the kept text survives; "queue save daily" over a kept daily keeps
        // daily's description.
        if (!args.description) {
            request.detail = (*existing)->detail;
        }
    }
    // An outcome can succeed and still carry a warning; report_refusal turns a refusal into the
    // exit code.
    const cmdline::SaveOutcome outcome = cmdline::save_queue(store, context.home(), request);
    if (!outcome.ok()) {
        return report_refusal(outcome, QueueKind::SavedQueue);
    }
    if (!outcome.warning.empty()) {
        std::cerr << "warning: " << outcome.warning << "\n";
    }
    // Reports the live machine queue's size after saving, and builds the folder from outcome.name,
    // the name save_queue actually used.
    std::cout << queue_size(session) << " computer(s) saved as " << outcome.name << " in "
              << (cmdline::parent_folder(context.home(), QueueKind::SavedQueue) / outcome.name).string() << "\n";
    return kExitDone;
}

int run_load(ProgramContext& context, const SavedArgs& args)
{
    // The name is checked before any session opens, so a bad name never touches the store.
    const std::string name = cmdline::stored_name(args.name);
    if (const auto problem = cmdline::name_problem(name)) {
        std::cerr << "error: \"" << name << "\" cannot be a name: " << *problem << "\n";
        return kExitUsage;
    }
    CommandSession session;
    if (const int code = open(context, session); code != kExitDone) {
        return code;
    }
    store::Session& store = *session.dm->session();
    const auto row = store::find_named_queue(store, store::Table::MachineQueueDatabase, name);
    if (!row.ok()) {
        std::cerr << "error: " << row.status().message() << "\n";
        return kExitUnavailable;
    }
    if (!*row) {
        std::cerr << "error: no saved machine queue is named " << name << " (see \"queue saved\")\n";
        return kExitUsage;
    }
    // Reads from the folder named by the stored row, not by the typed argument.
    const cmdline::QueueFileResult loaded = cmdline::load_machine_queue_from(
        store, (*row)->name, cmdline::parent_folder(context.home(), QueueKind::SavedQueue));
    if (!loaded.ok) {
        std::cerr << "error: " << loaded.error << "\n";
        return kExitUnavailable;
    }
    std::cout << "Computers now loaded to machine queue: " << queue_size(session) << " computer(s) from "
              << (*row)->name << "\n";
    return kExitDone;
}

int run_saved(ProgramContext& context)
{
    CommandSession session;
    if (const int code = open(context, session); code != kExitDone) {
        return code;
    }
    const auto rows = store::read_named_queues(*session.dm->session(), store::Table::MachineQueueDatabase);
    if (!rows.ok()) {
        std::cerr << "error: " << rows.status().message() << "\n";
        return kExitUnavailable;
    }
    TextTable table({"Name", "Description", "Path"});
    for (const auto& row : *rows) {
        table.add({row.name, row.detail, row.path});
    }
    table.print(std::cout);
    // Printed even with no rows, as "0 saved machine queue(s)".
    std::cout << rows->size() << " saved machine queue(s)\n";
    return kExitDone;
}

int run_delete(ProgramContext& context, const SavedArgs& args)
{
    CommandSession session;
    if (const int code = open(context, session); code != kExitDone) {
        return code;
    }
    const std::string name = cmdline::stored_name(args.name);
    const cmdline::DeleteOutcome outcome =
        cmdline::delete_queue(*session.dm->session(), context.home(), QueueKind::SavedQueue, name);
    // Not found with no problem text means an unknown name (usage); not found with a problem means
    // deleting failed (unavailable).
    if (!outcome.found) {
        std::cerr << "error: "
                  << (outcome.problem.empty() ? "no saved machine queue is named " + name : outcome.problem) << "\n";
        return outcome.problem.empty() ? kExitUsage : kExitUnavailable;
    }
    // Found but with a problem, for instance part of the removal failing, still exits as done
    // after a warning.
    if (!outcome.problem.empty()) {
        std::cerr << "warning: " << outcome.problem << "\n";
    }
    std::cout << "saved machine queue " << name << " deleted\n";
    return kExitDone;
}

} // namespace

void add_saved_queue_commands(CLI::App& queue, ProgramContext& context)
{
    // Each subcommand has its own argument object, so one parse cannot leak values into another.
    auto save_args = std::make_shared<SavedArgs>();
    CLI::App* save = queue.add_subcommand("save", "keep the machine queue under a name (\"Machine Queue Database\")");
    save->add_option("NAME", save_args->name, "the name (blanks become \"-\"; letters, digits, _ and -)")->required();
    save->add_option("--description", save_args->description, "what the queue holds (needed for a new name)");
    save->callback([&context, save_args] { context.exit_code = run_save(context, *save_args); });

    auto load_args = std::make_shared<SavedArgs>();
    CLI::App* load = queue.add_subcommand("load", "replace the machine queue by a saved one");
    load->add_option("NAME", load_args->name, "the saved queue")->required();
    load->callback([&context, load_args] { context.exit_code = run_load(context, *load_args); });

    queue.add_subcommand("saved", "list the saved machine queues")->callback([&context] {
        context.exit_code = run_saved(context);
    });

    auto delete_args = std::make_shared<SavedArgs>();
    CLI::App* remove = queue.add_subcommand("delete", "delete a saved machine queue and its folder");
    remove->add_option("NAME", delete_args->name, "the saved queue")->required();
    remove->callback([&context, delete_args] { context.exit_code = run_delete(context, *delete_args); });
}

} // namespace tarvolo::cli
