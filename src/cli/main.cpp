// tarvolo-cli: the headless front end. On Linux every command works on a lab network.

#include <iostream>

#include <CLI/CLI.hpp>

#include "cli/admin_commands.h"
#include "cli/custom_commands.h"
#include "cli/definitions_commands.h"
#include "cli/exit_codes.h"
#include "cli/export_command.h"
#include "cli/item_commands.h"
#include "cli/mail_command.h"
#include "cli/network_commands.h"
#include "cli/program_context.h"
#include "cli/queue_commands.h"
#include "cli/regfile_command.h"
#include "cli/removal_commands.h"
#include "cli/report_commands.h"
#include "cli/results_command.h"
#include "cli/review_commands.h"
#include "cli/scan_command.h"
#include "cli/scan_one_command.h"
#include "cli/settings_command.h"
#include "cli/update_commands.h"
#include "orv/log.h"

int main(int argc, char** argv)
{
    using namespace tarvolo::cli;
    // The log module gets the full command line, FORCELOG included, before that argument is
    // filtered out.
    tarvolo::orv::OrvSetCommandLine(std::vector<std::string>(argv, argv + argc));
    // FORCELOG may stand anywhere and is no argument of a command.
    std::vector<char*> arguments;
    // Always keeps argv[0], which CLI11 takes as the program name, and drops every FORCELOG
    // argument wherever it stands. The kept pointers still point into argv.
    for (int i = 0; i < argc; ++i) {
        if (i == 0 || !tarvolo::orv::OrvIsForceLogArgument(argv[i])) {
            arguments.push_back(argv[i]);
        }
    }
    CLI::App app{"Tarvolo command line: scans the computers of a (lab) network for malware"};
    // Exactly one top-level subcommand must be given. With fallthrough, the global options such as
    // --home or --lab are still accepted when they appear after the subcommand name.
    app.require_subcommand(1);
    app.fallthrough();
    ProgramContext context;
    app.add_option("--lab", context.lab_option, "the lab network folder (default: $TARVOLO_LAB)");
    app.add_option("--settings", context.settings_option,
                   "the console user's registry: a registration-format file holding HKEY_CURRENT_USER\\Software\\"
                   "Tarvolo 4 (default: tarvolo/hkcu.reg in $XDG_CONFIG_HOME, else in ~/.config)");
    app.add_option("--network", context.network_option,
                   "who answers ping, name resolution and directory searches: lab or posix (this machine's real "
                   "network; directory from $TARVOLO_LDAP_URI); default: the stored setting NetworkBackend, lab "
                   "when unset");
    app.add_option("--home", context.home_option,
                   "the program folder holding DATA and Quarantine (default: $TARVOLO_HOME, else the executable's "
                   "folder)");

    add_queue_commands(app, context);
    add_scan_command(app, context);
    add_removal_commands(app, context);
    add_results_command(app, context);
    add_mail_command(app, context);
    add_report_commands(app, context);
    add_export_command(app, context);
    register_scan_one_command(app, context);
    add_settings_command(app, context);
    add_update_commands(app, context);
    add_item_commands(app, context);
    add_run_command(app, context);
    // Store-only commands receive a function that opens the store with the stored password, plus a
    // pointer through which they set the exit code, instead of the whole context.
    const StoreCommandContext store_context{
        [&context] { return context.open_store(); },
        &context.exit_code,
    };
    register_store_commands(app, store_context);
    register_rules_commands(app, store_context);
    register_db_commands(app, store_context, context);
    register_custom_commands(app, store_context);
    add_review_commands(app, context);
    add_network_commands(app, context);
    // The regfile command reports through its own variable, not through context.exit_code.
    int regfile_exit = 0;
    add_regfile_command(app, regfile_exit);

    try {
        app.parse(static_cast<int>(arguments.size()), arguments.data());
    } catch (const CLI::ParseError& error) {
        // CLI11's exit prints the help or the parse error. A zero result, as with --help, becomes
        // kExitDone; every other result becomes kExitUsage.
        const int code = app.exit(error);
        return code == 0 ? kExitDone : kExitUsage;
    }
    // The subcommand callbacks run inside parse and store their code there. A nonzero context code
    // wins; otherwise the regfile code is returned, which stays 0 when regfile did not run.
    return context.exit_code != 0 ? context.exit_code : regfile_exit;
}
