#include "engine/quarantine_names.h"

#include <array>

#include "platform/text.h"

namespace tarvolo::engine {

namespace {

constexpr std::string_view kHex = "0123456789ABCDEF";

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

bool forbidden_char(unsigned char c)
{
    if (c < 0x20 || c == 0x7F) {
        return true;
    }
    switch (c) {
    case '%':
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return false;
    }
}

// The length of the valid UTF-8 sequence starting at `at`; 0 when the byte starts none.
std::size_t utf8_sequence(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < min || code > 0x10FFFF || surrogate ? 0 : length;
}

// The part before the first "." with trailing blanks dropped: what Windows compares with the
// device names ("con .txt" is the console too).
std::string_view device_stem(std::string_view name)
{
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    return stem;
}

bool is_device_name(std::string_view name)
{
    static constexpr std::array<std::string_view, 6> kPlain{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    const std::string_view stem = device_stem(name);
    for (const std::string_view device : kPlain) {
        if (platform::iequals(stem, device)) {
            return true;
        }
    }
    if (stem.size() < 4) {
        return false;
    }
    const std::string_view head = stem.substr(0, 3);
    if (!platform::iequals(head, "COM") && !platform::iequals(head, "LPT")) {
        return false;
    }
    const std::string_view digit = stem.substr(3);
    // The superscript digits one, two and three count as well.
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3";
}

void append_escape(std::string& out, unsigned char c)
{
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

std::string quarantine_escape_name(std::string_view name)
{
    if (name.empty()) {
        return "%";
    }
    std::string out;
    out.reserve(name.size() + 8);
    const bool device = is_device_name(name);
    std::size_t i = 0;
    while (i < name.size()) {
        const auto c = static_cast<unsigned char>(name[i]);
        const std::size_t length = utf8_sequence(name, i);
        if (length == 0 || forbidden_char(c) || (i == 0 && device)) {
            append_escape(out, c);
            ++i;
            continue;
        }
        const bool last = i + length == name.size();
        if (last && (c == '.' || c == ' ')) {
            append_escape(out, c);
        } else {
            out.append(name.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::optional<std::string> quarantine_unescape_name(std::string_view stored)
{
    if (stored == "%") {
        return std::string();
    }
    std::string out;
    out.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] != '%') {
            out += stored[i];
            continue;
        }
        if (i + 2 >= stored.size()) {
            return std::nullopt;
        }
        const int high = hex_value(stored[i + 1]);
        const int low = hex_value(stored[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>((high << 4) | low);
        i += 2;
    }
    return out;
}

std::vector<std::string> quarantine_name_components(std::string_view name)
{
    std::string whole = quarantine_escape_name(name);
    if (whole.size() <= kMaxStoredComponent) {
        return {std::move(whole)};
    }
    // Pieces of the name itself, cut where the escaped piece would grow too long; a piece is
    // escaped on its own, so decoding each and joining them gives the name back.
    constexpr std::size_t kPiece = kMaxStoredComponent - 2;
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t end = start;
        std::string piece;
        while (end < name.size()) {
            std::string longer = quarantine_escape_name(name.substr(start, end + 1 - start));
            if (longer.size() > kPiece) {
                break;
            }
            piece = std::move(longer);
            ++end;
        }
        if (end == start) { // one byte escapes to at most "%43" and a device prefix: never here
            piece = quarantine_escape_name(name.substr(start, 1));
            ++end;
        }
        components.push_back(end < name.size() ? "%>" + piece : piece);
        start = end;
    }
    return components;
}

std::optional<std::vector<std::string>> quarantine_unescape_components(const std::vector<std::string>& stored)
{
    std::vector<std::string> names;
    std::string pending;
    bool continues = false;
    for (const std::string& component : stored) {
        const bool piece = component.starts_with("%>");
        const auto decoded = quarantine_unescape_name(piece ? std::string_view(component).substr(2) : component);
        if (!decoded) {
            return std::nullopt;
        }
        pending += *decoded;
        continues = piece;
        if (!piece) {
            names.push_back(std::move(pending));
            pending.clear();
        }
    }
    if (continues) {
        return std::nullopt;
    }
    return names;
}

bool is_plain_windows_name(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ') {
        return false;
    }
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        const std::size_t length = utf8_sequence(name, i);
        if (length == 0 || (forbidden_char(c) && c != '%')) {
            return false;
        }
        i += length;
    }
    return !is_device_name(name);
}

std::optional<std::vector<std::string>> share_relative_names(std::string_view share_path)
{
    if (share_path.size() < 2 || !is_separator(share_path[0]) || !is_separator(share_path[1])) {
        return std::nullopt;
    }
    std::vector<std::string_view> parts;
    std::size_t start = 2;
    while (start <= share_path.size()) {
        std::size_t end = start;
        while (end < share_path.size() && !is_separator(share_path[end])) {
            ++end;
        }
        parts.push_back(share_path.substr(start, end - start));
        start = end + 1;
    }
    // "\\computer\share" at least, both named.
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty() || parts[0] == "?" || parts[0] == ".") {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t i = 2; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (names.empty()) {
                return std::nullopt;
            }
            names.pop_back();
            continue;
        }
        while (!part.empty() && (part.back() == '.' || part.back() == ' ')) {
            part.remove_suffix(1);
        }
        if (part.empty()) {
            return std::nullopt;
        }
        names.emplace_back(part);
    }
    return names;
}

} // namespace tarvolo::engine
