#pragma once
// The registry of one lab host: HKEY_LOCAL_MACHINE (registry/HKLM.reg), the loaded user hives
// (registry/users/<SID>.reg; unloaded ones wait in registry/unloaded/), HKEY_CLASSES_ROOT as
// the view of HKLM\SOFTWARE\Classes, and the WOW64 view of a 64-bit host. Hives load on first
// use, are re-read when another process changed their file, and changes are written back
// atomically under the host's write lock: those made through keys when the key closes, the calls
// below at once, and whatever is still pending when the registry goes away.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"

namespace tarvolo::platform::lab {

class LabHost;
class Hive;

class HostRegistry
{
public:
    explicit HostRegistry(LabHost& host);
    ~HostRegistry();
    HostRegistry(const HostRegistry&) = delete;
    HostRegistry& operator=(const HostRegistry&) = delete;

    // Writes every hive's pending changes now; the first error (RegistryIoFailed) when one fails.
    Error flush();
    // Forgets the parsed hives that no key uses and that have nothing to write.
    void drop_cache();

    // Local profile folders ("C:\Users\jdoe", as stored) of the users whose hives are loaded;
    // their NTUSER.DAT files are held open by the system.
    std::vector<std::string> loaded_profile_paths();
    // The Windows folder (SystemRoot of HKLM, "C:\Windows" when unset): what ADMIN$ shares.
    std::string system_root();
    // Deletes HKLM\<path> with all its sub-keys; Success when it does not exist.
    Error delete_machine_tree(std::string_view path);
    // Log a user on or off: moves the user's hive between registry/unloaded/ and registry/users/.
    Error load_user_hive(std::string_view sid);
    Error unload_user_hive(std::string_view sid);

    // (The registry backend adds what its keys need below.)
    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// HKEY_CURRENT_USER of the console's own user: one hive file, loaded on first use, its changes
// written as the host registry's are.
class LocalUserHive
{
public:
    explicit LocalUserHive(std::filesystem::path file);
    ~LocalUserHive();
    LocalUserHive(const LocalUserHive&) = delete;
    LocalUserHive& operator=(const LocalUserHive&) = delete;

    // Writes the pending changes now.
    Error flush();

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace tarvolo::platform::lab
