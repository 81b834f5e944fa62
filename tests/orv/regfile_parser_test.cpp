// The registration-file reader over fixed texts: what it fires, in order, and which errors it
// reports with which line. No registry is involved: the events are recorded.

#include <gtest/gtest.h>

#include "orv/orv_error.h"
#include "orv/regfile_parser.h"
#include "orv/registry_names.h"

namespace tarvolo::orv {
namespace {

// Encodes bytes as lower-case hex, two digits per byte and no separators, so binary events compare
// as plain text. For example, {0x01, 0xff} gives "01ff", and an empty vector gives "".
std::string hex(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const auto b : bytes) {
        // The high nibble comes first. For a uint8_t, both b >> 4 and b & 15 fall in 0..15, so
        // each indexes one of the sixteen digits and never reaches the terminator.
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// Runs the reader and gives "event|event|..." and the error texts.
struct Recorded
{
    // Events joined by "|" in the order the parser fired them; empty when nothing fired.
    std::string events;
    // A raised error first, with a "raised: " prefix, then whatever Errors() holds afterwards.
    std::vector<std::string> errors;
};

// Builds a fresh parser named "t.reg", which is the name every expected error text carries. It
// hooks each handler to a short text form, runs the content and gathers both kinds of error. With
// continue_on_error false, an error is expected to arrive as an OrvError exception instead of only
// in Errors().
Recorded record(std::string_view content, bool continue_on_error = true)
{
    Recorded out;
    TOrvRegFileParser parser("t.reg");
    parser.SetContinueOnError(continue_on_error);
    auto add = [&](const std::string& event) {
        // The separator goes only between events, so one event has no "|" and no events leave the
        // string empty.
        if (!out.events.empty()) {
            out.events += "|";
        }
        out.events += event;
    };
    parser.SetOnRootChanged([&](platform::RootKey root) { add("root " + OrvGetRootKeyName(root)); });
    parser.SetOnKeyChanged([&](const std::string& key) { add("key " + key); });
    parser.SetOnDeleteKey([&](const std::string& key) { add("del " + key); });
    // The dword is printed in decimal, so dword:0000002a appears as d=42.
    parser.SetOnDwordValue([&](const std::string& n, std::uint32_t v) { add("dword " + n + "=" + std::to_string(v)); });
    parser.SetOnStringValue([&](const std::string& n, const std::string& t) { add("sz " + n + "=" + t); });
    parser.SetOnDeleteValue([&](const std::string& n) { add("delv " + n); });
    parser.SetOnBinaryValue(
        [&](bool wide, const std::string& n, const std::vector<std::uint8_t>& b, std::uint32_t type) {
            // The prefix shows the wide flag and the numeric type. hex: with no type shows as
            // bin3, and hex(7) shows as bin7. In the table, the UTF-16 inputs are the ones
            // expected to show wbin.
            add(std::string(wide ? "wbin" : "bin") + std::to_string(type) + " " + n + "=" + hex(b));
        });
    // Only OrvError is caught here; any other exception escapes and fails the test.
    try {
        parser.ExecuteContent(content);
    } catch (const OrvError& e) {
        out.errors.push_back(std::string("raised: ") + e.what());
    }
    // Errors() is read even after a raise, so stopping mode records both the raised text and any
    // errors collected before it.
    for (const auto& e : parser.Errors()) {
        out.errors.push_back(e);
    }
    return out;
}

// Makes a UTF-16 file image from ASCII text: a byte order mark (FF FE little-endian, FE FF
// big-endian), then each char paired with a zero byte on the side the order needs. For example,
// "A" little-endian gives FF FE 41 00. Each char becomes one code unit, so only ASCII input comes
// out right.
std::string utf16(std::string_view ascii, bool big_endian = false)
{
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        if (big_endian) {
            out.push_back('\0');
            out.push_back(c);
        } else {
            out.push_back(c);
            out.push_back('\0');
        }
    }
    return out;
}

// One table row. The title names the generated test; events and errors are the exact strings
// record() must produce.
struct ParseCase
{
    const char* title;
    std::string content;
    std::string events;
    std::vector<std::string> errors;
};

// gtest uses this PrintTo to describe a parameter in failure output, so a failing row shows its
// title instead of the raw file bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.title;
}

class RegFileReader : public ::testing::TestWithParam<ParseCase>
{};

// Rows run in continuing mode, so errors lists every reported line and events include statements
// after the first error.
TEST_P(RegFileReader, FiresEventsAndReportsErrors)
{
    const auto& c = GetParam();
    const Recorded got = record(c.content);
    EXPECT_EQ(got.events, c.events);
    EXPECT_EQ(got.errors, c.errors);
}

const std::string kSyntax = "Syntax error in reg file t.reg at line ";

// Besides plain forms, the rows pin down edge cases. Type numbers in hex(...) are hexadecimal: b
// is 11 and 10 is 16. A root-only section is empty key "" in v5 but a syntax error in v4. Values
// under a failed section or a delete section fire nothing until the next valid section. An unknown
// line stops all reading. The last string line needs no line break, but an unfinished hex line or
// continuation is an error. The name generator makes each title a test name, so titles must stay
// unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, RegFileReader,
    ::testing::Values(
        ParseCase{"all_value_forms",
                  "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n\"s\"=\"C:\\\\dir\\\\\"\r\n"
                  "@=\"default\"\r\n\"d\"=dword:0000002a\r\n\"b\"=hex:01,ff\r\n\"m\"=hex(7):61,00,00\r\n"
                  "\"gone\"=-\r\n",
                  "root HKEY_LOCAL_MACHINE|key SOFTWARE\\X|sz s=C:\\dir\\|sz =default|dword d=42|bin3 b=01ff|"
                  "bin7 m=610000|delv gone",
                  {}},
        // What Windows' editor exports: hexadecimal type numbers, escaped names.
        ParseCase{"real_export_types_and_names",
                  utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\MountedDevices]\r\n"
                        "\"\\\\DosDevices\\\\C:\"=hex:01\r\n\"a\\\"b\"=hex(b):02,00,00,00,00,00,00,00\r\n"
                        "\"odd\"=hex(ffff0011):03\r\n\"big\"=hex(10):04\r\n"),
                  "root HKEY_LOCAL_MACHINE|key SYSTEM\\MountedDevices|wbin3 \\DosDevices\\C:=01|"
                  "wbin11 a\"b=0200000000000000|wbin4294901777 odd=03|wbin16 big=04",
                  {}},
        ParseCase{"comments_before_the_header",
                  "; exported\r\n\r\n   ; again\r\nREGEDIT4\r\n[HKLM\\A]\r\n; inside\r\n\"v\"=\"1\"\r\n",
                  "root HKEY_LOCAL_MACHINE|key A|sz v=1",
                  {}},
        ParseCase{"bad_header",
                  "REGEDIT5\r\n[HKLM\\A]\r\n\"v\"=\"1\"\r\n",
                  "",
                  {"Bad file format, only able to parse Regedit v4 and v5"}},
        ParseCase{"empty_file", "", "", {"Bad file format, only able to parse Regedit v4 and v5"}},
        ParseCase{"continuation_lines",
                  "REGEDIT4\n[HKLM\\A]\n\"b\"=hex:01,02,\\\n  03,04,\\\n  05\n\"after\"=dword:1\n",
                  "root HKEY_LOCAL_MACHINE|key A|bin3 b=0102030405|dword after=1",
                  {}},
        ParseCase{"v5_utf16_root_only_section",
                  utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE]\r\n\"v\"=\"1\"\r\n"),
                  "root HKEY_LOCAL_MACHINE|key |sz v=1",
                  {}},
        ParseCase{"v5_utf16_big_endian",
                  utf16("Windows Registry Editor Version 5.00\r\n[HKLM\\A]\r\n\"w\"=hex(2):41,00,00,00\r\n", true),
                  "root HKEY_LOCAL_MACHINE|key A|wbin2 w=41000000",
                  {}},
        ParseCase{"v4_root_only_section_is_a_syntax_error",
                  "REGEDIT4\r\n[HKEY_LOCAL_MACHINE]\r\n\"v\"=\"1\"\r\n[HKLM\\B]\r\n\"w\"=\"2\"\r\n",
                  "root HKEY_LOCAL_MACHINE|key B|sz w=2",
                  {kSyntax + "2"}},
        ParseCase{"delete_sections",
                  "REGEDIT4\r\n[-HKEY_CURRENT_USER\\Software\\Bad]\r\n[HKCU\\Software\\Bad]\r\n\"v\"=\"1\"\r\n",
                  "root HKEY_CURRENT_USER|del Software\\Bad|key Software\\Bad|sz v=1",
                  {}},
        ParseCase{"values_after_a_delete_section_go_nowhere",
                  "REGEDIT4\r\n[HKLM\\A]\r\n[-HKLM\\B]\r\n\"v\"=\"1\"\r\n",
                  "root HKEY_LOCAL_MACHINE|key A|del B",
                  {kSyntax + "4"}},
        ParseCase{"values_of_a_bad_section_are_not_written_to_the_key_before",
                  "REGEDIT4\r\n[HKLM\\A]\r\n\"x\"=\"1\"\r\n[HKXX\\B]\r\n\"y\"=\"2\"\r\n[HKLM\\C]\r\n\"z\"=\"3\"\r\n",
                  "root HKEY_LOCAL_MACHINE|key A|sz x=1|key C|sz z=3",
                  {kSyntax + "4"}},
        ParseCase{"same_path_under_another_root_opens_the_key_again",
                  "REGEDIT4\r\n[HKLM\\S\\X]\r\n[HKCU\\S\\X]\r\n\"v\"=\"1\"\r\n",
                  "root HKEY_LOCAL_MACHINE|key S\\X|root HKEY_CURRENT_USER|key S\\X|sz v=1",
                  {}},
        ParseCase{"an_unknown_line_ends_the_reading",
                  "REGEDIT4\r\n[HKLM\\A]\r\ngarbage\r\n\"v\"=\"1\"\r\n",
                  "root HKEY_LOCAL_MACHINE|key A",
                  {kSyntax + "3"}},
        ParseCase{"writer_error_comments_are_reported_and_reading_goes_on",
                  "REGEDIT4\r\n\r\n:: ERROR: Access is denied.\r\n[HKLM\\A]\r\n\"v\"=\"1\"\r\n",
                  "root HKEY_LOCAL_MACHINE|key A|sz v=1",
                  {"Error in reg file t.reg at line 3: ERROR: Access is denied."}},
        ParseCase{"broken_values_are_each_reported",
                  "REGEDIT4\r\n[HKLM\\A]\r\n\"a\"=\"open\r\n\"b\"=hex:1,zz\r\n\"c\"=hex:123\r\n\"d\"=dword:\r\n"
                  "\"e\"=dword:123456789\r\n\"f\"=word:1\r\n\"g\"\r\n\"h\"=hex(x):00\r\n\"i\"=hex:00,\r\n"
                  "\"ok\"=hex(0):\r\n",
                  "root HKEY_LOCAL_MACHINE|key A|bin0 ok=",
                  {kSyntax + "3", kSyntax + "4", kSyntax + "5", kSyntax + "6", kSyntax + "7", kSyntax + "8",
                   kSyntax + "9", kSyntax + "10", kSyntax + "11"}},
        ParseCase{"broken_sections_are_each_reported",
                  "REGEDIT4\r\n[HKLM\\A\r\n[HKLM\\]\r\n[HKLM\\A\\\\B]\r\n[-HKLM]\r\n[HKLM\\ok]\r\n",
                  "root HKEY_LOCAL_MACHINE|key ok",
                  {kSyntax + "2", kSyntax + "3", kSyntax + "4", kSyntax + "5"}},
        ParseCase{"a_file_ending_inside_a_continuation",
                  "REGEDIT4\r\n[HKLM\\A]\r\n\"b\"=hex:01,\\\r\n",
                  "root HKEY_LOCAL_MACHINE|key A",
                  {kSyntax + "3"}},
        ParseCase{"a_last_hex_line_without_its_line_break",
                  "REGEDIT4\r\n[HKLM\\A]\r\n\"s\"=\"x\"\r\n\"b\"=hex:01,02",
                  "root HKEY_LOCAL_MACHINE|key A|sz s=x",
                  {kSyntax + "4"}},
        ParseCase{"a_last_string_line_without_its_line_break",
                  "REGEDIT4\r\n[HKLM\\A]\r\n\"s\"=\"x\\\"y\"",
                  "root HKEY_LOCAL_MACHINE|key A|sz s=x\"y",
                  {}},
        ParseCase{"quotes_in_names_and_data",
                  "REGEDIT4\r\n[HKLM\\A]\r\n\"say \"hi\" now\"=\"a \"quoted\" text\"\r\n",
                  "root HKEY_LOCAL_MACHINE|key A|sz say \"hi\" now=a \"quoted\" text",
                  {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.title); });

TEST(RegFileReaderModes, WithoutContinueOnErrorNothingAfterTheErrorIsApplied)
{
    const Recorded got = record("REGEDIT4\r\n[HKLM\\A]\r\n\"a\"=\"1\"\r\n\"b\"=hex:zz\r\n\"c\"=\"3\"\r\n", false);
    EXPECT_EQ(got.events, "root HKEY_LOCAL_MACHINE|key A|sz a=1");
    EXPECT_EQ(got.errors, std::vector<std::string>{"raised: Syntax error in reg file t.reg at line 4"});
}

TEST(RegFileReaderModes, AFailingEventIsReportedWithItsReasonAndReadingGoesOn)
{
    TOrvRegFileParser parser("t.reg");
    parser.SetContinueOnError(true);
    std::vector<std::string> written;
    parser.SetOnStringValue([&](const std::string& name, const std::string&) {
        if (name == "bad") {
            throw OrvError("Failed to set data for 'bad'");
        }
        written.push_back(name);
    });
    // ExecuteContent returns false when any error was collected, even though the parser itself
    // raised nothing.
    EXPECT_FALSE(parser.ExecuteContent("REGEDIT4\n[HKLM\\A]\n\"bad\"=\"1\"\n\"good\"=\"2\"\n"));
    EXPECT_EQ(written, std::vector<std::string>{"good"});
    EXPECT_EQ(parser.Errors(),
              std::vector<std::string>{"Error in reg file t.reg at line 3: Failed to set data for 'bad'"});
}

// With no OnDeleteKey handler set, a delete section is expected to produce an error for its line
// rather than being skipped quietly.
TEST(RegFileReaderModes, ADeleteSectionWithoutHandlerIsReported)
{
    TOrvRegFileParser parser("t.reg");
    parser.SetContinueOnError(true);
    EXPECT_FALSE(parser.ExecuteContent("REGEDIT4\n[-HKLM\\A]\n"));
    EXPECT_EQ(parser.Errors(),
              std::vector<std::string>{"Error in reg file t.reg at line 2: OnDeleteMergeKey not implemented"});
}

TEST(RegFileReaderModes, AFailedKeySkipsItsValues)
{
    TOrvRegFileParser parser("t.reg");
    parser.SetContinueOnError(true);
    std::vector<std::string> written;
    parser.SetOnKeyChanged([](const std::string& key) {
        if (key == "B") {
            throw OrvError("Unable to open Key: B");
        }
    });
    parser.SetOnStringValue([&](const std::string& name, const std::string&) { written.push_back(name); });
    parser.ExecuteContent("REGEDIT4\n[HKLM\\A]\n\"a\"=\"1\"\n[HKLM\\B]\n\"b\"=\"2\"\n");
    EXPECT_EQ(written, std::vector<std::string>{"a"});
    EXPECT_EQ(parser.Errors(), std::vector<std::string>{"Error in reg file t.reg at line 4: Unable to open Key: B"});
}

} // namespace
} // namespace tarvolo::orv
