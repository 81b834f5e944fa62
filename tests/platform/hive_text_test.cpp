// The hive text: every value type reads back to the same bytes, the writer's layout is the
// registration-file layout, and the reader takes every encoding and line ending such files use.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/lab/hive.h"

namespace tarvolo::platform::lab {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes wide(std::u16string_view text, bool terminated = true)
{
    Bytes out;
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    if (terminated) {
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes counting(std::size_t size)
{
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>(i);
    }
    return out;
}

Hive reparse(const std::string& text)
{
    Hive hive("HKEY_LOCAL_MACHINE");
    std::vector<Diagnostic> diags;
    EXPECT_TRUE(Hive::parse(text, "t.reg", hive, diags)) << (diags.empty() ? "" : diags.front().text());
    return hive;
}

struct ValueCase
{
    const char* label;
    std::string name;
    std::uint32_t type;
    Bytes data;
    std::string line; // the value's text as written, without the line end
};

class HiveValueRoundTrip : public ::testing::TestWithParam<ValueCase>
{};

TEST_P(HiveValueRoundTrip, WritesTheFormAndReadsBackTheSameBytes)
{
    const ValueCase& c = GetParam();
    Hive hive("HKEY_LOCAL_MACHINE");
    hive.ensure("K").set_value(c.name, c.type, c.data);
    const std::string text = hive.to_text();
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\K]\r\n" + c.line + "\r\n\r\n"), std::string::npos) << text;

    const Hive back = reparse(text);
    const HiveKey* key = back.find("K");
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->value_count(), 1u);
    EXPECT_EQ(key->value_at(0).name, c.name);
    EXPECT_EQ(key->value_at(0).type, c.type);
    EXPECT_EQ(key->value_at(0).data, c.data);
    EXPECT_EQ(back.to_text(), text);
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, HiveValueRoundTrip,
    ::testing::Values(
        ValueCase{"sz", "Name", 1, wide(u"hello"), "\"Name\"=\"hello\""},
        ValueCase{"sz_quotes_backslashes", "Path", 1, wide(u"C:\\a \"b\"\\"), R"("Path"="C:\\a \"b\"\\")"},
        ValueCase{"sz_empty", "E", 1, wide(u""), "\"E\"=\"\""},
        ValueCase{"sz_unicode", "Grüße ✓", 1, wide(u"日本 €"), "\"Grüße ✓\"=\"日本 €\""},
        ValueCase{"sz_default_value", "", 1, wide(u"x"), "@=\"x\""},
        ValueCase{"sz_embedded_nul", "N", 1, concat({wide(u"a"), wide(u"b")}), "\"N\"=hex(1):61,00,00,00,62,00,00,00"},
        ValueCase{"sz_unterminated", "U", 1, wide(u"ab", false), "\"U\"=hex(1):61,00,62,00"},
        ValueCase{"sz_line_break", "L", 1, wide(u"a\r\nb"), "\"L\"=hex(1):61,00,0d,00,0a,00,62,00,00,00"},
        ValueCase{"sz_unpaired_surrogate", "S", 1, Bytes{0x00, 0xD8, 0, 0}, "\"S\"=hex(1):00,d8,00,00"},
        ValueCase{"sz_odd_length", "O", 1, Bytes{0x61, 0, 0}, "\"O\"=hex(1):61,00,00"},
        ValueCase{"sz_empty_data", "Z", 1, Bytes{}, "\"Z\"=hex(1):"},
        ValueCase{"dword", "D", 4, Bytes{0x78, 0x56, 0x34, 0x12}, "\"D\"=dword:12345678"},
        ValueCase{"dword_zero", "D", 4, Bytes{0, 0, 0, 0}, "\"D\"=dword:00000000"},
        ValueCase{"dword_short", "D", 4, Bytes{1, 2, 3}, "\"D\"=hex(4):01,02,03"},
        ValueCase{"dword_big_endian", "B", 5, Bytes{0x12, 0x34, 0x56, 0x78}, "\"B\"=hex(5):12,34,56,78"},
        ValueCase{"qword", "Q", 11, Bytes{1, 2, 3, 4, 5, 6, 7, 0xff}, "\"Q\"=hex(b):01,02,03,04,05,06,07,ff"},
        ValueCase{"binary", "Bin", 3, Bytes{0xde, 0xad, 0xbe, 0xef}, "\"Bin\"=hex:de,ad,be,ef"},
        ValueCase{"binary_empty", "Bin", 3, Bytes{}, "\"Bin\"=hex:"},
        ValueCase{"none", "None", 0, Bytes{0x01}, "\"None\"=hex(0):01"},
        ValueCase{"expand_sz", "X", 2, wide(u"%a%"), "\"X\"=hex(2):25,00,61,00,25,00,00,00"},
        ValueCase{"multi_sz_with_empty_strings", "M", 7, concat({wide(u"a"), wide(u""), wide(u"b"), wide(u"")}),
                  "\"M\"=hex(7):61,00,00,00,00,00,62,00,00,00,00,00"},
        ValueCase{"other_type", "T", 0x12345, Bytes{9}, "\"T\"=hex(12345):09"},
        ValueCase{"name_with_escapes", "a\"b\\c=d", 4, Bytes{1, 0, 0, 0}, R"("a\"b\\c=d"=dword:00000001)"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.label); });

// Lines of the value `"Bin"=hex:...` (10 characters before the first byte) in the hive's text.
std::vector<std::string> binary_lines(std::size_t size)
{
    Hive hive("HKEY_LOCAL_MACHINE");
    hive.set_binary("K", "Bin", counting(size));
    const std::string text = hive.to_text();
    std::vector<std::string> lines;
    std::size_t pos = text.find("\"Bin\"");
    while (true) {
        const std::size_t end = text.find("\r\n", pos);
        lines.push_back(text.substr(pos, end - pos));
        if (lines.back().empty() || lines.back().back() != '\\') {
            break;
        }
        pos = end + 2;
    }
    return lines;
}

TEST(HiveTextLayout, BreaksLongHexAfterACommaWithIndentedContinuations)
{
    for (std::size_t size = 0; size <= 130; ++size) {
        SCOPED_TRACE(size);
        const auto lines = binary_lines(size);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].size(), 80u);
            if (i + 1 < lines.size()) {
                EXPECT_EQ(lines[i].substr(lines[i].size() - 2), ",\\");
            }
            if (i > 0) {
                EXPECT_EQ(lines[i].substr(0, 2), "  ");
                EXPECT_NE(lines[i][2], ' ');
            }
        }
        EXPECT_NE(lines.back().back(), ',');

        Hive hive("HKEY_LOCAL_MACHINE");
        hive.set_binary("K", "Bin", counting(size));
        const Hive back = reparse(hive.to_text());
        ASSERT_NE(back.find("K"), nullptr);
        ASSERT_NE(back.find("K")->find_value("Bin"), nullptr);
        EXPECT_EQ(back.find("K")->find_value("Bin")->data, counting(size));
    }
}

TEST(HiveTextLayout, DataEndingExactlyAtTheBreakNeedsNoContinuation)
{
    // 23 bytes fill the first line; the 24th starts the next one; continuations hold 25.
    EXPECT_EQ(binary_lines(23).size(), 1u);
    const auto two = binary_lines(24);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1], "  17");
    const auto full = binary_lines(48);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[1].size(), 2u + 25 * 3 - 1);
    const auto three = binary_lines(49);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[2], "  30");
}

TEST(HiveTextLayout, WholeFileHasHeaderSectionsDepthFirstInSortedOrderAndCrLf)
{
    Hive hive("HKEY_LOCAL_MACHINE");
    hive.ensure("B");
    hive.set_dword("A\\X", "v", 1);
    hive.ensure("B\\Y");
    hive.set_string("", "root", "r");
    EXPECT_EQ(hive.to_text(), "Windows Registry Editor Version 5.00\r\n"
                              "\r\n"
                              "[HKEY_LOCAL_MACHINE]\r\n"
                              "\"root\"=\"r\"\r\n"
                              "\r\n"
                              "[HKEY_LOCAL_MACHINE\\A]\r\n"
                              "\r\n"
                              "[HKEY_LOCAL_MACHINE\\A\\X]\r\n"
                              "\"v\"=dword:00000001\r\n"
                              "\r\n"
                              "[HKEY_LOCAL_MACHINE\\B]\r\n"
                              "\r\n"
                              "[HKEY_LOCAL_MACHINE\\B\\Y]\r\n"
                              "\r\n");
}

TEST(HiveTextLayout, UserHiveSectionsNameTheirRootAndKeepUnicodeKeyNames)
{
    Hive hive("HKEY_USERS\\S-1-5-21-1-2-3-1001");
    hive.set_string("Software\\Ünïcode ключ", "v", "x");
    const std::string text = hive.to_text();
    EXPECT_NE(text.find("[HKEY_USERS\\S-1-5-21-1-2-3-1001\\Software\\Ünïcode ключ]\r\n"), std::string::npos);
    Hive back("HKEY_USERS\\S-1-5-21-1-2-3-1001");
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(Hive::parse(text, "u.reg", back, diags));
    EXPECT_NE(back.find("software\\ÜNÏCODE КЛЮЧ"), nullptr);
    EXPECT_EQ(back.to_text(), text);
}

TEST(HiveTextRead, SectionsInAnyOrderAndCaseBuildOneTree)
{
    const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\A\\B]\r\n"
                             "[HKEY_LOCAL_MACHINE\\A\\B\\C]\r\n"
                             "[HKEY_LOCAL_MACHINE\\A\\D]\r\n"
                             "[HKEY_LOCAL_MACHINE\\E]\r\n"
                             "[hkey_local_machine\\a\\b\\F]\r\n"
                             "[HKEY_LOCAL_MACHINE\\A\\B]\r\n"
                             "\"v\"=dword:00000002\r\n"
                             "[HKEY_LOCAL_MACHINE\\A\\BX]\r\n"
                             "[HKEY_LOCAL_MACHINE\\A\\B\\C\\G]\r\n";
    const Hive hive = reparse(text);
    EXPECT_EQ(hive.to_text(), "Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE]\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\A]\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\A\\B]\r\n\"v\"=dword:00000002\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\A\\B\\C]\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\A\\B\\C\\G]\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\A\\B\\F]\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\A\\BX]\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\A\\D]\r\n\r\n"
                              "[HKEY_LOCAL_MACHINE\\E]\r\n\r\n");
}

std::string utf16(std::string_view utf8, bool little)
{
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : utf8_to_utf16(utf8)) {
        const char lo = static_cast<char>(c & 0xFF);
        const char hi = static_cast<char>(c >> 8);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

struct EncodingCase
{
    const char* label;
    std::string bytes;
};

class HiveTextEncodings : public ::testing::TestWithParam<EncodingCase>
{};

constexpr std::string_view kCanonical = "Windows Registry Editor Version 5.00\r\n"
                                        "\r\n"
                                        "[HKEY_LOCAL_MACHINE]\r\n"
                                        "\r\n"
                                        "[HKEY_LOCAL_MACHINE\\Software]\r\n"
                                        "\"Name\"=\"Wert ü\"\r\n"
                                        "\"Bin\"=hex:01,02,03\r\n"
                                        "\r\n";

std::string with_lf(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c != '\r') {
            out.push_back(c);
        }
    }
    return out;
}

TEST_P(HiveTextEncodings, ReadsToTheSameHive)
{
    Hive hive("HKEY_LOCAL_MACHINE");
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(Hive::parse(GetParam().bytes, "e.reg", hive, diags)) << diags.front().text();
    EXPECT_EQ(hive.to_text(), kCanonical);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HiveTextEncodings,
    ::testing::Values(EncodingCase{"utf8_crlf", std::string(kCanonical)}, EncodingCase{"utf8_lf", with_lf(kCanonical)},
                      EncodingCase{"utf8_bom", "\xEF\xBB\xBF" + std::string(kCanonical)},
                      EncodingCase{"utf16le_bom", utf16(kCanonical, true)},
                      EncodingCase{"utf16be_bom", utf16(with_lf(kCanonical), false)},
                      EncodingCase{"comments_blanks_and_case", "Windows Registry Editor Version 5.00\n"
                                                               "; exported by hand\n"
                                                               "\n"
                                                               "   [hkey_local_machine\\Software]   \n"
                                                               "  ; a comment between values\n"
                                                               "\"Name\" = \"Wert ü\"\n"
                                                               "\"Bin\"=HEX:01, 02,\\\n"
                                                               "     03\n"}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace tarvolo::platform::lab
