#pragma once
// Text helpers every layer shares: the one place where letters are compared without
// regard to case (Windows compares names that way), UTF-8 <-> UTF-16 conversion, and the one
// place where outside text is made safe to write out or to quote in a message.
// Strings are UTF-8 everywhere; UTF-16 appears only where a Windows format demands it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::platform {

// Simple case mapping of every letter (ASCII fast path, Unicode letters through the C library).
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view text, std::string_view prefix);
bool iends_with(std::string_view text, std::string_view suffix);
// Position of needle in haystack at or after `from`, ignoring case; npos when absent.
std::size_t ifind(std::string_view haystack, std::string_view needle, std::size_t from = 0);
// Every occurrence of `from` replaced by `to`, matched ignoring case.
std::string ireplace_all(std::string_view text, std::string_view from, std::string_view to);

// Hash and equality for containers keyed by names compared without case.
struct IHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept;
};
struct IEqual
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return iequals(a, b); }
};
struct ILess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

// Invalid input bytes become U+FFFD; conversion never throws.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
// Little-endian byte forms, as Windows stores wide strings.
std::vector<std::uint8_t> utf8_to_utf16le(std::string_view text);
std::string utf16le_to_utf8(const std::uint8_t* data, std::size_t size);

std::string trim(std::string_view text);

// Outside text (files, registries, computers) may hold any bytes. Offset of the first byte that
// is not well-formed UTF-8, npos when there is none.
std::size_t first_invalid_utf8(std::string_view text);
bool is_valid_utf8(std::string_view text);
// The text with every ill-formed sequence replaced by U+FFFD, as the UTF-16 conversion does.
// Every writer of JSON, XML, HTML and workbooks passes its texts through this.
std::string valid_utf8(std::string_view text);
// A piece of outside text as a message quotes it: control characters, DEL and bytes that are not
// UTF-8 written as "\xNN", and at most `max_chars` characters kept, a cut
// marked "...(N more bytes)". Nothing of it can move a terminal's cursor or retitle it.
inline constexpr std::size_t kExcerptChars = 200;
std::string printable_excerpt(std::string_view text, std::size_t max_chars = kExcerptChars);
// Windows-1252, the single-byte code page of files that Windows programs write: every byte
// decodes (the five unassigned ones keep their own code point).
std::string cp1252_to_utf8(std::string_view bytes);
// The reverse; a character the code page lacks becomes "?" and sets `lossy` when given.
std::string utf8_to_cp1252(std::string_view text, bool* lossy = nullptr);

} // namespace tarvolo::platform
