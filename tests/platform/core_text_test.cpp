#include <map>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

#include "platform/text.h"

namespace tarvolo::platform {
namespace {

constexpr auto npos = std::string_view::npos;

struct CaseRow
{
    const char* mixed;
    const char* lower;
    const char* upper;
};

class CaseMapping : public ::testing::TestWithParam<CaseRow>
{};

TEST_P(CaseMapping, LowerAndUpper)
{
    const auto& row = GetParam();
    EXPECT_EQ(to_lower(row.mixed), row.lower);
    EXPECT_EQ(to_upper(row.mixed), row.upper);
    EXPECT_TRUE(iequals(row.lower, row.upper));
    EXPECT_TRUE(iequals(row.mixed, row.upper));
}

INSTANTIATE_TEST_SUITE_P(Text, CaseMapping,
                         ::testing::Values(CaseRow{"", "", ""}, CaseRow{"Windows", "windows", "WINDOWS"},
                                           CaseRow{"C:\\Users\\Admin", "c:\\users\\admin", "C:\\USERS\\ADMIN"},
                                           CaseRow{"ÄÖÜ", "äöü", "ÄÖÜ"}, CaseRow{"äöü", "äöü", "ÄÖÜ"},
                                           CaseRow{"École", "école", "ÉCOLE"}, CaseRow{"Привет", "привет", "ПРИВЕТ"},
                                           CaseRow{"Σοφία", "σοφία", "ΣΟΦΊΑ"},
                                           // bytes that are not UTF-8 pass through untouched
                                           CaseRow{"A\xFF"
                                                   "b\xC3",
                                                   "a\xFF"
                                                   "b\xC3",
                                                   "A\xFF"
                                                   "B\xC3"},
                                           CaseRow{"X\xE2\x82Y", "x\xE2\x82y", "X\xE2\x82Y"}));

struct EqualRow
{
    const char* a;
    const char* b;
    bool equal;
};

class CaseInsensitiveEquality : public ::testing::TestWithParam<EqualRow>
{};

TEST_P(CaseInsensitiveEquality, AgreesWithLowerCaseAndHash)
{
    const auto& row = GetParam();
    EXPECT_EQ(iequals(row.a, row.b), row.equal);
    EXPECT_EQ(iequals(row.b, row.a), row.equal);
    EXPECT_EQ(to_lower(row.a) == to_lower(row.b), row.equal);
    EXPECT_EQ(IEqual{}(row.a, row.b), row.equal);
    const ILess less;
    EXPECT_EQ(!less(row.a, row.b) && !less(row.b, row.a), row.equal);
    if (row.equal) {
        EXPECT_EQ(IHash{}(row.a), IHash{}(row.b));
    }
}

INSTANTIATE_TEST_SUITE_P(Text, CaseInsensitiveEquality,
                         ::testing::Values(EqualRow{"", "", true}, EqualRow{"Run", "RUN", true},
                                           EqualRow{"Run", "Runs", false}, EqualRow{"a", "b", false},
                                           EqualRow{"ÄÖÜ", "äöü", true}, EqualRow{"Äb", "äB", true},
                                           EqualRow{"ä", "a", false}, EqualRow{"\xFF", "\xFE", false},
                                           EqualRow{"\xC3", "\xC3", true}, EqualRow{"a\xC3", "A\xC3", true},
                                           EqualRow{"\xC3", "\xC3\xA4", false},
                                           // a non-ASCII letter whose lower case is ASCII (KELVIN SIGN)
                                           EqualRow{"\xE2\x84\xAA", "k", true}, EqualRow{"\xE2\x84\xAA", "K", true},
                                           EqualRow{"[", "{", false}, EqualRow{"@", "`", false}));

TEST(Text, ContainersKeyedWithoutCase)
{
    std::unordered_map<std::string, int, IHash, IEqual> by_hash{{"Software", 1}, {"Größe", 2}};
    EXPECT_EQ(by_hash.count("SOFTWARE"), 1u);
    EXPECT_EQ(by_hash.find(std::string_view("GRÖSSE")), by_hash.end()); // no full case folding
    ASSERT_NE(by_hash.find(std::string_view("GRÖßE")), by_hash.end());
    EXPECT_EQ(by_hash.find(std::string_view("größe"))->second, 2);

    std::map<std::string, int, ILess> ordered{{"beta", 1}, {"Alpha", 2}, {"gamma", 3}, {"ALPHA", 4}, {"Ärger", 5}};
    ASSERT_EQ(ordered.size(), 4u);
    auto it = ordered.begin();
    EXPECT_EQ((it++)->first, "Alpha");
    EXPECT_EQ((it++)->first, "beta");
    EXPECT_EQ((it++)->first, "gamma");
    EXPECT_EQ((it++)->first, "Ärger");
    EXPECT_EQ(ordered.count("ärger"), 1u);
}

TEST(Text, OrderIsTheOrderOfTheLowerCaseTexts)
{
    const char* texts[] = {
        "", "a", "A", "_", "ab", "aB", "Ä", "ä", "äb", "Z", "\xFF", "a\xC3", "\xE2\x84\xAA", "k", "\xF0\x9F\x98\x80"};
    const ILess less;
    for (const char* a : texts) {
        for (const char* b : texts) {
            EXPECT_EQ(less(a, b), to_lower(a) < to_lower(b)) << a << " / " << b;
        }
    }
}

TEST(Text, OrderIgnoresAsciiCaseBeforePunctuation)
{
    // '_' lies between the upper- and the lower-case letters in ASCII; the order must not depend on case.
    const ILess less;
    EXPECT_TRUE(less("a", "_b") == less("A", "_b"));
    EXPECT_FALSE(less("a", "_"));
    EXPECT_FALSE(less("A", "_"));
}

struct FindRow
{
    const char* haystack;
    const char* needle;
    std::size_t from;
    std::size_t expected;
};

class CaseInsensitiveFind : public ::testing::TestWithParam<FindRow>
{};

TEST_P(CaseInsensitiveFind, FindsByteOffset)
{
    const auto& row = GetParam();
    EXPECT_EQ(ifind(row.haystack, row.needle, row.from), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Text, CaseInsensitiveFind,
                         ::testing::Values(FindRow{"Hello World", "WORLD", 0, 6}, FindRow{"Hello World", "o", 0, 4},
                                           FindRow{"Hello World", "O", 5, 7}, FindRow{"Hello World", "o", 8, npos},
                                           FindRow{"Hello World", "xyz", 0, npos}, FindRow{"abc", "", 1, 1},
                                           FindRow{"abc", "", 3, 3}, FindRow{"abc", "", 4, npos},
                                           FindRow{"abc", "abcd", 0, npos}, FindRow{"abc", "a", 10, npos},
                                           // a(0) Ä(1..2) b(3) ä(4..5)
                                           FindRow{"aÄbä", "ä", 0, 1}, FindRow{"aÄbä", "Ä", 2, 4},
                                           FindRow{"aÄbä", "ÄB", 0, 1}, FindRow{"Grüße ÄÖÜ", "äöü", 0, 8},
                                           FindRow{"x\xFFy", "\xFFY", 0, 1},
                                           // the KELVIN SIGN (3 bytes) matches "k"
                                           FindRow{"ab\xE2\x84\xAA"
                                                   "c",
                                                   "KC", 0, 2}));

struct ReplaceRow
{
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
};

class CaseInsensitiveReplace : public ::testing::TestWithParam<ReplaceRow>
{};

TEST_P(CaseInsensitiveReplace, ReplacesEveryMatch)
{
    const auto& row = GetParam();
    EXPECT_EQ(ireplace_all(row.text, row.from, row.to), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Text, CaseInsensitiveReplace,
    ::testing::Values(ReplaceRow{"C:\\WINDOWS\\system32", "\\windows\\", "\\Win\\", "C:\\Win\\system32"},
                      ReplaceRow{"%SystemRoot%\\a;%SYSTEMROOT%\\b", "%systemroot%", "C:\\W", "C:\\W\\a;C:\\W\\b"},
                      ReplaceRow{"aaa", "a", "aa", "aaaaaa"}, ReplaceRow{"abc", "", "x", "abc"},
                      ReplaceRow{"abc", "d", "x", "abc"}, ReplaceRow{"", "a", "x", ""},
                      ReplaceRow{"ÄxÄ", "ä", "a", "axa"}, ReplaceRow{"abAB", "ab", "", ""},
                      ReplaceRow{"x\xE2\x84\xAAy", "k", "-", "x-y"}));

struct AffixRow
{
    const char* text;
    const char* affix;
    bool starts;
    bool ends;
};

class CaseInsensitiveAffix : public ::testing::TestWithParam<AffixRow>
{};

TEST_P(CaseInsensitiveAffix, StartsAndEnds)
{
    const auto& row = GetParam();
    EXPECT_EQ(istarts_with(row.text, row.affix), row.starts);
    EXPECT_EQ(iends_with(row.text, row.affix), row.ends);
}

INSTANTIATE_TEST_SUITE_P(Text, CaseInsensitiveAffix,
                         ::testing::Values(AffixRow{"HKEY_LOCAL_MACHINE", "hkey_", true, false},
                                           AffixRow{"setup.EXE", ".exe", false, true}, AffixRow{"abc", "", true, true},
                                           AffixRow{"", "", true, true}, AffixRow{"ab", "abc", false, false},
                                           AffixRow{"aba", "A", true, true}, AffixRow{"Äpfel", "äP", true, false},
                                           AffixRow{"Grüße", "SSE", false, false}, AffixRow{"Grüße", "ßE", false, true},
                                           AffixRow{"\xE2\x84\xAA"
                                                    "x",
                                                    "kX", true, true}));

TEST(Text, Trim)
{
    EXPECT_EQ(trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(trim("\t\v\f "), "");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trim("x"), "x");
}

struct Utf16Row
{
    const char* utf8;
    std::u16string utf16;
};

class Utf16RoundTrip : public ::testing::TestWithParam<Utf16Row>
{};

TEST_P(Utf16RoundTrip, BothDirections)
{
    const auto& row = GetParam();
    EXPECT_EQ(utf8_to_utf16(row.utf8), row.utf16);
    EXPECT_EQ(utf16_to_utf8(row.utf16), row.utf8);
    const auto le = utf8_to_utf16le(row.utf8);
    ASSERT_EQ(le.size(), row.utf16.size() * 2);
    for (std::size_t i = 0; i < row.utf16.size(); ++i) {
        EXPECT_EQ(le[2 * i] | (le[2 * i + 1] << 8), row.utf16[i]);
    }
    EXPECT_EQ(utf16le_to_utf8(le.data(), le.size()), row.utf8);
}

INSTANTIATE_TEST_SUITE_P(Text, Utf16RoundTrip,
                         ::testing::Values(Utf16Row{"", u""}, Utf16Row{"abc", u"abc"},
                                           Utf16Row{"ÄÖÜ", u"\u00C4\u00D6\u00DC"}, Utf16Row{"€", u"\u20AC"},
                                           Utf16Row{"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
                                           Utf16Row{"a\xF4\x8F\xBF\xBFz", u"a\xDBFF\xDFFFz"}));

TEST(Text, Utf16KeepsEmbeddedZeros)
{
    const std::string text("a\0b", 3);
    EXPECT_EQ(utf8_to_utf16(text), std::u16string(u"a\0b", 3));
    EXPECT_EQ(utf16_to_utf8(std::u16string(u"a\0b", 3)), text);
}

struct InvalidUtf8Row
{
    const char* bytes;
    std::u16string expected;
};

class InvalidUtf8 : public ::testing::TestWithParam<InvalidUtf8Row>
{};

TEST_P(InvalidUtf8, BecomesReplacementCharacters)
{
    EXPECT_EQ(utf8_to_utf16(GetParam().bytes), GetParam().expected);
    // The writers' cleaning replaces exactly as the conversion does, and finds the bad byte.
    EXPECT_EQ(valid_utf8(GetParam().bytes), utf16_to_utf8(GetParam().expected));
    EXPECT_NE(first_invalid_utf8(GetParam().bytes), npos);
    EXPECT_TRUE(is_valid_utf8(valid_utf8(GetParam().bytes)));
}

TEST(Text, ValidTextIsKeptAndTheFirstBadByteIsFound)
{
    for (const std::string_view good : {"", "plain", "caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80", "\x1b]0;\x07"}) {
        EXPECT_EQ(first_invalid_utf8(good), npos) << good;
        EXPECT_EQ(valid_utf8(good), good);
    }
    EXPECT_EQ(first_invalid_utf8("ab\xC3\xA9\xFFz"), 4u);
    EXPECT_EQ(first_invalid_utf8("\xC4\xD6\xDCPC"), 0u);
}

struct ExcerptRow
{
    const char* name;
    std::string text;
    std::size_t max_chars;
    std::string shown;
};

void PrintTo(const ExcerptRow& row, std::ostream* os)
{
    *os << row.name;
}

class Excerpts : public ::testing::TestWithParam<ExcerptRow>
{};

TEST_P(Excerpts, EscapeWhatDrivesATerminalAndCutLongText)
{
    EXPECT_EQ(printable_excerpt(GetParam().text, GetParam().max_chars), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Text, Excerpts,
                         ::testing::Values(ExcerptRow{"Plain", "WS-01.corp", 200, "WS-01.corp"},
                                           ExcerptRow{"Letters", "J\xC3\xB6rg \xE6\x89\xAB", 200,
                                                      "J\xC3\xB6rg \xE6\x89\xAB"},
                                           ExcerptRow{"TitleSequence", "\x1b]0;pwned\x07", 200, "\\x1b]0;pwned\\x07"},
                                           ExcerptRow{"LineBreaksAndDel", "a\r\nb\x7f", 200, "a\\x0d\\x0ab\\x7f"},
                                           ExcerptRow{"C1Control",
                                                      "x\xC2\x9B"
                                                      "2J",
                                                      200,
                                                      "x\\xc2\\x9b"
                                                      "2J"},
                                           ExcerptRow{"NotUtf8", "\xC4\xD6PC", 200, "\\xc4\\xd6PC"},
                                           ExcerptRow{"Backslashes", "C:\\Windows", 200, "C:\\Windows"},
                                           ExcerptRow{"Cut", std::string(1000, 'A'), 5, "AAAAA...(995 more bytes)"},
                                           ExcerptRow{"CutKeepsCharactersWhole", "\xC3\xA9\xC3\xA9\xC3\xA9", 2,
                                                      "\xC3\xA9\xC3\xA9...(2 more bytes)"}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Text, InvalidUtf8,
    ::testing::Values(InvalidUtf8Row{"\xFF", u"\uFFFD"}, InvalidUtf8Row{"\x80", u"\uFFFD"},
                      InvalidUtf8Row{"\xC3", u"\uFFFD"},
                      InvalidUtf8Row{"a\xE2\x82"
                                     "b",
                                     u"a\uFFFDb"},
                      InvalidUtf8Row{"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong '/'
                      InvalidUtf8Row{"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},           // overlong
                      InvalidUtf8Row{"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // a surrogate
                      InvalidUtf8Row{"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
                      InvalidUtf8Row{"\xF0\x9F\x98", u"\uFFFD"}, InvalidUtf8Row{"\xF0\x9F\x98x", u"\uFFFDx"}));

TEST(Text, UnpairedSurrogatesBecomeReplacementCharacters)
{
    EXPECT_EQ(utf16_to_utf8(u"\xD800"), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16_to_utf8(u"\xDC00"
                            "a"),
              "\xEF\xBF\xBD"
              "a");
    EXPECT_EQ(utf16_to_utf8(u"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf16_to_utf8(u"\xD83D"
                            "a\xDE00"),
              "\xEF\xBF\xBD"
              "a\xEF\xBF\xBD");
}

TEST(Text, Utf16LeOddLengthAndNull)
{
    const std::uint8_t bytes[] = {'A', 0, 'B'};
    EXPECT_EQ(utf16le_to_utf8(bytes, 3), "A\xEF\xBF\xBD");
    EXPECT_EQ(utf16le_to_utf8(nullptr, 0), "");
    EXPECT_EQ(utf16le_to_utf8(nullptr, 4), "");
}

} // namespace
} // namespace tarvolo::platform
