#pragma once
// The registry actions of removal scripts: each opens a full-access registry object on the line's
// root, connected to the computer, and deletes, creates or writes one key or value. HKCU lines
// act below HKEY_USERS\<SID of the logged-on user>; without a SID they do nothing, so the
// console's own HKEY_CURRENT_USER is never touched. Each answers whether it succeeded and never
// throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/script_grammar.h"
#include "platform/registry.h"

namespace tarvolo::engine {

struct RegistryLine
{
    std::string_view machine;
    RegistryRoot root = RegistryRoot::None;
    std::string_view key; // as the line writes it ("\SOFTWARE\Evil")
    std::string_view user_sid;
};

// The port's root a line's registry actions connect to (HKCU and HKUS: HKEY_USERS).
platform::RootKey registry_port_root(RegistryRoot root);
// The line's key below that root, written from the root ("\S-1-5-21-...\Software\Evil" for
// HKCU); nothing for an HKCU line without a SID or a line without a root.
std::optional<std::string> registry_root_path(const RegistryLine& line);

// Deletes the key with all its sub-keys; false when it does not open. A key that names the root
// itself (empty, or only "\") is never deleted.
bool UmeDeleteRegistryKey(const RegistryLine& line);
bool UmeDeleteRegistryValue(const RegistryLine& line, std::string_view name);
// Opens the key, creating it when missing.
bool UmeAddRegistryKey(const RegistryLine& line);
bool UmeAddModifyStringRegistryValue(const RegistryLine& line, std::string_view name, std::string_view text);
// A multi-string value (REG_MULTI_SZ) that holds the one text.
bool UmeAddModifyExpandStringRegistryValue(const RegistryLine& line, std::string_view name, std::string_view text);
bool UmeAddModifyIntegerRegistryValue(const RegistryLine& line, std::string_view name, std::uint32_t number);
// Deletes the value when it exists, is a string and its text matches the wildcard pattern
// (ignoring case).
bool UmeValueAndDataMatchStringDelete(const RegistryLine& line, std::string_view name, std::string_view pattern);

} // namespace tarvolo::engine
