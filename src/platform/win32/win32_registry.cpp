// The registry port on RegConnectRegistryW and friends. String data crosses as UTF-8 with its
// terminators, so it is converted both ways at this edge.

#include <windows.h>

#include "platform/text.h"
#include "platform/win32/win32_ports.h"
#include "platform/win32/win32_text.h"

namespace tarvolo::platform::win32 {

namespace {

// Both view bits: a sam that sets either one names a registry view explicitly.
constexpr REGSAM kViewFlags = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

bool is_string_type(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Leading backslashes are dropped, so a path starting with a backslash is still taken relative to
// this key.
std::wstring key_path(std::string_view subkey)
{
    while (!subkey.empty() && subkey.front() == '\\') {
        subkey.remove_prefix(1);
    }
    return wide(subkey);
}

// Non-string data passes as is; string data goes from UTF-16LE to UTF-8 after clearing the low bit
// of size, so a 7-byte value is read as 6 bytes and the half character is dropped.
std::vector<std::uint8_t> to_port_data(DWORD type, const BYTE* data, DWORD size)
{
    if (!is_string_type(type)) {
        return {data, data + size};
    }
    const std::string text = utf16le_to_utf8(data, size & ~DWORD{1});
    return {text.begin(), text.end()};
}

// The reverse of to_port_data: UTF-8 strings become UTF-16LE again and any other type is copied
// unchanged.
std::vector<std::uint8_t> to_api_data(DWORD type, std::span<const std::uint8_t> data)
{
    if (!is_string_type(type)) {
        return {data.begin(), data.end()};
    }
    return utf8_to_utf16le(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

// One registry key handle plus the view that keys opened below it inherit.
class Win32RegKey final : public RegKey
{
public:
    // A predefined key of the local computer is not closed; every other handle is.
    Win32RegKey(HKEY key, bool owned, REGSAM view) : m_key(key), m_owned(owned), m_view(view) {}
    ~Win32RegKey() override
    {
        if (m_owned) {
            RegCloseKey(m_key);
        }
    }

    Error open(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out) override
    {
        out.reset();
        // A sam without view bits reuses this key's view; the child keeps only the view bits of
        // rights.
        const REGSAM rights = with_view(sam);
        HKEY key = nullptr;
        const LSTATUS status = RegOpenKeyExW(m_key, key_path(subkey).c_str(), 0, rights, &key);
        if (status == ERROR_SUCCESS) {
            out = std::make_unique<Win32RegKey>(key, true, rights & kViewFlags);
        }
        return static_cast<Error>(status);
    }

    Error create(std::string_view subkey, std::uint32_t sam, std::unique_ptr<RegKey>& out, bool* created) override
    {
        out.reset();
        const REGSAM rights = with_view(sam);
        HKEY key = nullptr;
        DWORD disposition = 0;
        const LSTATUS status = RegCreateKeyExW(m_key, key_path(subkey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               rights, nullptr, &key, &disposition);
        if (status == ERROR_SUCCESS) {
            out = std::make_unique<Win32RegKey>(key, true, rights & kViewFlags);
            // created is written only on success and when the caller passed a pointer.
            if (created != nullptr) {
                *created = disposition == REG_CREATED_NEW_KEY;
            }
        }
        return static_cast<Error>(status);
    }

    Error delete_subkey(std::string_view subkey) override
    {
        // m_view is passed so the delete reaches the view this key was opened in, or 0 for a root
        // key.
        return static_cast<Error>(RegDeleteKeyExW(m_key, key_path(subkey).c_str(), m_view, 0));
    }

    Error enum_subkey(std::uint32_t index, std::string& name) override
    {
        name.clear();
        wchar_t buffer[256]; // key names hold at most 255 characters
        DWORD size = 256;
        const LSTATUS status = RegEnumKeyExW(m_key, index, buffer, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_SUCCESS) {
            // On success size is the name length without its terminator.
            name = narrow(std::wstring_view(buffer, size));
        }
        return static_cast<Error>(status);
    }

    Error enum_value(std::uint32_t index, RegValue& value) override
    {
        value = {};
        DWORD name_chars = 0, data_bytes = 0;
        // The key's longest value name and data size give the first buffer sizes; if this query
        // fails the loop does not run and its status is returned.
        LSTATUS status = RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          &name_chars, &data_bytes, nullptr, nullptr);
        // The key may change between the two calls: grow and ask again.
        for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
            // One more character for the name's terminator and two spare bytes after the data.
            std::wstring name(name_chars + 1, L'\0');
            std::vector<BYTE> data(data_bytes + 2);
            DWORD name_size = static_cast<DWORD>(name.size());
            DWORD data_size = static_cast<DWORD>(data.size());
            DWORD type = 0;
            status = RegEnumValueW(m_key, index, name.data(), &name_size, nullptr, &type, data.data(), &data_size);
            if (status == ERROR_SUCCESS) {
                value.name = narrow(std::wstring_view(name.data(), name_size));
                value.type = type;
                value.data = to_port_data(type, data.data(), data_size);
                return err::Success;
            }
            // At most ten RegEnumValueW calls are made before the last ERROR_MORE_DATA is
            // returned.
            if (status != ERROR_MORE_DATA || attempt > 8) {
                break;
            }
            // Name room grows as n*2+64, so 10 becomes 84; data takes double its size or the size
            // the call reported, whichever is larger.
            name_chars = name_chars * 2 + 64;
            data_bytes = std::max<DWORD>(data_bytes * 2, data_size);
        }
        return static_cast<Error>(status);
    }

    Error query_value(std::string_view name, RegValue& value) override
    {
        value = {};
        const std::wstring wname = wide(name);
        DWORD type = 0;
        DWORD size = 0;
        // A first call with no buffer learns the type and size; any failure there, such as a
        // missing value, is returned as is.
        LSTATUS status = RegQueryValueExW(m_key, wname.c_str(), nullptr, &type, nullptr, &size);
        for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
            std::vector<BYTE> data(size + 2);
            DWORD got = size;
            status = RegQueryValueExW(m_key, wname.c_str(), nullptr, &type, data.data(), &got);
            if (status == ERROR_SUCCESS) {
                value.name = std::string(name);
                value.type = type;
                value.data = to_port_data(type, data.data(), got);
                return err::Success;
            }
            if (status != ERROR_MORE_DATA || attempt > 8) {
                break;
            }
            // got now holds the size the value has grown to, used for the next buffer.
            size = got;
        }
        return static_cast<Error>(status);
    }

    Error set_value(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) override
    {
        // String types are converted to UTF-16LE first, so the byte count passed is that of the
        // converted data.
        const std::vector<std::uint8_t> bytes = to_api_data(type, data);
        return static_cast<Error>(
            RegSetValueExW(m_key, wide(name).c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size())));
    }

    Error delete_value(std::string_view name) override
    {
        return static_cast<Error>(RegDeleteValueW(m_key, wide(name).c_str()));
    }

    // Lengths are in the units RegQueryInfoKeyW reports; on failure info stays zeroed.
    Error query_info(RegKeyInfo& info) override
    {
        info = {};
        DWORD subkeys = 0, max_subkey = 0, values = 0, max_name = 0, max_value = 0;
        const LSTATUS status = RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, &subkeys, &max_subkey, nullptr,
                                                &values, &max_name, &max_value, nullptr, nullptr);
        if (status == ERROR_SUCCESS) {
            info.subkeys = subkeys;
            info.values = values;
            info.max_subkey_len = max_subkey;
            info.max_value_name_len = max_name;
            info.max_value_len = max_value;
        }
        return static_cast<Error>(status);
    }

private:
    // A key opened below keeps the view it was reached through unless the caller names one.
    REGSAM with_view(std::uint32_t sam) const { return (sam & kViewFlags) != 0 ? sam : (sam | m_view); }

    HKEY m_key;
    bool m_owned;
    // Only view bits, or 0 when none were asked for, as for the roots made by connect.
    REGSAM m_view;
};

HKEY predefined(RootKey root)
{
    // The numeric values of RootKey are those of the predefined handles.
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<std::int32_t>(root)));
}

// Compares unc after its first two characters with this computer's name, ignoring case; false when
// the name cannot be read.
bool is_local_name(const std::wstring& unc)
{
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(buffer, &size) != 0 && iequals(narrow(unc.substr(2)), narrow({buffer, size}));
}

} // namespace

Error Win32Registry::connect(std::string_view machine, RootKey root, std::unique_ptr<RegKey>& out)
{
    out.reset();
    const std::wstring name = unc_machine(machine);
    // The local computer uses the predefined handle directly, unowned so it is never closed, and
    // with no view.
    if (name.empty() || is_local_name(name)) {
        out = std::make_unique<Win32RegKey>(predefined(root), false, 0);
        return err::Success;
    }
    HKEY key = nullptr;
    const LSTATUS status = RegConnectRegistryW(name.c_str(), predefined(root), &key);
    if (status == ERROR_SUCCESS) {
        // A connected remote root is a real handle, so it is owned and closed with the key.
        out = std::make_unique<Win32RegKey>(key, true, 0);
    }
    return static_cast<Error>(status);
}

} // namespace tarvolo::platform::win32
