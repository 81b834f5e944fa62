/*
 * Reads and writes Windows registry file text. decode turns file bytes into UTF-8 by their
 * byte-order mark. StatementReader joins backslash-continued lines into statements and records
 * break offsets, so a fault offset maps back to its line. parse_section and parse_value split a
 * statement into its parts, with Strictness deciding whether loose quoting is refused. On writing,
 * append_value picks the quoted, dword: or hex form, encode_utf16le_with_mark builds file bytes,
 * and windows_bytes and port_bytes convert string-typed data between UTF-16LE and UTF-8.
 */
#include "platform/regfile_syntax.h"

#include <algorithm>
#include <array>

#include "platform/text.h"

namespace tarvolo::platform::regfile {

namespace {

// kBlanks is blanks inside a line, and kSpace all whitespace. kDigits gives the lowercase digits
// written out. The type numbers are the Windows REG_SZ, REG_BINARY and REG_DWORD.
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kSpace = " \t\r\n\f\v";
constexpr std::string_view kDigits = "0123456789abcdef";
constexpr std::uint32_t kTypeSz = 1;
constexpr std::uint32_t kTypeBinary = 3;
constexpr std::uint32_t kTypeDword = 4;

// Returns an empty view when `s` holds only `chars`.
std::string_view trim_view(std::string_view s, std::string_view chars = kSpace)
{
    const auto first = s.find_first_not_of(chars);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(chars);
    return s.substr(first, last - first + 1);
}

// Returns text.size() when only blanks remain, which callers test for end of statement.
std::size_t skip_blanks(std::string_view text, std::size_t pos)
{
    const auto next = text.find_first_not_of(kBlanks, pos);
    return next == std::string_view::npos ? text.size() : next;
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

// 1 to `max_digits` hexadecimal digits, the whole of `text`.
bool parse_hex_number(std::string_view text, std::size_t max_digits, std::uint32_t& out)
{
    // At most 8 digits fit 32 bits, so the shifts cannot overflow; "1f" gives 0x1f, while "" and
    // "1g" fail.
    if (text.empty() || text.size() > max_digits) {
        return false;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        const int digit = hex_digit(c);
        if (digit < 0) {
            return false;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    out = value;
    return true;
}

// Bytes of one or two hexadecimal digits separated by commas, blanks allowed around them.
// Anything else (a stray character, a run of more digits, a comma with nothing after it) is
// refused rather than guessed at.
std::optional<Fault> parse_bytes(std::string_view text, std::vector<std::uint8_t>& out)
{
    // Blank or empty text gives no bytes and no fault, so "hex:" alone is valid.
    out.clear();
    std::size_t pos = skip_blanks(text, 0);
    if (pos == text.size()) {
        return std::nullopt;
    }
    // Each byte takes about three characters, as in "0a,".
    out.reserve(text.size() / 3 + 1);
    for (;;) {
        std::size_t end = pos;
        while (end < text.size() && hex_digit(text[end]) >= 0) {
            ++end;
        }
        std::uint32_t byte = 0;
        // A run of zero or of three or more digits fails. Example: "0a,,ff" fails at the second
        // comma and "abc" fails as a whole, while "0a, ff" gives 0x0a, 0xff. The fault offset is
        // within `text`; the caller adds its base.
        if (!parse_hex_number(text.substr(pos, end - pos), 2, byte)) {
            const auto stop = std::min(text.find(',', pos), text.size());
            return Fault{"bad hex byte \"" + std::string(trim_view(text.substr(pos, stop - pos))) + "\"", pos};
        }
        out.push_back(static_cast<std::uint8_t>(byte));
        pos = skip_blanks(text, end);
        if (pos == text.size()) {
            return std::nullopt;
        }
        if (text[pos] != ',') {
            const auto stop = std::min(text.find(',', pos), text.size());
            return Fault{"bad hex byte \"" + std::string(trim_view(text.substr(pos, stop - pos))) + "\"", pos};
        }
        pos = skip_blanks(text, pos + 1);
    }
}

// A quoted string starting at text[0]: its unescaped content; `end` is past the closing quote.
std::optional<std::string> parse_string(std::string_view text, Strictness strictness, std::string& out)
{
    out.clear();
    // Lenient mode takes the whole trimmed data and only needs a final quote, so an unescaped
    // inner quote is kept. Example: "a\"b" gives a"b.
    if (strictness == Strictness::Lenient) {
        // Everything between the first and the last character, "\" taking the next one as it is.
        const std::string_view data = trim_view(text, kBlanks);
        if (data.size() < 2 || data.back() != '"') {
            return std::string("unterminated string data: missing closing '\"'");
        }
        const std::string_view inner = data.substr(1, data.size() - 2);
        out.reserve(inner.size());
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] == '\\' && ++i == inner.size()) {
                return std::string("unterminated string data: its last quote is escaped");
            }
            out.push_back(inner[i]);
        }
        return std::nullopt;
    }
    std::size_t pos = 1;
    while (pos < text.size()) {
        const auto special = text.find_first_of("\\\"", pos);
        if (special == std::string_view::npos) {
            break;
        }
        out.append(text.substr(pos, special - pos));
        if (text[special] == '"') {
            if (!trim_view(text.substr(special + 1)).empty()) {
                return std::string("unexpected text after the string data");
            }
            return std::nullopt;
        }
        // A backslash as the last character leaves the string unterminated.
        if (special + 1 >= text.size()) {
            break;
        }
        const char escaped = text[special + 1];
        if (escaped != '\\' && escaped != '"') {
            return std::string("unknown escape \"\\") + escaped + "\" in string data";
        }
        out.push_back(escaped);
        pos = special + 2;
    }
    return std::string("unterminated string data: missing closing '\"'");
}

// The name of a value line starting with a quote: up to the first unescaped quote that is
// followed by "=". `pos` ends past that quote.
std::optional<std::string> parse_name(std::string_view text, Strictness strictness, std::string& name, std::size_t& pos)
{
    name.clear();
    // In lenient mode a quote not followed by "=" is kept in the name. Example: "a"b"=1 gives the
    // name a"b, because the first inner quote is followed by b.
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (strictness == Strictness::Strict && next != '\\' && next != '"') {
                return std::string("unknown escape \"\\") + next + "\" in the value name";
            }
            name.push_back(next);
            ++i;
            continue;
        }
        if (c == '"') {
            const auto after = skip_blanks(text, i + 1);
            if (after < text.size() && text[after] == '=') {
                pos = i + 1;
                return std::nullopt;
            }
            if (strictness == Strictness::Strict) {
                return std::string("expected '=' after the value name");
            }
        }
        name.push_back(c);
    }
    return std::string("unterminated value name: no closing '\"' followed by '='");
}

bool is_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Digits are collected low first, then written in reverse after zero padding; 8 slots hold any
// 32-bit value. Example: 0x1a with min_digits 8 gives 0000001a.
void append_hex_number(std::string& out, std::uint32_t value, std::size_t min_digits)
{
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
// string with a single terminator, no zero or line break inside, and no unpaired surrogate.
bool quoted_form(std::span<const std::uint8_t> data, std::string& text)
{
    // The data must be whole UTF-16 units ending in one zero unit; 41 00 00 00 gives "A", while 41
    // 00 without the terminator is refused and written as hex(1).
    if (data.size() < 2 || data.size() % 2 != 0 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0) {
        return false;
    }
    const std::size_t body = data.size() - 2;
    bool ascii = true;
    for (std::size_t i = 0; i < body; i += 2) {
        if (data[i + 1] == 0 && (data[i] == 0 || data[i] == '\r' || data[i] == '\n')) {
            return false;
        }
        ascii = ascii && data[i + 1] == 0 && data[i] < 0x80;
    }
    if (ascii) {
        text.clear();
        text.reserve(body / 2);
        for (std::size_t i = 0; i < body; i += 2) {
            text.push_back(static_cast<char>(data[i]));
        }
        return true;
    }
    // Non-ASCII text is accepted only if converting it back gives exactly the same bytes, which
    // refuses unpaired surrogates.
    text = utf16le_to_utf8(data.data(), body);
    const auto back = utf8_to_utf16le(text);
    return back.size() == body && std::equal(back.begin(), back.end(), data.begin());
}

} // namespace

bool decode(std::string_view bytes, std::string& storage, std::string_view& text, std::string& error)
{
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // A UTF-8 mark is dropped and `text` views `bytes` itself, so `bytes` must outlive it.
    if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        text = bytes.substr(3);
        return true;
    }
    const bool little = bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE;
    const bool big = bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF;
    // Without a mark the bytes are taken as UTF-8 as they are.
    if (!little && !big) {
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
    // UTF-16 text is converted into `storage`, which `text` then views, so the caller must keep
    // `storage` alive.
    storage = utf16_to_utf8(wide);
    text = storage;
    return true;
}

std::vector<std::uint8_t> encode_utf16le_with_mark(std::string_view text)
{
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2 + 2);
    out.push_back(0xFF);
    out.push_back(0xFE);
    // ASCII widens byte by byte: "A\r\n" gives FF FE 41 00 0D 00 0A 00.
    if (is_ascii(text)) {
        for (const char c : text) {
            out.push_back(static_cast<std::uint8_t>(c));
            out.push_back(0);
        }
        return out;
    }
    const auto wide = utf8_to_utf16le(text);
    out.insert(out.end(), wide.begin(), wide.end());
    return out;
}

bool StatementReader::next_line(std::string_view& line, bool& terminated)
{
    if (m_pos >= m_text.size()) {
        return false;
    }
    // A CR LF pair, a lone CR and a lone LF each end one line. Example: "a\r\nb" gives "a" marked
    // terminated, then "b" marked not terminated.
    const auto end = m_text.find_first_of("\r\n", m_pos);
    ++m_line;
    if (end == std::string_view::npos) {
        line = m_text.substr(m_pos);
        terminated = false;
        m_pos = m_text.size();
        return true;
    }
    line = m_text.substr(m_pos, end - m_pos);
    terminated = true;
    m_pos = end + ((m_text[end] == '\r' && end + 1 < m_text.size() && m_text[end + 1] == '\n') ? 2 : 1);
    return true;
}

bool StatementReader::next(Statement& out)
{
    std::string_view line;
    bool terminated = true;
    if (!next_line(line, terminated)) {
        return false;
    }
    out = Statement{};
    out.line = m_line;
    out.complete = terminated;
    m_first_line = m_line;
    m_breaks.clear();
    std::string_view text = trim_view(line);
    // A comment line ending in a backslash is not continued.
    if (!text.ends_with('\\') || text.starts_with(';')) {
        out.text = text;
        return true;
    }
    m_joined.assign(text.substr(0, text.size() - 1));
    for (;;) {
        if (!next_line(line, terminated)) {
            out.truncated = true;
            break;
        }
        out.complete = terminated;
        text = trim_view(line);
        // The first continued line that looks like a new statement (empty, a section, a value or a
        // comment) is recorded in dangling_line but is still joined.
        if (out.dangling_line == 0 && (text.empty() || text.front() == '[' || text.front() == '"' ||
                                       text.front() == '@' || text.front() == ';')) {
            out.dangling_line = m_line;
        }
        // The next line is appended as it stands, its leading blanks aside.
        m_breaks.push_back(m_joined.size());
        if (!text.ends_with('\\')) {
            m_joined.append(text);
            break;
        }
        m_joined.append(text.substr(0, text.size() - 1));
    }
    out.text = m_joined;
    return true;
}

int StatementReader::line_of(std::size_t offset) const
{
    const auto later = std::upper_bound(m_breaks.begin(), m_breaks.end(), offset);
    return m_first_line + static_cast<int>(later - m_breaks.begin());
}

// The output views point into `statement`. Example: [-HKEY_CURRENT_USER\a\b] gives remove, root
// HKEY_CURRENT_USER and path a\b; a root with no backslash sets root_only.
std::optional<std::string> parse_section(std::string_view statement, SectionLine& out)
{
    out = SectionLine{};
    if (statement.size() < 2 || statement.front() != '[' || statement.back() != ']') {
        return std::string("unterminated section: missing ']'");
    }
    std::string_view inner = statement.substr(1, statement.size() - 2);
    if (inner.starts_with('-')) {
        out.remove = true;
        inner.remove_prefix(1);
    }
    const auto slash = inner.find('\\');
    out.root = inner.substr(0, slash);
    out.root_only = slash == std::string_view::npos;
    out.path = out.root_only ? std::string_view() : inner.substr(slash + 1);
    if (out.root.empty()) {
        return std::string("section [") + std::string(inner) + "] names no root";
    }
    // An empty path component is refused, as in a trailing, leading or doubled backslash.
    if (!out.root_only && (out.path.empty() || out.path.ends_with('\\') || out.path.starts_with('\\') ||
                           out.path.find("\\\\") != std::string_view::npos)) {
        return "empty key name in section [" + std::string(inner) + "]";
    }
    return std::nullopt;
}

std::optional<Fault> parse_value(std::string_view statement, Strictness strictness, ValueLine& out)
{
    out.name.clear();
    out.text.clear();
    out.bytes.clear();
    std::size_t pos = 0;
    // "@" names the default value, whose name stays empty.
    if (statement.starts_with('@')) {
        pos = 1;
    } else if (statement.starts_with('"')) {
        if (auto fault = parse_name(statement, strictness, out.name, pos)) {
            return Fault{std::move(*fault), 0};
        }
    } else {
        return Fault{"expected a value line", 0};
    }
    pos = skip_blanks(statement, pos);
    if (pos == statement.size() || statement[pos] != '=') {
        return Fault{"expected '=' after the value name", pos};
    }
    std::string_view data = trim_view(statement.substr(pos + 1), kBlanks);
    // Fault offsets count from the start of the statement; `base` is where the data begins.
    const std::size_t base = data.data() - statement.data();
    if (data.starts_with('"')) {
        out.kind = ValueLine::Kind::String;
        if (auto fault = parse_string(data, strictness, out.text)) {
            return Fault{std::move(*fault), base};
        }
        return std::nullopt;
    }
    if (data == "-") {
        out.kind = ValueLine::Kind::Delete;
        return std::nullopt;
    }
    // The type word ends at a blank, "(" or ":" and is matched without regard to case.
    const auto word_end = std::min(data.find_first_of(" \t(:"), data.size());
    const std::string_view word = data.substr(0, word_end);
    data.remove_prefix(word_end);
    if (iequals(word, "dword")) {
        out.kind = ValueLine::Kind::Dword;
        if (!data.starts_with(':') || !parse_hex_number(trim_view(data.substr(1)), 8, out.number)) {
            return Fault{"bad dword data: expected up to 8 hex digits", base};
        }
        return std::nullopt;
    }
    if (iequals(word, "hex")) {
        out.kind = ValueLine::Kind::Hex;
        out.type = kTypeBinary;
        // "hex:" keeps type 3, and "hex(7):" sets type 7.
        if (data.starts_with('(')) {
            const auto close = data.find(')');
            if (close == std::string_view::npos || !parse_hex_number(data.substr(1, close - 1), 8, out.type)) {
                return Fault{"bad value type in \"hex(...)\": expected up to 8 hex digits", base};
            }
            data.remove_prefix(close + 1);
        }
        if (!data.starts_with(':')) {
            return Fault{"expected ':' after \"hex\"", base};
        }
        const std::size_t at = data.data() + 1 - statement.data();
        if (auto fault = parse_bytes(data.substr(1), out.bytes)) {
            fault->offset += at;
            return fault;
        }
        return std::nullopt;
    }
    return Fault{"unknown value data: expected \"...\", dword: or hex", base};
}

// Only backslash and quote are escaped, the two escapes strict parsing accepts.
void append_escaped(std::string& out, std::string_view text)
{
    std::size_t start = 0;
    for (;;) {
        const auto special = text.find_first_of("\\\"", start);
        if (special == std::string_view::npos) {
            out.append(text.substr(start));
            return;
        }
        out.append(text.substr(start, special - start));
        out.push_back('\\');
        out.push_back(text[special]);
        start = special + 1;
    }
}

// CR, LF and NUL cannot appear in a name written as one line.
bool writable_name(std::string_view name)
{
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

void append_value(std::string& out, std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data)
{
    const std::size_t line_start = out.size();
    if (name.empty()) {
        out.push_back('@');
    } else {
        out.push_back('"');
        append_escaped(out, name);
        out.push_back('"');
    }
    out.push_back('=');
    std::string text;
    // REG_SZ uses the quoted form only if it reads back to the same bytes; otherwise it falls to
    // hex(1).
    if (type == kTypeSz && quoted_form(data, text)) {
        out.push_back('"');
        append_escaped(out, text);
        out.push_back('"');
    } else if (type == kTypeDword && data.size() == 4) {
        out += "dword:";
        // Bytes are little-endian: 78 56 34 12 is written dword:12345678; a REG_DWORD of any other
        // length is written as hex(4).
        const std::uint32_t number =
            data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
        append_hex_number(out, number, 8);
    } else {
        out += "hex";
        if (type != kTypeBinary) {
            out.push_back('(');
            append_hex_number(out, type, 1);
            out.push_back(')');
        }
        out.push_back(':');
        // Columns count characters, as Windows' editor counts them, not UTF-8 bytes.
        std::size_t column = 0;
        // The column starts at the line's width so far, counting only UTF-8 lead bytes.
        for (std::size_t i = line_start; i < out.size(); ++i) {
            column += (static_cast<unsigned char>(out[i]) & 0xC0) != 0x80 ? 1 : 0;
        }
        for (std::size_t i = 0; i < data.size(); ++i) {
            out.push_back(kDigits[data[i] >> 4]);
            out.push_back(kDigits[data[i] & 0x0F]);
            if (i + 1 == data.size()) {
                break;
            }
            out.push_back(',');
            // Each byte adds three columns, its two digits and a comma. After a break the column
            // restarts at 2 for the two-space indent.
            column += 3;
            if (column >= kLineBreakLength) {
                out += "\\\r\n  ";
                column = 2;
            }
        }
    }
    out += "\r\n";
}

bool is_string_type(std::uint32_t type)
{
    return type == 1 || type == 2 || type == 7;
}

// String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are held here as UTF-8 and on Windows as
// UTF-16LE; other types are copied unchanged.
std::vector<std::uint8_t> windows_bytes(std::uint32_t type, std::span<const std::uint8_t> port_data)
{
    if (!is_string_type(type)) {
        return {port_data.begin(), port_data.end()};
    }
    return utf8_to_utf16le(std::string_view(reinterpret_cast<const char*>(port_data.data()), port_data.size()));
}

std::vector<std::uint8_t> port_bytes(std::uint32_t type, std::span<const std::uint8_t> windows_data)
{
    if (!is_string_type(type)) {
        return {windows_data.begin(), windows_data.end()};
    }
    const std::string text = utf16le_to_utf8(windows_data.data(), windows_data.size());
    return {text.begin(), text.end()};
}

} // namespace tarvolo::platform::regfile
