// Line formats of registration files, as Windows' own editor writes its version 5 files: names
// and strings with "\" and """ escaped, every value in the form that reads back to exactly its
// bytes (string types that a quoted text would change, and expandable and multi-strings, as
// UTF-16LE "hex(n):" data), type numbers in hexadecimal.

#include "orv/regfile_builder.h"
#include "orv/registry_names.h"
#include "platform/regfile_syntax.h"

namespace tarvolo::orv {

bool TAbstractRegFileBuilder::IsWritableValueName(std::string_view name)
{
    return platform::regfile::writable_name(name);
}

std::optional<std::vector<std::string>> TAbstractRegFileBuilder::FormatValue(const platform::RegValue& value)
{
    if (!IsWritableValueName(value.name)) {
        return std::nullopt;
    }
    std::string text;
    platform::regfile::append_value(text, value.name, value.type,
                                    platform::regfile::windows_bytes(value.type, value.data));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void TAbstractRegFileBuilder::WriteHeader()
{
    WriteLine(kHeader);
}

void TAbstractRegFileBuilder::WriteKeyLine(platform::RootKey root, std::string_view key_path)
{
    while (key_path.starts_with('\\')) {
        key_path.remove_prefix(1);
    }
    WriteLine("");
    WriteLine(key_path.empty() ? "[" + OrvGetRootKeyName(root) + "]"
                               : "[" + OrvGetRootKeyName(root) + "\\" + std::string(key_path) + "]");
}

void TAbstractRegFileBuilder::WriteErrorLine(std::string_view message)
{
    // One comment line, whatever the message holds.
    std::string flat;
    for (const char c : message) {
        flat.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
    WriteLine("");
    WriteLine(":: ERROR: " + flat);
}

bool TAbstractRegFileBuilder::WriteValueLines(const platform::RegValue& value)
{
    const auto lines = FormatValue(value);
    if (!lines) {
        return false;
    }
    for (const auto& line : *lines) {
        WriteLine(line);
    }
    return true;
}

} // namespace tarvolo::orv
