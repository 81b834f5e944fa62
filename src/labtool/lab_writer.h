#pragma once
// Writing lab folders: a host as a set of parts (configuration, hives, files, services,
// processes), filled with what a fresh Windows of its version holds where the program reads it,
// and written to hosts/<NAME>/. Used by the generator, the lab tool and the tests' lab builder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/lab/hive.h"
#include "platform/lab/lab_config.h"

namespace tarvolo::labtool {

struct HostSpec
{
    explicit HostSpec(platform::lab::HostConfig config);

    platform::lab::HostConfig config;
    std::unique_ptr<platform::lab::Hive> hklm;
    std::map<std::string, std::unique_ptr<platform::lab::Hive>> user_hives;     // SID -> loaded hive
    std::map<std::string, std::unique_ptr<platform::lab::Hive>> unloaded_hives; // SID -> hive on disk only
    std::map<std::string, std::vector<std::uint8_t>> files;                     // local path "C:\..." -> bytes
    std::vector<std::string> folders; // local paths of (possibly empty) folders
    std::vector<platform::lab::ServiceConfigEntry> services;
    std::vector<platform::lab::ProcessConfigEntry> processes;
    std::map<std::string, std::uint32_t> attributes; // local path -> attribute bits

    bool is_64bit() const { return config.os.bits == 64; }
    // "C:\Windows" or "C:\WINDOWS" (XP and 2000 spell it in capitals).
    std::string windows_dir() const;
    // "C:\Users" or "C:\Documents and Settings".
    std::string profiles_dir() const;
    bool uses_users_folder() const; // Vista and later

    platform::lab::Hive& user_hive(const std::string& sid); // creates a loaded hive when missing
    void add_file(const std::string& local_path, std::string_view content);
    void add_file(const std::string& local_path, std::vector<std::uint8_t> bytes);
    void add_folder(const std::string& local_path);
    // An installed program: Uninstall key (Wow6432Node one for 32-bit programs on 64-bit hosts).
    void add_uninstall_entry(const std::string& key, const std::string& display_name, const std::string& version,
                             bool wow64 = false);
    void add_service(platform::lab::ServiceConfigEntry service, const std::string& description = {});
    void add_process(const std::string& name, const std::string& path, const std::string& user = "SYSTEM",
                     const std::string& domain = "NT AUTHORITY");
};

// Product, build and major number for a CurrentVersion text ("5.1" -> Windows XP Professional).
platform::lab::OsConfig os_for_version(const std::string& version, int bits, bool server = false);

// What a fresh installation holds: CurrentVersion values, system folders, Shell Folders of the
// machine, Session Manager environment, ProfileList, Winlogon, Uninstall/Run keys of both views,
// the EventLog and RemoteRegistry services with their program files, and the System process.
// `rid_base` makes the local account SIDs unique per host.
void populate_windows(HostSpec& spec, std::uint32_t rid_base);

// Logs a user on: ProfileList entry, profile folder with NTUSER.DAT, the user's loaded hive
// with Shell Folders, Winlogon and LogonUI last-user values, an explorer.exe process, and the
// interactive user in the configuration. The account is added to the host (workgroup, stand-alone)
// or to the domain in `network`. Returns the SID.
// `sid`: the account's SID when it is given (a real machine's user); a profile that ProfileList
// already holds for that SID is kept as it is.
std::string logon_user(HostSpec& spec, platform::lab::NetworkConfig& network, const std::string& user,
                       const std::string& domain, std::uint32_t rid, const std::string& sid = {});

// Logs the interactive user off: the user's hive becomes an unloaded one (registry/unloaded/) and the
// user's processes end; the last-user values in Winlogon and LogonUI stay, as Windows leaves them.
void logoff_user(HostSpec& spec);

// Writes hosts/<NAME>/ below the lab folder (replacing what was there).
platform::Error write_host(const std::filesystem::path& lab_dir, const HostSpec& spec);
platform::Error write_network(const std::filesystem::path& lab_dir, const platform::lab::NetworkConfig& network);

// Local path ("C:\x\y") -> the real path below hosts/<NAME>/drives/; empty when not a drive path.
// Names that already exist in another letter case are taken as they are on disk.
std::filesystem::path drive_path(const std::filesystem::path& host_dir, const std::string& local_path);

} // namespace tarvolo::labtool
