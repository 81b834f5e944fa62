// The registration-file text of a hive: the reader (one pass, O(1) per path component) and the
// writer, whose forms read back to exactly the bytes they were written from.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/lab/hive.h"
#include "platform/text.h"

namespace tarvolo::platform::lab {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kEol = "\r\n";
// A hex line is broken after the comma that takes it past this column.
constexpr std::size_t kWrapColumn = 76;
constexpr std::string_view kContinuation = "\\\r\n  ";
// Windows nests keys at most this deep; a deeper section is a damaged file, not a tree.
constexpr std::size_t kMaxDepth = 512;

constexpr std::uint32_t kTypeSz = 1;
constexpr std::uint32_t kTypeBinary = 3;
constexpr std::uint32_t kTypeDword = 4;

constexpr std::string_view kBlanks = " \t";

std::string_view trim_left(std::string_view s)
{
    const auto first = s.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

std::string_view trim_right(std::string_view s)
{
    const auto last = s.find_last_not_of(kBlanks);
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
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

// Parses 1 to `max_digits` hex digits (the whole of `text`).
bool parse_hex_number(std::string_view text, std::size_t max_digits, std::uint32_t& out)
{
    if (text.empty() || text.size() > max_digits) {
        return false;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = hex_digit(c);
        if (digit < 0) {
            return false;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    out = value;
    return true;
}

// The file's text as UTF-8, whatever encoding its byte-order mark announces.
bool decode_text(std::string_view bytes, std::string& storage, std::string_view& text, std::string& error)
{
    const auto starts = [&](std::initializer_list<unsigned char> mark) {
        if (bytes.size() < mark.size()) {
            return false;
        }
        std::size_t i = 0;
        for (unsigned char b : mark) {
            if (static_cast<unsigned char>(bytes[i++]) != b) {
                return false;
            }
        }
        return true;
    };
    if (starts({0xEF, 0xBB, 0xBF})) {
        text = bytes.substr(3);
        return true;
    }
    const bool little = starts({0xFF, 0xFE});
    if (!little && !starts({0xFE, 0xFF})) {
        text = bytes;
        return true;
    }
    const std::string_view body = bytes.substr(2);
    if (body.size() % 2 != 0) {
        error = "UTF-16 text ends in the middle of a character";
        return false;
    }
    std::u16string wide;
    wide.reserve(body.size() / 2);
    for (std::size_t i = 0; i < body.size(); i += 2) {
        const auto a = static_cast<unsigned char>(body[i]);
        const auto b = static_cast<unsigned char>(body[i + 1]);
        wide.push_back(static_cast<char16_t>(little ? (a | (b << 8)) : ((a << 8) | b)));
    }
    storage = utf16_to_utf8(wide);
    text = storage;
    return true;
}

// UTF-16LE bytes of a text with its terminator; plain ASCII skips the general conversion.
std::vector<std::uint8_t> wide_bytes(std::string_view text)
{
    std::vector<std::uint8_t> out;
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        out.reserve(text.size() * 2 + 2);
        for (char c : text) {
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(0);
        }
    } else {
        out = utf8_to_utf16le(text);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

class Parser
{
public:
    Parser(std::string_view text, const std::string& file, Hive& out, HiveKey& root, std::vector<Diagnostic>& diags)
        : m_text(text), m_file(file), m_root_name(out.root_name()), m_root(root), m_diags(diags)
    {}

    bool run()
    {
        std::string_view line;
        if (!next_line(line) || trim_right(line) != kHeader) {
            return fail(1, "expected the header \"" + std::string(kHeader) + "\"");
        }
        while (next_line(line)) {
            const std::string_view content = trim_left(line);
            if (content.empty() || content.front() == ';') {
                continue;
            }
            if (content.front() == '[') {
                if (!parse_section(trim_right(content))) {
                    return false;
                }
            } else if (content.front() == '"' || content.front() == '@') {
                if (m_current == nullptr) {
                    return fail(m_line, "value outside any section");
                }
                if (!parse_value(content)) {
                    return false;
                }
            } else {
                return fail(m_line, "expected a section \"[...]\" or a value line");
            }
        }
        return true;
    }

private:
    bool next_line(std::string_view& line)
    {
        if (m_pos >= m_text.size()) {
            return false;
        }
        auto end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos) {
            end = m_text.size();
        }
        line = m_text.substr(m_pos, end - m_pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        m_pos = end + 1;
        ++m_line;
        return true;
    }

    bool fail(int line, std::string message)
    {
        m_diags.push_back({m_file, line, std::move(message)});
        return false;
    }

    // Length of the longest common start of two section paths that ends at a key boundary in both.
    static std::size_t shared_prefix(std::string_view a, std::string_view b)
    {
        const std::size_t limit = std::min(a.size(), b.size());
        std::size_t boundary = 0;
        std::size_t i = 0;
        for (; i < limit && a[i] == b[i]; ++i) {
            if (a[i] == '\\') {
                boundary = i;
            }
        }
        if (i == limit && (i == a.size() || a[i] == '\\') && (i == b.size() || b[i] == '\\')) {
            boundary = i;
        }
        return boundary;
    }

    bool parse_section(std::string_view content)
    {
        if (content.size() < 2 || content.back() != ']') {
            return fail(m_line, "unterminated section: missing ']'");
        }
        const std::string_view inner = content.substr(1, content.size() - 2);
        if (!inner.empty() && inner.front() == '-') {
            return fail(m_line, "key deletion \"[-...]\" is not allowed in a hive file");
        }
        const std::size_t root_size = m_root_name.size();
        if (!istarts_with(inner, m_root_name) || (inner.size() > root_size && inner[root_size] != '\\')) {
            return fail(m_line, "section [" + std::string(inner) + "] lies outside the hive root " + m_root_name);
        }
        // Sections come depth-first: start from the deepest key this one shares with the previous.
        HiveKey* key = &m_root;
        std::size_t depth = 0;
        std::size_t start = root_size;
        if (m_current != nullptr) {
            const std::size_t shared = shared_prefix(inner, m_current_path);
            if (shared > root_size) {
                key = m_current;
                depth = m_current_depth;
                for (std::size_t i = shared; i < m_current_path.size(); ++i) {
                    if (m_current_path[i] == '\\') {
                        key = key->parent();
                        --depth;
                    }
                }
                start = shared;
            }
        }
        while (start < inner.size()) {
            ++start; // past the "\"
            auto end = inner.find('\\', start);
            if (end == std::string_view::npos) {
                end = inner.size();
            }
            if (end == start) {
                return fail(m_line, "empty key name in section [" + std::string(inner) + "]");
            }
            if (++depth > kMaxDepth) {
                return fail(m_line, "section nests keys deeper than " + std::to_string(kMaxDepth) + " levels");
            }
            key = &key->ensure_child(inner.substr(start, end - start));
            start = end;
        }
        m_current_path = inner;
        m_current_depth = depth;
        m_current = key;
        return true;
    }

    // `pos` is at the opening quote; on success it is past the closing one.
    bool parse_quoted(std::string_view content, std::size_t& pos, std::string& out, const char* what)
    {
        ++pos;
        while (pos < content.size()) {
            const auto special = content.find_first_of("\\\"", pos);
            if (special == std::string_view::npos) {
                break;
            }
            out.append(content.substr(pos, special - pos));
            if (content[special] == '"') {
                pos = special + 1;
                return true;
            }
            if (special + 1 >= content.size()) {
                break;
            }
            const char escaped = content[special + 1];
            if (escaped != '\\' && escaped != '"') {
                return fail(m_line, std::string("unknown escape \"\\") + escaped + "\" in " + what);
            }
            out.push_back(escaped);
            pos = special + 2;
        }
        return fail(m_line, std::string("unterminated ") + what + ": missing closing '\"'");
    }

    bool parse_value(std::string_view content)
    {
        std::size_t pos = 0;
        std::string name;
        if (content.front() == '@') {
            pos = 1;
        } else if (!parse_quoted(content, pos, name, "value name")) {
            return false;
        }
        std::string_view rest = trim_left(content.substr(pos));
        if (rest.empty() || rest.front() != '=') {
            return fail(m_line, "expected '=' after the value name");
        }
        rest = trim_left(rest.substr(1));

        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        if (!rest.empty() && rest.front() == '"') {
            std::size_t at = 0;
            std::string text;
            if (!parse_quoted(rest, at, text, "string data")) {
                return false;
            }
            if (!trim_left(rest.substr(at)).empty()) {
                return fail(m_line, "unexpected text after the string data");
            }
            type = kTypeSz;
            data = wide_bytes(text);
        } else if (trim_right(rest) == "-") {
            return fail(m_line, "value deletion \"=-\" is not allowed in a hive file");
        } else if (istarts_with(rest, "dword:")) {
            std::uint32_t number = 0;
            if (!parse_hex_number(trim_right(rest.substr(6)), 8, number)) {
                return fail(m_line, "bad dword data: expected up to 8 hex digits");
            }
            type = kTypeDword;
            data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                    static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
        } else if (istarts_with(rest, "hex")) {
            rest.remove_prefix(3);
            type = kTypeBinary;
            if (!rest.empty() && rest.front() == '(') {
                const auto close = rest.find(')');
                if (close == std::string_view::npos || !parse_hex_number(rest.substr(1, close - 1), 8, type)) {
                    return fail(m_line, "bad value type in \"hex(...)\"");
                }
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest.front() != ':') {
                return fail(m_line, "expected ':' after \"hex\"");
            }
            if (!parse_hex_bytes(rest.substr(1), data)) {
                return false;
            }
        } else {
            return fail(m_line, "unknown value data: expected \"...\", dword: or hex");
        }
        m_current->set_value(name, type, std::move(data));
        return true;
    }

    // Comma-separated bytes, continued on the next line after a trailing "\".
    bool parse_hex_bytes(std::string_view segment, std::vector<std::uint8_t>& out)
    {
        while (true) {
            std::string_view bytes = trim_right(segment);
            const bool continues = !bytes.empty() && bytes.back() == '\\';
            if (continues) {
                bytes.remove_suffix(1);
            }
            std::size_t start = 0;
            while (start < bytes.size()) {
                auto comma = bytes.find(',', start);
                const bool last = comma == std::string_view::npos;
                if (last) {
                    comma = bytes.size();
                }
                const std::string_view token = trim_right(trim_left(bytes.substr(start, comma - start)));
                std::uint32_t byte = 0;
                if (!parse_hex_number(token, 2, byte)) {
                    if (token.empty() && last) {
                        break; // a trailing comma
                    }
                    return fail(m_line, "bad hex byte \"" + std::string(token) + "\"");
                }
                out.push_back(static_cast<std::uint8_t>(byte));
                start = comma + 1;
            }
            if (!continues) {
                return true;
            }
            const int continued_from = m_line;
            if (!next_line(segment)) {
                return fail(continued_from, "hex data continues with '\\' but the file ends");
            }
            segment = trim_left(segment);
            if (segment.empty() || segment.front() == '[' || segment.front() == '"' || segment.front() == '@' ||
                segment.front() == ';') {
                return fail(m_line, "hex data continued with '\\' is missing its next line");
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 0;
    const std::string& m_file;
    const std::string& m_root_name;
    HiveKey& m_root;
    HiveKey* m_current = nullptr;
    std::string_view m_current_path; // of m_current, as its section spelled it
    std::size_t m_current_depth = 0;
    std::vector<Diagnostic>& m_diags;
};

void append_escaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
}

void append_hex_byte(std::string& out, std::uint8_t byte)
{
    constexpr std::string_view kDigits = "0123456789abcdef";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
}

void append_hex_number(std::string& out, std::uint32_t value, std::size_t min_digits)
{
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::array<char, 8> digits{};
    std::size_t count = 0;
    do {
        digits[count++] = kDigits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    while (count < min_digits) {
        digits[count++] = '0';
    }
    while (count > 0) {
        out.push_back(digits[--count]);
    }
}

// The text of REG_SZ data when the quoted form reads back to exactly these bytes: one UTF-16
// string with a single terminator, no embedded NUL or line break, and no unpaired surrogate.
bool quoted_form(const std::vector<std::uint8_t>& data, std::string& text)
{
    if (data.size() < 2 || data.size() % 2 != 0 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0) {
        return false;
    }
    const std::size_t body = data.size() - 2;
    for (std::size_t i = 0; i < body; i += 2) {
        if (data[i + 1] == 0 && (data[i] == 0 || data[i] == '\r' || data[i] == '\n')) {
            return false;
        }
    }
    text = utf16le_to_utf8(data.data(), body);
    const auto back = utf8_to_utf16le(text);
    return back.size() == body && std::equal(back.begin(), back.end(), data.begin());
}

void write_value(std::string& out, const HiveValue& value)
{
    const std::size_t line_start = out.size();
    if (value.name.empty()) {
        out.push_back('@');
    } else {
        out.push_back('"');
        append_escaped(out, value.name);
        out.push_back('"');
    }
    out.push_back('=');
    std::string text;
    if (value.type == kTypeSz && quoted_form(value.data, text)) {
        out.push_back('"');
        append_escaped(out, text);
        out.push_back('"');
    } else if (value.type == kTypeDword && value.data.size() == 4) {
        out += "dword:";
        const std::uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                     (static_cast<std::uint32_t>(value.data[3]) << 24);
        append_hex_number(out, number, 8);
    } else {
        out += "hex";
        if (value.type != kTypeBinary) {
            out.push_back('(');
            append_hex_number(out, value.type, 1);
            out.push_back(')');
        }
        out.push_back(':');
        std::size_t column = out.size() - line_start;
        for (std::size_t i = 0; i < value.data.size(); ++i) {
            append_hex_byte(out, value.data[i]);
            if (i + 1 == value.data.size()) {
                break;
            }
            out.push_back(',');
            column += 3;
            if (column > kWrapColumn) {
                out += kContinuation;
                column = 2;
            }
        }
    }
    out += kEol;
}

void write_key(std::string& out, const HiveKey& key, std::string& path)
{
    out.push_back('[');
    out += path;
    out.push_back(']');
    out += kEol;
    for (std::size_t i = 0; i < key.value_count(); ++i) {
        write_value(out, key.value_at(i));
    }
    out += kEol;
    for (std::size_t i = 0; i < key.child_count(); ++i) {
        const std::size_t length = path.size();
        path.push_back('\\');
        path += key.child_at(i).name();
        write_key(out, key.child_at(i), path);
        path.resize(length);
    }
}

} // namespace

bool Hive::parse(std::string_view bytes, const std::string& file_name, Hive& out, std::vector<Diagnostic>& diags)
{
    out.m_root = std::make_unique<HiveKey>(out.m_root_name);
    std::string storage;
    std::string_view text;
    std::string error;
    if (!decode_text(bytes, storage, text, error)) {
        diags.push_back({file_name, 0, error});
        return false;
    }
    if (const auto bad = first_invalid_utf8(text); bad != std::string_view::npos) {
        const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad), '\n');
        diags.push_back({file_name, static_cast<int>(line), "text is not valid UTF-8"});
        return false;
    }
    Parser parser(text, file_name, out, *out.m_root, diags);
    return parser.run();
}

std::string Hive::to_text() const
{
    std::string out;
    out += kHeader;
    out += kEol;
    out += kEol;
    std::string path = m_root_name;
    write_key(out, *m_root, path);
    return out;
}

} // namespace tarvolo::platform::lab
