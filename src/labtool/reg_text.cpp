#include "labtool/reg_text.h"

#include <charconv>
#include <cstdio>

#include "platform/text.h"

namespace tarvolo::labtool {

namespace {

struct RootName
{
    const char* short_name;
    const char* long_name;
    platform::RootKey root;
    bool current_user;
};

constexpr RootName kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", platform::RootKey::LocalMachine, false},
    {"HKU", "HKEY_USERS", platform::RootKey::Users, false},
    {"HKCR", "HKEY_CLASSES_ROOT", platform::RootKey::ClassesRoot, false},
    {"HKCU", "HKEY_CURRENT_USER", platform::RootKey::Users, true},
};

struct TypeName
{
    const char* name;
    std::uint32_t type;
};

constexpr TypeName kTypes[] = {
    {"REG_SZ", platform::reg::Sz},
    {"REG_EXPAND_SZ", platform::reg::ExpandSz},
    {"REG_MULTI_SZ", platform::reg::MultiSz},
    {"REG_DWORD", platform::reg::Dword},
    {"REG_QWORD", platform::reg::Qword},
    {"REG_BINARY", platform::reg::Binary},
    {"REG_NONE", platform::reg::None},
};

bool parse_unsigned(std::string_view text, std::uint64_t max, std::uint64_t& out)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
    return ec == std::errc{} && ptr == end && out <= max;
}

std::string hex_bytes(const std::vector<std::uint8_t>& data)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const auto b : data) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

Status parse_reg_key(std::string_view text, RegKeyName& out)
{
    RegKeyName key;
    std::string_view rest = text;
    if (rest.substr(0, 2) == "\\\\") {
        rest.remove_prefix(2);
        const auto cut = rest.find('\\');
        if (cut == 0 || cut == std::string_view::npos) {
            return Status::failure("\"" + std::string(text) + "\" is not a key: \\\\HOST must be followed by a root");
        }
        key.host = std::string(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    const auto cut = rest.find('\\');
    const std::string_view root = rest.substr(0, cut);
    const RootName* found = nullptr;
    for (const auto& r : kRoots) {
        if (platform::iequals(root, r.short_name) || platform::iequals(root, r.long_name)) {
            found = &r;
        }
    }
    if (found == nullptr) {
        return Status::failure("\"" + std::string(text) +
                               "\" is not a key: it must start with HKLM, HKU, HKCR or HKCU (or their long names)");
    }
    key.root = found->root;
    key.current_user = found->current_user;
    std::string subkey = cut == std::string_view::npos ? std::string{} : std::string(rest.substr(cut + 1));
    while (!subkey.empty() && subkey.back() == '\\') {
        subkey.pop_back();
    }
    if (subkey.find("\\\\") != std::string::npos || (!subkey.empty() && subkey.front() == '\\')) {
        return Status::failure("\"" + std::string(text) + "\" is not a key: it has an empty part");
    }
    key.subkey = std::move(subkey);
    out = std::move(key);
    return {};
}

std::string reg_key_display(const RegKeyName& key)
{
    std::string root = "HKEY_LOCAL_MACHINE";
    for (const auto& r : kRoots) {
        if (r.root == key.root && r.current_user == key.current_user) {
            root = r.long_name;
        }
    }
    return key.subkey.empty() ? root : root + "\\" + key.subkey;
}

Status parse_reg_type(std::string_view text, std::uint32_t& type)
{
    for (const auto& t : kTypes) {
        if (platform::iequals(text, t.name)) {
            type = t.type;
            return {};
        }
    }
    return Status::failure("unknown value type \"" + std::string(text) +
                           "\" (use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY or "
                           "REG_NONE)");
}

std::string reg_type_name(std::uint32_t type)
{
    for (const auto& t : kTypes) {
        if (t.type == type) {
            return t.name;
        }
    }
    if (type == platform::reg::DwordBigEndian) {
        return "REG_DWORD_BIG_ENDIAN";
    }
    if (type == platform::reg::Link) {
        return "REG_LINK";
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", type);
    return std::string("REG_0x") + hex;
}

Status parse_reg_data(std::uint32_t type, std::string_view text, std::vector<std::uint8_t>& out)
{
    switch (type) {
    case platform::reg::Sz:
    case platform::reg::ExpandSz:
        out = platform::reg_sz(text);
        return {};
    case platform::reg::MultiSz: {
        std::vector<std::string> parts;
        std::string current;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '0') {
                parts.push_back(std::move(current));
                current.clear();
                ++i;
            } else {
                current.push_back(text[i]);
            }
        }
        if (!current.empty() || parts.empty()) {
            parts.push_back(std::move(current));
        }
        if (parts.size() == 1 && parts.front().empty()) {
            parts.clear();
        }
        out = platform::reg_multi_sz(parts);
        return {};
    }
    case platform::reg::Dword: {
        std::uint64_t value = 0;
        if (!parse_unsigned(text, 0xFFFFFFFFu, value)) {
            return Status::failure("\"" + std::string(text) +
                                   "\" is not REG_DWORD data (a number 0 to 4294967295, or 0x followed by hex digits)");
        }
        out = platform::reg_dword(static_cast<std::uint32_t>(value));
        return {};
    }
    case platform::reg::Qword: {
        std::uint64_t value = 0;
        if (!parse_unsigned(text, UINT64_MAX, value)) {
            return Status::failure("\"" + std::string(text) +
                                   "\" is not REG_QWORD data (a number, or 0x followed by hex digits)");
        }
        out = platform::reg_qword(value);
        return {};
    }
    case platform::reg::Binary:
    case platform::reg::None: {
        if (text.size() % 2 != 0) {
            return Status::failure("\"" + std::string(text) + "\" is not binary data: it needs pairs of hex digits");
        }
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < text.size(); i += 2) {
            const int hi = hex_digit(text[i]);
            const int lo = hex_digit(text[i + 1]);
            if (hi < 0 || lo < 0) {
                return Status::failure("\"" + std::string(text) + "\" is not binary data: only hex digits may appear");
            }
            bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        out = std::move(bytes);
        return {};
    }
    default:
        return Status::failure("values of type " + reg_type_name(type) + " cannot be written");
    }
}

std::string reg_data_text(const platform::RegValue& value)
{
    char buffer[32];
    switch (value.type) {
    case platform::reg::Sz:
    case platform::reg::ExpandSz:
        return platform::reg_text(value);
    case platform::reg::MultiSz: {
        std::string out;
        const auto texts = platform::reg_multi_texts(value);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            out += (i == 0 ? "" : "\\0") + texts[i];
        }
        return out;
    }
    case platform::reg::Dword:
        if (value.data.size() == 4) {
            std::snprintf(buffer, sizeof buffer, "0x%x", platform::reg_dword_value(value));
            return buffer;
        }
        break;
    case platform::reg::Qword:
        if (value.data.size() == 8) {
            std::uint64_t v = 0;
            for (int i = 7; i >= 0; --i) {
                v = (v << 8) | value.data[static_cast<std::size_t>(i)];
            }
            std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(v));
            return buffer;
        }
        break;
    default:
        break;
    }
    return hex_bytes(value.data);
}

} // namespace tarvolo::labtool
