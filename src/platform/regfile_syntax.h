#pragma once
// The syntax of registration files ("REGEDIT4" and "Windows Registry Editor Version 5.00"), the
// one reader and writer of its pieces: the lab's hive files and the library's .reg reader and
// builder both go through it. Reading: the text's encoding by its byte-order mark, statements
// (physical lines joined where one ends in "\"), section and value lines. Writing: value lines in
// the form Windows' own editor exports them — names and strings with "\" and """ escaped, type
// numbers in hexadecimal ("hex(2)", "hex(b)", "hex(ffff0011)"), bytes wrapped at 77 columns onto
// lines that start with two blanks.
//
// Value data here is always the bytes Windows stores (string types in UTF-16LE).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::platform::regfile {

inline constexpr std::string_view kHeader4 = "REGEDIT4";
inline constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
// A hexadecimal line is broken after the comma that brings it to this many characters.
inline constexpr std::size_t kLineBreakLength = 77;

// The text as UTF-8: a UTF-16 file (little- or big-endian byte-order mark) is converted, a UTF-8
// mark dropped, anything else taken as it is. False (with `error`) for UTF-16 of odd length.
bool decode(std::string_view bytes, std::string& storage, std::string_view& text, std::string& error);
// UTF-16LE with a byte-order mark, as Windows' editor writes version 5 files.
std::vector<std::uint8_t> encode_utf16le_with_mark(std::string_view text);

// One statement: a physical line, trimmed, with the lines after it appended while it ends in "\".
struct Statement
{
    std::string_view text;  // valid until the next call of next()
    int line = 0;           // physical line of its start, counted from 1
    bool complete = true;   // its last line ended with a line break
    bool truncated = false; // it ends in "\" at the end of the file
    // The first line it was continued onto that is blank or starts a statement of its own ("[",
    // quote, "@", ";"): a strict reader takes it for a lost line. 0 when there is none.
    int dangling_line = 0;
};

class StatementReader
{
public:
    explicit StatementReader(std::string_view text) : m_text(text) {}
    // The next physical line without its line break; false at the end.
    bool next_line(std::string_view& line, bool& terminated);
    bool next(Statement& out);
    int line() const { return m_line; }
    // The physical line that holds `offset` of the last statement's text.
    int line_of(std::size_t offset) const;

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_line = 0;
    std::string m_joined;
    int m_first_line = 0;
    std::vector<std::size_t> m_breaks; // where each continuation line starts in m_joined
};

enum class Strictness
{
    // As an import reads: "\" takes the next character as it is, a string's text runs to its
    // last quote.
    Lenient,
    // As a hand-edited file is checked: only "\\" and "\"" are escapes, nothing follows a string.
    Strict,
};

struct ValueLine
{
    enum class Kind
    {
        String, // "text" (REG_SZ)
        Dword,  // dword:hhhhhhhh
        Hex,    // hex:, hex(type): bytes
        Delete, // -
    };
    std::string name; // "" for the default value "@"
    Kind kind = Kind::String;
    std::string text;                // String
    std::uint32_t number = 0;        // Dword
    std::uint32_t type = 3;          // Hex
    std::vector<std::uint8_t> bytes; // Hex
};

struct Fault
{
    std::string message;
    std::size_t offset = 0; // where in the statement it lies
};

// Parses a value statement (it begins with """ or "@"); the fault when it is not one.
std::optional<Fault> parse_value(std::string_view statement, Strictness strictness, ValueLine& out);

struct SectionLine
{
    bool remove = false;   // "[-...]"
    std::string_view root; // the text before the first "\"
    std::string_view path; // after it; empty for a root-only section
    bool root_only = false;
};

// Parses a section statement (it begins with "["); the fault when it is not one. An empty
// component ("A\\B", "A\") is a fault.
std::optional<std::string> parse_section(std::string_view statement, SectionLine& out);

// Escapes "\" and """.
void append_escaped(std::string& out, std::string_view text);
// A value name that can be written and read back: no line break, no zero character.
bool writable_name(std::string_view name);
// The value's line(s), each ended by CR LF. Data are Windows bytes. A REG_SZ is quoted when that
// reads back to exactly its bytes, a REG_DWORD of four bytes is "dword:", all else hexadecimal.
void append_value(std::string& out, std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data);

// Windows bytes of port data (string types: UTF-8 with zeros -> UTF-16LE) and back.
std::vector<std::uint8_t> windows_bytes(std::uint32_t type, std::span<const std::uint8_t> port_data);
std::vector<std::uint8_t> port_bytes(std::uint32_t type, std::span<const std::uint8_t> windows_data);
bool is_string_type(std::uint32_t type);

} // namespace tarvolo::platform::regfile
