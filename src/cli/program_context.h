#pragma once
// What every command of tarvolo-cli shares: the program folder (--home, TARVOLO_HOME, else the
// executable's folder) with its store, the lab (--lab, TARVOLO_LAB), and the console user's own
// registry with the stored options (--settings, else the hive file in the user's configuration
// folder), set up as the console sets them up (startup/).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "settings/settings.h"
#include "startup/setup.h"
#include "store/threads_database.h"

namespace tarvolo::cli {

// What a command holds while it runs: the registry and options, the platform installed for it,
// and the store.
struct CommandSession
{
    startup::FrontEndSetup setup;
    std::unique_ptr<platform::ScopedPlatform> installed;
    std::unique_ptr<store::TThreadsDatabaseDM> dm;

    settings::Settings& settings() { return *setup.settings; }
    platform::Registry& registry() { return setup.registry(); }
};

struct ProgramContext
{
    std::string home_option;
    std::string lab_option;
    std::string settings_option;
    std::string network_option; // "lab" or "posix": who answers the network-finding calls; empty: the setting
    int exit_code = 0;

    // The program folder: --home, else TARVOLO_HOME, else the executable's folder.
    std::filesystem::path home() const;
    // The lab folder: --lab, else TARVOLO_LAB; nullopt when neither is given.
    std::optional<std::filesystem::path> lab_dir() const;

    struct Needs
    {
        bool lab = false;             // the command works on the network
        bool store = true;            // the command reads or writes the store
        bool create_settings = false; // a --settings file that does not exist is made (settings set)
    };
    // Sets up the registry and the options (what could not be used in them is printed on stderr,
    // "Failed To Read Settings" once), the lab when needed (installed as the platform) and the
    // store. kExitDone, or the exit code for what could not be opened (reported on stderr).
    int open_session(CommandSession& out, Needs needs) const;

    // The store password of the stored options; their default when they cannot be read.
    settings::Secret store_password() const;
    // Opens (creating when new) the store of the program folder and makes "Quarantine\Signature
    // Threats" beside it. nullptr (reported on stderr) when the store cannot be used.
    std::unique_ptr<store::TThreadsDatabaseDM> open_store(const settings::Secret& password) const;
    std::unique_ptr<store::TThreadsDatabaseDM> open_store() const { return open_store(store_password()); }
};

} // namespace tarvolo::cli
