#pragma once
// Registration files shaped like a real machine's export from Windows' editor, of any size: a
// HKEY_LOCAL_MACHINE tree of vendors, products, services and COM classes, every key written,
// values of every type real registries hold (paths with "\", names with "\" and quotes, default
// values, expandable and multi-strings as UTF-16LE hex(2)/hex(7), REG_QWORD as hex(b), odd types
// such as hex(ffff0011), wrapped binary data, text beyond ASCII). The same seed gives the same file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolo::test {

// Every key of the file lies below this one.
inline constexpr std::string_view kExportRoot = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Exported";

// The file's text as UTF-8 (header, keys, a closing empty line; CR LF line ends). About 210
// bytes of text per key.
std::string make_regedit_export(std::size_t keys, std::uint32_t seed = 1);
// What Windows' editor writes: UTF-16LE after a byte-order mark.
std::string as_utf16_file(const std::string& text);

} // namespace tarvolo::test
