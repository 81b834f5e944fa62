// Case mapping works on Unicode scalar values: bytes that are not valid UTF-8 pass through
// unchanged and compare only with themselves, so a damaged name never matches a different one.

#include "platform/text.h"

#include <algorithm>
#include <array>
#include <iterator>

#include <locale.h>
#include <wctype.h>

namespace tarvolo::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxScalar = 0x10FFFF;
// An undecodable byte becomes a unit above the Unicode range, so it can never equal a letter.
constexpr char32_t kRawByteBase = 0x110000;

bool is_surrogate(char32_t cp)
{
    return cp >= 0xD800 && cp <= 0xDFFF;
}

bool is_scalar(char32_t cp)
{
    return cp <= kMaxScalar && !is_surrogate(cp);
}

bool is_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

struct Decoded
{
    char32_t cp = kReplacement;
    std::size_t length = 1; // bytes consumed; for invalid input the maximal ill-formed prefix
    bool valid = false;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
Decoded decode_utf8(std::string_view s, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0Fu;
        if (lead == 0xE0) {
            lo = 0xA0;
        } else if (lead == 0xED) {
            hi = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07u;
        if (lead == 0xF0) {
            lo = 0x90;
        } else if (lead == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return {};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) {
            return {kReplacement, k, false};
        }
        const unsigned char c = byte(i + k);
        const unsigned char min = (k == 1) ? lo : 0x80;
        const unsigned char max = (k == 1) ? hi : 0xBF;
        if (c < min || c > max) {
            return {kReplacement, k, false};
        }
        cp = (cp << 6) | (c & 0x3Fu);
    }
    return {cp, need + 1, true};
}

void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The C library's simple case mapping through a UTF-8 locale object made once and never changed,
// so it is safe from every thread and independent of the process locale.
class CaseMapper final
{
public:
    static const CaseMapper& instance()
    {
        static const CaseMapper mapper;
        return mapper;
    }

    char32_t lower(char32_t cp) const { return map(cp, true); }
    char32_t upper(char32_t cp) const { return map(cp, false); }

    CaseMapper(const CaseMapper&) = delete;
    CaseMapper& operator=(const CaseMapper&) = delete;

private:
#if defined(_WIN32)
    CaseMapper() : m_locale(_create_locale(LC_CTYPE, ".UTF-8")) {}
    ~CaseMapper()
    {
        if (m_locale != nullptr) {
            _free_locale(m_locale);
        }
    }
    char32_t map(char32_t cp, bool to_lower) const
    {
        // wchar_t holds only the basic plane here; other letters keep their case.
        if (m_locale == nullptr || cp > 0xFFFF) {
            return cp;
        }
        const auto wc = static_cast<wchar_t>(cp);
        const auto mapped = static_cast<char32_t>(to_lower ? _towlower_l(wc, m_locale) : _towupper_l(wc, m_locale));
        return is_scalar(mapped) ? mapped : cp;
    }
    _locale_t m_locale;
#else
    CaseMapper() : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {}
    ~CaseMapper()
    {
        if (m_locale != static_cast<locale_t>(nullptr)) {
            freelocale(m_locale);
        }
    }
    char32_t map(char32_t cp, bool to_lower) const
    {
        if (m_locale == static_cast<locale_t>(nullptr)) {
            return cp;
        }
        const auto wc = static_cast<wint_t>(cp);
        const auto mapped = static_cast<char32_t>(to_lower ? towlower_l(wc, m_locale) : towupper_l(wc, m_locale));
        return is_scalar(mapped) ? mapped : cp;
    }
    locale_t m_locale;
#endif
};

struct Unit
{
    char32_t value = 0; // folded code point, or kRawByteBase + byte
    std::size_t offset = 0;
    std::size_t length = 0;
};

// Walks a text as lower-cased units, one per code point or per undecodable byte.
class FoldedCursor final
{
public:
    explicit FoldedCursor(std::string_view text, std::size_t from = 0) : m_text(text), m_pos(from) {}

    bool next(Unit& unit)
    {
        if (m_pos >= m_text.size()) {
            return false;
        }
        const auto c = static_cast<unsigned char>(m_text[m_pos]);
        if (c < 0x80) {
            unit = {static_cast<char32_t>(ascii_lower(static_cast<char>(c))), m_pos, 1};
            ++m_pos;
            return true;
        }
        const Decoded d = decode_utf8(m_text, m_pos);
        if (d.valid) {
            unit = {CaseMapper::instance().lower(d.cp), m_pos, d.length};
            m_pos += d.length;
        } else {
            unit = {kRawByteBase + c, m_pos, 1};
            ++m_pos;
        }
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_pos;
};

// The bytes of to_lower(text), one at a time; -1 at the end.
class FoldedBytes final
{
public:
    explicit FoldedBytes(std::string_view text) : m_cursor(text) {}

    int next()
    {
        if (m_pos == m_bytes.size()) {
            Unit unit;
            if (!m_cursor.next(unit)) {
                return -1;
            }
            m_bytes.clear();
            if (unit.value >= kRawByteBase) {
                m_bytes.push_back(static_cast<char>(unit.value - kRawByteBase));
            } else {
                append_utf8(m_bytes, unit.value);
            }
            m_pos = 0;
        }
        return static_cast<unsigned char>(m_bytes[m_pos++]);
    }

private:
    FoldedCursor m_cursor;
    std::string m_bytes; // at most four bytes: stays in the small-string buffer
    std::size_t m_pos = 0;
};

std::vector<Unit> folded_units(std::string_view text, std::size_t from = 0)
{
    std::vector<Unit> units;
    units.reserve(text.size() - std::min(from, text.size()));
    FoldedCursor cursor(text, from);
    Unit unit;
    while (cursor.next(unit)) {
        units.push_back(unit);
    }
    return units;
}

template <typename Map>
std::string map_case(std::string_view text, Map ascii_map, bool lower)
{
    std::string out;
    out.reserve(text.size());
    if (is_ascii(text)) {
        std::transform(text.begin(), text.end(), std::back_inserter(out), ascii_map);
        return out;
    }
    const CaseMapper& mapper = CaseMapper::instance();
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(ascii_map(static_cast<char>(c)));
            ++i;
            continue;
        }
        const Decoded d = decode_utf8(text, i);
        if (!d.valid) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        append_utf8(out, lower ? mapper.lower(d.cp) : mapper.upper(d.cp));
        i += d.length;
    }
    return out;
}

struct Match
{
    std::size_t pos = std::string_view::npos;
    std::size_t length = 0;
};

Match ifind_match(std::string_view haystack, std::string_view needle, std::size_t from)
{
    if (from > haystack.size()) {
        return {};
    }
    if (needle.empty()) {
        return {from, 0};
    }
    if (is_ascii(haystack) && is_ascii(needle)) {
        const auto rest = haystack.substr(from);
        const auto it = std::search(rest.begin(), rest.end(), needle.begin(), needle.end(),
                                    [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
        if (it == rest.end()) {
            return {};
        }
        return {from + static_cast<std::size_t>(it - rest.begin()), needle.size()};
    }
    const auto hay = folded_units(haystack, from);
    const auto pat = folded_units(needle);
    if (pat.size() > hay.size()) {
        return {};
    }
    const auto it = std::search(hay.begin(), hay.end(), pat.begin(), pat.end(),
                                [](const Unit& a, const Unit& b) { return a.value == b.value; });
    if (it == hay.end()) {
        return {};
    }
    const Unit& last = *(it + static_cast<std::ptrdiff_t>(pat.size() - 1));
    return {it->offset, last.offset + last.length - it->offset};
}

void append_utf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        const char32_t v = cp - 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
}

// FNV-1a over folded units, fed the same way on the fast and the slow path.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t hash_mix(std::uint64_t h, char32_t value)
{
    return (h ^ value) * kFnvPrime;
}

} // namespace

std::string to_lower(std::string_view text)
{
    return map_case(text, ascii_lower, true);
}

std::string to_upper(std::string_view text)
{
    return map_case(text, ascii_upper, false);
}

bool iequals(std::string_view a, std::string_view b)
{
    if (is_ascii(a) && is_ascii(b)) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                                  [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
    }
    FoldedCursor ca(a), cb(b);
    Unit ua, ub;
    for (;;) {
        const bool more_a = ca.next(ua);
        const bool more_b = cb.next(ub);
        if (!more_a || !more_b) {
            return more_a == more_b;
        }
        if (ua.value != ub.value) {
            return false;
        }
    }
}

bool istarts_with(std::string_view text, std::string_view prefix)
{
    if (is_ascii(text) && is_ascii(prefix)) {
        return prefix.size() <= text.size() && iequals(text.substr(0, prefix.size()), prefix);
    }
    FoldedCursor ct(text), cp(prefix);
    Unit ut, up;
    while (cp.next(up)) {
        if (!ct.next(ut) || ut.value != up.value) {
            return false;
        }
    }
    return true;
}

bool iends_with(std::string_view text, std::string_view suffix)
{
    if (is_ascii(text) && is_ascii(suffix)) {
        return suffix.size() <= text.size() && iequals(text.substr(text.size() - suffix.size()), suffix);
    }
    const auto ut = folded_units(text);
    const auto us = folded_units(suffix);
    if (us.size() > ut.size()) {
        return false;
    }
    return std::equal(us.begin(), us.end(), ut.end() - static_cast<std::ptrdiff_t>(us.size()),
                      [](const Unit& a, const Unit& b) { return a.value == b.value; });
}

std::size_t ifind(std::string_view haystack, std::string_view needle, std::size_t from)
{
    return ifind_match(haystack, needle, from).pos;
}

std::string ireplace_all(std::string_view text, std::string_view from, std::string_view to)
{
    if (from.empty()) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const Match m = ifind_match(text, from, pos);
        if (m.pos == std::string_view::npos) {
            break;
        }
        out.append(text.substr(pos, m.pos - pos));
        out.append(to);
        pos = m.pos + m.length;
    }
    out.append(text.substr(pos));
    return out;
}

std::size_t IHash::operator()(std::string_view s) const noexcept
{
    std::uint64_t h = kFnvOffset;
    if (is_ascii(s)) {
        for (char c : s) {
            h = hash_mix(h, static_cast<char32_t>(ascii_lower(c)));
        }
        return static_cast<std::size_t>(h);
    }
    FoldedCursor cursor(s);
    Unit unit;
    while (cursor.next(unit)) {
        h = hash_mix(h, unit.value);
    }
    return static_cast<std::size_t>(h);
}

bool ILess::operator()(std::string_view a, std::string_view b) const noexcept
{
    if (is_ascii(a) && is_ascii(b)) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(ascii_lower(x)) < static_cast<unsigned char>(ascii_lower(y));
        });
    }
    // Compares the bytes to_lower would produce, without building the strings.
    FoldedBytes fa(a), fb(b);
    for (;;) {
        const int x = fa.next();
        const int y = fb.next();
        if (x != y) {
            return x < y;
        }
        if (x < 0) {
            return false;
        }
    }
}

std::u16string utf8_to_utf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const Decoded d = decode_utf8(text, i);
        append_utf16(out, d.valid ? d.cp : kReplacement);
        i += d.length;
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            const char32_t cp =
                0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            append_utf8(out, cp);
            ++i;
        } else if (is_surrogate(c)) {
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, c);
        }
    }
    return out;
}

std::vector<std::uint8_t> utf8_to_utf16le(std::string_view text)
{
    const std::u16string wide = utf8_to_utf16(text);
    std::vector<std::uint8_t> out;
    out.reserve(wide.size() * 2);
    for (char16_t c : wide) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

std::string utf16le_to_utf8(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr) {
        return {};
    }
    std::u16string wide;
    wide.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        wide.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    std::string out = utf16_to_utf8(wide);
    if (size % 2 != 0) {
        append_utf8(out, kReplacement); // half a code unit cannot be decoded
    }
    return out;
}

std::string trim(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kSpace);
    return std::string(text.substr(first, last - first + 1));
}

std::size_t first_invalid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = decode_utf8(text, i);
        if (!d.valid) {
            return i;
        }
        i += d.length;
    }
    return std::string_view::npos;
}

bool is_valid_utf8(std::string_view text)
{
    return first_invalid_utf8(text) == std::string_view::npos;
}

std::string valid_utf8(std::string_view text)
{
    std::size_t i = first_invalid_utf8(text);
    if (i == std::string_view::npos) {
        return std::string(text);
    }
    std::string out(text.substr(0, i));
    out.reserve(text.size() + 8);
    while (i < text.size()) {
        const Decoded d = decode_utf8(text, i);
        if (d.valid) {
            out.append(text.substr(i, d.length));
        } else {
            append_utf8(out, kReplacement);
        }
        i += d.length;
    }
    return out;
}

std::string printable_excerpt(std::string_view text, std::size_t max_chars)
{
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string out;
    std::size_t chars = 0;
    std::size_t i = 0;
    while (i < text.size() && chars < max_chars) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
            ++i;
        } else {
            const Decoded d = c < 0x80 ? Decoded{} : decode_utf8(text, i);
            // C1 controls (U+0080..U+009F) act on terminals as their ESC forms do.
            if (d.valid && d.cp >= 0xA0) {
                out.append(text.substr(i, d.length));
                i += d.length;
            } else {
                const std::size_t length = d.valid ? d.length : 1;
                for (std::size_t k = 0; k < length; ++k) {
                    const auto b = static_cast<unsigned char>(text[i + k]);
                    out += "\\x";
                    out.push_back(kHex[b >> 4]);
                    out.push_back(kHex[b & 0x0F]);
                }
                i += length;
            }
        }
        ++chars;
    }
    if (i < text.size()) {
        out += "...(" + std::to_string(text.size() - i) + " more bytes)";
    }
    return out;
}

namespace {

// Windows-1252 at 0x80..0x9F; the five unassigned bytes keep their own code point.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::string cp1252_to_utf8(std::string_view bytes)
{
    std::u16string wide;
    wide.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        wide.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b));
    }
    return utf16_to_utf8(wide);
}

std::string utf8_to_cp1252(std::string_view text, bool* lossy)
{
    std::string out;
    out.reserve(text.size());
    for (const char16_t unit : utf8_to_utf16(text)) {
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            out += static_cast<char>(unit);
            continue;
        }
        const auto* found = std::find(kCp1252High.begin(), kCp1252High.end(), unit);
        if (found != kCp1252High.end()) {
            out += static_cast<char>(0x80 + (found - kCp1252High.begin()));
            continue;
        }
        // A surrogate pair is one character: its low half adds no second "?".
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            continue;
        }
        out += '?';
        if (lossy != nullptr) {
            *lossy = true;
        }
    }
    return out;
}

} // namespace tarvolo::platform
