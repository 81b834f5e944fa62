/*
 * Registers the update subcommands with CLI11 and runs each one against a freshly opened command
 * session. Every run_ function opens its own CommandSession through ProgramContext, and its return
 * value becomes context.exit_code. check and download share run_check: both build an UpdateContext
 * from the current settings and ask the server, but only download goes on to confirm, merge the
 * missing updates and print the new totals. list, show and delete work on the kept sets and their
 * rows, and app-check only compares program versions.
 */
#include "cli/update_commands.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "cli/exit_codes.h"
#include "cli/text_table.h"
#include "engine/script_lint.h"
#include "startup/program_paths.h"
#include "store/definitions.h"
#include "updates/app_update.h"
#include "updates/signature.h"
#include "updates/signature_updates.h"
#include "updates/update_sets.h"

namespace tarvolo::cli {

namespace fs = std::filesystem;

namespace {

// Fields filled by CLI11 while the command line is parsed; number is shared by show and delete,
// and stays 0 when delete gets no number.
struct UpdateArgs
{
    bool yes = false;
    std::int64_t number = 0;
    bool all = false;
};

// The keys of the data folder's update-keys.txt, then those of the setting.
std::vector<std::string> trusted_keys(const settings::Options& options)
{
    // The folder two levels above the built-in definitions file is passed to the key lookup as the
    // data folder; an empty path is passed when there is no such file.
    const fs::path builtin = startup::builtin_definitions();
    std::vector<std::string> rejected;
    auto keys =
        updates::trusted_keys(builtin.empty() ? fs::path{} : builtin.parent_path().parent_path(), options, &rejected);
    // Words of the setting that are not keys only cause a warning on standard error; the keys that
    // were read are still returned.
    for (const auto& word : rejected) {
        std::cerr << "warning: TrustedUpdateKeys: \"" << word << "\" is not a public key (64 hex digits)\n";
    }
    return keys;
}

updates::UpdateContext make_context(const ProgramContext& context, CommandSession& session)
{
    // The settings are read once here; connection, password and keys below all come from this one
    // copy.
    const settings::Options options = session.settings().snapshot();
    updates::UpdateContext out;
    out.program_folder = context.home();
    out.session = session.dm->session();
    out.store_options = session.dm->options();
    out.connection = updates::connection_from(options.SignatureUpdatesSettings);
    out.archive_password = options.SignatureUpdatesSettings.ArchivePassword.reveal();
    out.trusted_keys = trusted_keys(options);
    out.linter = &engine::definition_checker();
    // Progress texts of the update go straight to standard output, one per line.
    out.events.status = [](const std::string& text) { std::cout << text << "\n"; };
    return out;
}

// Any answer but "y", "Y" or "yes" declines, an empty line or end of input included; the prompt is
// flushed because it ends without a newline.
bool confirmed(const updates::CheckOutcome& check)
{
    std::cout << "Signature updates are ready to be downloaded\n\n";
    if (!check.message.empty()) {
        std::cout << check.message << "\n\n";
    }
    std::cout << "Local signature version  : " << check.local << "\nOnline signature version : " << check.newest
              << "\n\nYou are missing " << (check.newest - check.local)
              << " signature updates\n\nDownload and update now? [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "y" || answer == "Y" || answer == "yes";
}

int run_check(const ProgramContext& context, bool download, bool yes)
{
    CommandSession session;
    // A failed open already carries its exit code, which is passed on unchanged.
    if (const int code = context.open_session(session, {}); code != kExitDone) {
        return code;
    }
    const auto update_context = make_context(context, session);
    const auto check = updates::check_for_updates(update_context);
    // A failed fetch and an error in the server's reply both end with kExitUnavailable, before any
    // versions are compared.
    if (!check.fetched) {
        std::cerr << "Connection failed to signature server!\n" << check.error << "\n";
        return kExitUnavailable;
    }
    if (!check.error.empty()) {
        std::cerr << "Failed to fetch data from signaturedb.txt: " << check.error << "\n";
        return kExitUnavailable;
    }
    // A local version above the server's also counts as up to date, with a slightly different
    // message.
    if (check.local >= check.newest) {
        std::cout << (check.local == check.newest ? "You have the latest signature updates, no need to update!\n"
                                                  : "You have the latest signatures, no need to update!\n");
        return kExitDone;
    }
    // check stops here and only reports the gap: local 120 and online 125 prints 5 missing
    // updates.
    if (!download) {
        std::cout << "Local signature version  : " << check.local << "\nOnline signature version : " << check.newest
                  << "\nYou are missing " << (check.newest - check.local) << " signature updates\n";
        if (!check.message.empty()) {
            std::cout << check.message << "\n";
        }
        return kExitDone;
    }
    // --yes skips the prompt; a declined prompt is not an error and exits with kExitDone.
    if (!yes && !confirmed(check)) {
        return kExitDone;
    }
    std::cout << "Preparing Updates of Signatures\n";
    // Asks for every update up to check.newest; run.merged and run.counter tell how far it got,
    // also when it stopped with an error.
    const auto run = updates::run_signature_update(update_context, check.newest);
    if (!run.error.empty()) {
        std::cerr << "error: " << run.error << "\n";
        std::cerr << "merged " << run.merged << " of " << (check.newest - check.local)
                  << " updates; the local signature version is " << run.counter << "\n";
        return kExitUsage;
    }
    // Runs on the merged store before total_definitions is read for the totals line below.
    session.dm->GetTotalDefinitions();
    std::cout << "merged " << run.merged << " updates; the local signature version is " << run.counter << "\n";
    std::cout << session.dm->GetAvailableSignatureCount() << " Signatures (" << session.dm->total_definitions()
              << " Definitions)\n";
    return kExitDone;
}

int run_list(const ProgramContext& context)
{
    CommandSession session;
    if (const int code = context.open_session(session, {}); code != kExitDone) {
        return code;
    }
    TextTable table({"Signature Name", "Signature Path", "Definitions Count", "Download Date"}, 60);
    std::vector<updates::SetRow> rows;
    // When the rows cannot be read, nothing of the table is printed.
    if (const auto error = updates::list_sets(*session.dm->session(), rows); !error.empty()) {
        std::cerr << "error: " << error << "\n";
        return kExitUnavailable;
    }
    for (const auto& row : rows) {
        // Each row's four fields fill the four header columns; cells longer than 60 characters are
        // cut and end in "~".
        table.add({row.name, row.path, row.count, row.date});
    }
    table.print(std::cout);
    return kExitDone;
}

int run_show(const ProgramContext& context, std::int64_t number)
{
    CommandSession session;
    if (const int code = context.open_session(session, {}); code != kExitDone) {
        return code;
    }
    fs::path folder;
    std::vector<store::Definition> definitions;
    // The set's folder is looked up under the name set_name gives for the number and then read; a
    // failure of either step ends with kExitUsage.
    std::string error = updates::find_set(*session.dm, updates::set_name(number), folder);
    if (error.empty()) {
        error = updates::read_set(*session.dm, folder, definitions);
    }
    if (!error.empty()) {
        std::cerr << "error: " << error << "\n";
        return kExitUsage;
    }
    TextTable table({"Name", "Type", "Update Kind", "Risk"}, 60);
    for (const auto& d : definitions) {
        table.add({d.ThreadName, d.TypeName, d.UpdateKind, d.RiskLevel});
    }
    table.print(std::cout);
    return kExitDone;
}

int run_delete(const ProgramContext& context, const UpdateArgs& args)
{
    CommandSession session;
    if (const int code = context.open_session(session, {}); code != kExitDone) {
        return code;
    }
    // --all takes precedence over a number given alongside it.
    if (args.all) {
        if (const auto error = updates::clear_sets(*session.dm); !error.empty()) {
            std::cerr << "error: " << error << "\n";
            return kExitUnavailable;
        }
        std::cout << "cleared all signature updates\n";
        return kExitDone;
    }
    // Without --all a number of at least 1 is needed; a missing number leaves it at 0 and lands
    // here.
    if (args.number < 1) {
        std::cerr << "error: give an update number or --all\n";
        return kExitUsage;
    }
    // Only the row goes: its set folder stays, and the update counter is not touched.
    std::string error;
    // An empty error with a false result means no row has that name, which is a usage error; a
    // non-empty error is a store failure and ends with kExitUnavailable.
    if (!updates::forget_set(*session.dm->session(), updates::set_name(args.number), error)) {
        std::cerr << "error: "
                  << (error.empty() ? "there is no signature update " + std::to_string(args.number) : error) << "\n";
        return error.empty() ? kExitUsage : kExitUnavailable;
    }
    std::cout << "deleted " << updates::set_name(args.number) << "\n";
    return kExitDone;
}

int run_app_check(const ProgramContext& context)
{
    CommandSession session;
    if (const int code = context.open_session(session, {}); code != kExitDone) {
        return code;
    }
    // Only versions are compared; nothing is downloaded or installed.
    const auto outcome = updates::check_application_update(make_context(context, session));
    if (!outcome.error.empty()) {
        std::cerr << "error: " << outcome.error << "\n";
        return kExitUnavailable;
    }
    if (outcome.newer) {
        std::cout << "A newer version of Tarvolo is available: " << outcome.release.version << " (this is "
                  << updates::program_version() << ")\n";
        if (!outcome.release.where.empty()) {
            std::cout << "Get it from: " << outcome.release.where << "\n";
        }
    } else {
        std::cout << "Tarvolo " << updates::program_version() << " is the latest version.\n";
    }
    return kExitDone;
}

} // namespace

void add_update_commands(CLI::App& app, ProgramContext& context)
{
    // One UpdateArgs serves all subcommands: CLI11 writes into its fields by reference, and the
    // callbacks capture the pointer so it outlives this function; context is captured by reference
    // and must outlive parsing.
    auto args = std::make_shared<UpdateArgs>();
    auto* update = app.add_subcommand("update", "signature updates from the update server and the kept sets");
    // Exactly one subcommand must be given, so exactly one callback runs per invocation.
    update->require_subcommand(1);
    // check reuses run_check with downloading and --yes both off, so it only reports.
    update->add_subcommand("check", "ask the update server for its newest signature update")->callback([&context] {
        context.exit_code = run_check(context, false, false);
    });
    update
        ->add_subcommand("app-check", "ask the update server whether a newer program version exists (nothing is "
                                      "downloaded)")
        ->callback([&context] { context.exit_code = run_app_check(context); });
    auto* download = update->add_subcommand("download", "download, verify and merge every missing signature update");
    download->add_flag("--yes", args->yes, "do not ask before downloading");
    download->callback([&context, args] { context.exit_code = run_check(context, true, args->yes); });
    update->add_subcommand("list", "the merged signature updates")->callback([&context] {
        context.exit_code = run_list(context);
    });
    auto* show = update->add_subcommand("show", "the definitions of one signature update's set");
    // The number is required for show but optional for delete, where --all may take its place.
    show->add_option("number", args->number, "the update number")->required();
    show->callback([&context, args] { context.exit_code = run_show(context, args->number); });
    auto* remove = update->add_subcommand("delete", "forget update N's row (its set stays), or --all sets");
    remove->add_option("number", args->number, "the update number");
    remove->add_flag("--all", args->all, "delete every set folder and row");
    remove->callback([&context, args] { context.exit_code = run_delete(context, *args); });
}

} // namespace tarvolo::cli
