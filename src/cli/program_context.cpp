/*
 * Implements ProgramContext. It resolves the program and lab folders from the options.
 * open_session fills a CommandSession step by step: the settings through startup::set_up, the
 * crash reporter, the platform installed for the command's lifetime (the network chosen for lab
 * commands, else the set-up one), and the store. Each step that fails prints to stderr and returns
 * an exit code, leaving the later members of the session empty. open_store opens the store of the
 * program folder, and store_password runs a separate set-up just to read the stored password.
 */
#include "cli/program_context.h"

#include <iostream>
#include <system_error>

#include "cli/exit_codes.h"
#include "feedback/crash_report.h"
#include "orv/log.h"
#include "startup/network_choice.h"
#include "startup/program_paths.h"
#include "startup/program_store.h"
#include "store/store_files.h"

namespace tarvolo::cli {

namespace {

// Turns carriage returns into spaces and strips the trailing spaces, so "Failed\r" becomes
// "Failed". Line feeds are left as they are.
std::string one_line(std::string text)
{
    for (char& c : text) {
        if (c == '\r') {
            c = ' ';
        }
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// A --settings file is passed as an absolute path, is never private, and is created only when the
// command asks for it. The lab folder is passed only to commands that need it.
startup::SetupOptions setup_options(const ProgramContext& context, bool lab, bool create_settings)
{
    startup::SetupOptions options;
    if (lab) {
        options.lab = context.lab_dir();
    }
    if (!context.settings_option.empty()) {
        options.hive_file = std::filesystem::absolute(context.settings_option);
        options.create_hive = create_settings;
        options.private_hive = false;
    }
    return options;
}

} // namespace

std::filesystem::path ProgramContext::home() const
{
    return startup::program_folder(home_option);
}

std::optional<std::filesystem::path> ProgramContext::lab_dir() const
{
    return startup::lab_folder(lab_option);
}

int ProgramContext::open_session(CommandSession& out, Needs needs) const
{
    if (needs.lab && !lab_dir()) {
        std::cerr << "error: no lab: give --lab DIR or set TARVOLO_LAB\n";
        return kExitUsage;
    }
    std::error_code ec;
    // A named settings file must already exist unless the command creates it. The error_code
    // overload makes a filesystem error count as "no such file" instead of throwing.
    if (!settings_option.empty() && !needs.create_settings && !std::filesystem::is_regular_file(settings_option, ec)) {
        std::cerr << "error: settings file " << settings_option << ": no such file\n";
        return kExitUsage;
    }
    out.setup = startup::set_up(setup_options(*this, needs.lab, needs.create_settings));
    for (const auto& warning : out.setup.warnings) {
        std::cerr << "warning: " << warning << "\n";
    }
    if (!out.setup.ok()) {
        std::cerr << "error: " << out.setup.error << "\n";
        return kExitUnavailable;
    }
    // A failed settings load only warns; the command goes on with whatever options set_up
    // produced.
    if (startup::settings_load_failed(out.setup.settings_report)) {
        std::cerr << "warning: Failed To Read Settings: " << one_line(startup::failed_to_read_settings_text()) << "\n";
        for (const auto& problem : out.setup.settings_report.diagnostics) {
            std::cerr << "warning: " << problem.value << ": " << problem.text << "\n";
        }
    }
    // Checked after the settings warnings, so those are still printed when the lab fails.
    if (!out.setup.lab_error.empty()) {
        std::cerr << "error: " << out.setup.lab_error << "\n";
        return kExitUnavailable;
    }
    // The console offers what lands there at its next start.
    feedback::install_crash_reporter({home() / std::string(feedback::kCrashReportsFolderName), "tarvolo-cli",
                                      orv::OrvGetLogFileName(), out.settings().snapshot().DebugMode});
    std::shared_ptr<platform::Platform> installed = out.setup.platform;
    // Only lab commands pick a network, but every other command still has --network validated, so
    // a misspelled value is refused even where it is unused.
    if (needs.lab) {
        // --network overrides the stored choice.
        startup::NetworkChoice network = startup::choose_network(installed, network_option, out.settings().snapshot());
        if (!network.ok()) {
            std::cerr << "error: " << network.error << "\n";
            return kExitUsage;
        }
        installed = std::move(network.platform);
    } else if (!network_option.empty() && network_option != "lab" && network_option != "posix") {
        std::cerr << "error: --network must be lab or posix\n";
        return kExitUsage;
    }
    // The chosen platform stays installed for as long as the session holds it.
    out.installed = std::make_unique<platform::ScopedPlatform>(installed);
    if (needs.store) {
        out.dm = open_store(out.settings().snapshot().DatabasePassword);
        if (!out.dm) {
            return kExitUnavailable;
        }
    }
    return kExitDone;
}

settings::Secret ProgramContext::store_password() const
{
    startup::FrontEndSetup setup = startup::set_up(setup_options(*this, false, false));
    // Falls back to the default password when set_up fails.
    return setup.ok() ? setup.settings->snapshot().DatabasePassword : settings::Options::defaults().DatabasePassword;
}

std::unique_ptr<store::TThreadsDatabaseDM> ProgramContext::open_store(const settings::Secret& password) const
{
    const std::filesystem::path folder = home();
    startup::ProgramStore opened = startup::open_program_store(folder, password);
    // A quarantine folder error stops the call before the store is looked at.
    if (!opened.quarantine_error.empty()) {
        std::cerr << "error: " << opened.quarantine_error << "\n";
        return nullptr;
    }
    // The failed steps are printed only as warnings; a store that is still open after them is
    // used.
    if (!opened.opened) {
        for (const auto& failure : opened.store->open_failures()) {
            std::cerr << "warning: " << failure.step << ": " << failure.status.message() << "\n";
        }
    }
    if (!opened.store->is_open()) {
        std::cerr << "error: the store in " << store::data_folder_of(folder).string() << " cannot be opened\n";
        return nullptr;
    }
    return std::move(opened.store);
}

} // namespace tarvolo::cli
