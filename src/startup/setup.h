#pragma once
// What the console and tarvolo-cli set up before anything else, in one way: the platform (the lab
// when one is named, else a platform that knows only the console user's registry), that registry
// (the hive file of console_hive.h, created on first use), the key of the program's secrets, and
// the options loaded from the registry together with what was wrong in them.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/lab/lab_platform.h"
#include "settings/settings.h"

namespace tarvolo::startup {

struct SetupOptions
{
    // The lab folder; nullopt: no network, only the console user's registry.
    std::optional<std::filesystem::path> lab;
    // The console user's HKEY_CURRENT_USER; empty: console_hive_file().
    std::filesystem::path hive_file;
    // false: the hive file must already exist (a file the user named).
    bool create_hive = true;
    // The console's own hive is kept owner-only; a file the user named keeps the permissions the
    // user gave it.
    bool private_hive = true;
    // The key of the program's secrets; empty: SecretBox::default_key_file().
    std::filesystem::path key_file;
    bool apply_latency = true;
    std::uint32_t external_check_ms = 25;
};

struct FrontEndSetup
{
    // nullptr when nothing can run (see error).
    std::shared_ptr<platform::lab::LabPlatform> platform;
    bool with_lab = false;
    std::filesystem::path hive_file;
    std::unique_ptr<settings::Settings> settings;
    settings::LoadReport settings_report;
    // Worth telling, not stopping: hosts the lab left out, a hive file that does not read.
    std::vector<std::string> warnings;
    // Why the named lab could not be opened; the platform then knows the registry alone.
    std::string lab_error;
    // Why nothing can run: the key or the hive file cannot be used.
    std::string error;

    bool ok() const { return error.empty() && platform != nullptr; }
    platform::Registry& registry() { return platform->registry(); }
};

FrontEndSetup set_up(const SetupOptions& options);

// The "Failed To Read Settings" text, for a load that found values it could not use.
std::string failed_to_read_settings_text();
// True when loading met values that were not used (each listed in the report).
bool settings_load_failed(const settings::LoadReport& report);

} // namespace tarvolo::startup
