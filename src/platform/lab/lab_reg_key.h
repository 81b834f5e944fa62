#pragma once
// The lab's registry keys: keys of a hive file (HKLM with its HKCR and HKCC views, user hives,
// the console's HKCU) and the HKEY_USERS root. Each call is charged to its host and checked
// against the rights the key was opened with, as a remote registry does.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lab/hive_file.h"
#include "platform/lab/host_registry_impl.h"
#include "platform/lab/lab_host.h"
#include "platform/registry.h"

namespace tarvolo::platform::lab {

struct KeyContext
{
    LabHost* host = nullptr; // charged per call; nullptr for the console's own HKCU
    bool is64 = false;       // the host runs a 64-bit Windows: KEY_WOW64_32KEY chooses the 32-bit view
};

// What the WOW64 redirection of a key's paths follows.
enum class KeyView
{
    Machine, // HKLM: SOFTWARE\X -> SOFTWARE\Wow6432Node\X
    Classes, // HKCR: SOFTWARE\Classes\X -> SOFTWARE\Classes\Wow6432Node\X
    Plain,   // no redirection
};

class LabKey : public RegKey
{
protected:
    LabKey(const KeyContext& context, std::uint32_t sam) : m_context(context), m_sam(sam), m_hold(context.host) {}
    // Charges the call to the host, then checks that the key was opened with `needed`.
    Error begin(OpKind kind, std::uint32_t needed) const;
    // RegDeleteKey needs the parent opened for writing or with DELETE.
    bool may_delete() const;

    KeyContext m_context;
    std::uint32_t m_sam;
    LabHost::Hold m_hold;
};

using PathParts = std::vector<std::string_view>;
// The non-empty components of a "\"-separated path.
PathParts split_key_path(std::string_view path);
std::string join_key_path(const PathParts& parts);
// A key or value name the hive text can hold: valid UTF-8 without line breaks.
bool storable_name(std::string_view name);

// A key of `file` at `path` (below the hive's root). A `virtual_base` key is a root view whose key
// need not exist: it then reads as empty and the first change creates it.
std::unique_ptr<RegKey> make_hive_key(const KeyContext& context, std::shared_ptr<HiveFile> file, KeyView view,
                                      std::string path, bool virtual_base, std::uint32_t sam);
std::unique_ptr<RegKey> make_users_root(const KeyContext& context, HostRegistry::Impl& registry, std::uint32_t sam);

// The calls of a key on the root of a user hive, neither charged nor checked: HKEY_USERS passes
// its own calls below a SID on to them.
Error open_in_hive(const KeyContext& context, std::shared_ptr<HiveFile> file, std::string_view subkey,
                   std::uint32_t sam, std::unique_ptr<RegKey>& out);
Error create_in_hive(const KeyContext& context, std::shared_ptr<HiveFile> file, std::string_view subkey,
                     std::uint32_t sam, std::unique_ptr<RegKey>& out, bool* created);
Error delete_in_hive(const KeyContext& context, std::shared_ptr<HiveFile> file, std::string_view subkey);

} // namespace tarvolo::platform::lab
