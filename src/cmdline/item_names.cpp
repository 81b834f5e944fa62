/*
 * Turns typed item names into their stored form and checks them. stored_name trims, replaces
 * blanks and upper-cases; name_problem says why a stored name is unusable; item_name_from_argument
 * strips every "/" from a command-line word before storing it.
 */
#include "cmdline/item_names.h"

#include "orv/log.h"
#include "platform/text.h"

namespace tarvolo::cmdline {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_name_character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// One character (or UTF-8 sequence) as a message shows it.
std::string shown(std::string_view text, std::size_t at)
{
    // Control bytes are shown in hex, e.g. a tab as "the control character 0x09"; any other byte
    // is quoted together with the continuation bytes after it, so a multi-byte character appears
    // whole.
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        return std::string("the control character 0x") + kHex[byte >> 4] + kHex[byte & 0x0F];
    }
    std::size_t length = 1;
    while (byte >= 0x80 && at + length < text.size() &&
           (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
        ++length;
    }
    return "\"" + std::string(text.substr(at, length)) + "\"";
}

} // namespace

std::string stored_name(std::string_view typed)
{
    std::size_t first = 0;
    std::size_t last = typed.size();
    // Only spaces and tabs count as blanks, and each inner one becomes its own "-": "  my  queue "
    // becomes "MY--QUEUE".
    while (first < last && is_blank(typed[first])) {
        ++first;
    }
    while (last > first && is_blank(typed[last - 1])) {
        --last;
    }
    std::string name(typed.substr(first, last - first));
    for (char& c : name) {
        if (is_blank(c)) {
            c = '-';
        }
    }
    return platform::to_upper(name);
}

std::optional<std::string> name_problem(std::string_view stored)
{
    if (stored.empty()) {
        return std::string("the name is empty");
    }
    // Characters are checked before the length, so an overlong name that also holds a bad
    // character reports the character.
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (!is_name_character(stored[i])) {
            return "a name may hold only the letters A-Z, the digits 0-9, \"_\" and \"-\", not " + shown(stored, i);
        }
    }
    if (stored.size() > kMaxNameLength) {
        return "a name may be at most " + std::to_string(kMaxNameLength) + " characters long";
    }
    // "/FORCELOG" on a command line is the log switch, never an item.
    if (orv::OrvIsForceLogArgument("/" + std::string(stored))) {
        return "\"" + std::string(stored) + "\" is the command line's log switch";
    }
    return std::nullopt;
}

std::string item_name_from_argument(std::string_view argument)
{
    std::string name;
    // Every "/" is removed, not only a leading one: "/scan/" gives "SCAN".
    for (const char c : argument) {
        if (c != '/') {
            name.push_back(c);
        }
    }
    return stored_name(name);
}

} // namespace tarvolo::cmdline
