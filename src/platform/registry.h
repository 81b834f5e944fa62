#pragma once
// Registry port: the subset of the Win32 registry API the library calls
// (RegConnectRegistry, RegOpenKeyEx, RegCreateKeyEx, RegDeleteKey, RegEnumKeyEx,
// RegEnumValue, RegQueryValueEx, RegSetValueEx, RegDeleteValue, RegQueryInfoKey).
//
// A key is a move-only object; destroying it closes it (RegCloseKey).
// String data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) crosses the port as UTF-8 bytes
// with their zero terminators, as the 8-bit API returns it; everything else is raw.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/error.h"

namespace tarvolo::platform {

enum class RootKey : std::uint32_t
{
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
    PerformanceData = 0x80000004u,
    CurrentConfig = 0x80000005u,
    DynData = 0x80000006u,
};

namespace reg {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Sz = 1;
inline constexpr std::uint32_t ExpandSz = 2;
inline constexpr std::uint32_t Binary = 3;
inline constexpr std::uint32_t Dword = 4;
inline constexpr std::uint32_t DwordBigEndian = 5;
inline constexpr std::uint32_t Link = 6;
inline constexpr std::uint32_t MultiSz = 7;
inline constexpr std::uint32_t Qword = 11;

// Access rights (REGSAM).
inline constexpr std::uint32_t KeyQueryValue = 0x0001;
inline constexpr std::uint32_t KeySetValue = 0x0002;
inline constexpr std::uint32_t KeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t KeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t KeyNotify = 0x0010;
inline constexpr std::uint32_t KeyCreateLink = 0x0020;
inline constexpr std::uint32_t KeyWow64_64Key = 0x0100;
inline constexpr std::uint32_t KeyWow64_32Key = 0x0200;
inline constexpr std::uint32_t Delete = 0x00010000;
inline constexpr std::uint32_t ReadControl = 0x00020000;
inline constexpr std::uint32_t KeyRead = 0x20019;
inline constexpr std::uint32_t KeyWrite = 0x20006;
inline constexpr std::uint32_t KeyReadWrite = 0x2001F;
inline constexpr std::uint32_t KeyAllAccess = 0xF003F;
} // namespace reg

struct RegValue
{
    std::string name;
    std::uint32_t type = reg::None;
    std::vector<std::uint8_t> data;
};

struct RegKeyInfo
{
    std::uint32_t subkeys = 0;
    std::uint32_t values = 0;
    std::uint32_t max_subkey_len = 0;
    std::uint32_t max_value_name_len = 0;
    std::uint32_t max_value_len = 0;
};

class RegKey
{
public:
    virtual ~RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // An empty sub-key opens the key itself again. Paths use "\" and ignore case;
    // a leading "\" is allowed. WOW64 flags in sam choose the registry view.
    virtual Error open(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out) = 0;
    virtual Error create(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out,
                         bool* created = nullptr) = 0;
    // Deletes a key that has no sub-keys (RegDeleteKey); AccessDenied when it has some.
    virtual Error delete_subkey(std::string_view subkey) = 0;
    // Sub-keys sorted by name without case, values in the order written; NoMoreItems past the end.
    virtual Error enum_subkey(std::uint32_t index, std::string& name) = 0;
    virtual Error enum_value(std::uint32_t index, RegValue& value) = 0;
    // FileNotFound when the value does not exist. An empty name is the default value.
    virtual Error query_value(std::string_view name, RegValue& value) = 0;
    virtual Error set_value(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) = 0;
    virtual Error delete_value(std::string_view name) = 0;
    virtual Error query_info(RegKeyInfo& info) = 0;

protected:
    RegKey() = default;
};

class Registry
{
public:
    virtual ~Registry() = default;
    // RegConnectRegistry: an empty machine (or "\\" + the local name) is the local computer.
    // Remote computers offer LocalMachine, Users and ClassesRoot; the local one also CurrentUser.
    virtual Error connect(std::string_view machine, RootKey root, std::unique_ptr<RegKey>& out) = 0;
};

// Convenience forms of the string data conventions above.
std::vector<std::uint8_t> reg_sz(std::string_view text);
std::vector<std::uint8_t> reg_multi_sz(const std::vector<std::string>& texts);
std::vector<std::uint8_t> reg_dword(std::uint32_t value);
std::vector<std::uint8_t> reg_qword(std::uint64_t value);
// Text of a string value up to its first zero; empty for other types.
std::string reg_text(const RegValue& value);
std::vector<std::string> reg_multi_texts(const RegValue& value);
std::uint32_t reg_dword_value(const RegValue& value);

} // namespace tarvolo::platform
