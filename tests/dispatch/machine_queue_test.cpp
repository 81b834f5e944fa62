// Machine-queue sources: the entry values each source writes, the IP range and the import lists.
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "dispatch/ip_range.h"
#include "dispatch/machine_queue.h"
#include "dispatch/queue_import.h"
#include "dispatch_fixture.h"
#include "platform/text.h"

namespace tarvolo::dispatch::test {
namespace {

std::optional<std::string> fake_forward(std::string_view name)
{
    if (name == "known" || name == "KNOWN") {
        return std::string("10.0.0.5");
    }
    return std::nullopt;
}

// ---- entries ------------------------------------------------------------------------------------

TEST(QueueEntries, TypedNamesLoseCommasAndAreUpperCasedUntrimmed)
{
    // "pc1,pc2" becomes "PC1PC2": the comma is removed and the rest upper-cased. The resolver
    // gives nothing for that name, so the address stays empty.
    const auto entry = typed_entry("CORP", "pc1,pc2", fake_forward);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->machine, "PC1PC2");
    EXPECT_EQ(entry->image_index, kUndetermined);
    EXPECT_EQ(entry->ip, "");
    EXPECT_EQ(entry->operating_system, "Unknown");
    EXPECT_EQ(entry->user_name, "Unknown");
    EXPECT_EQ(entry->descriptions, "");
    // Input that is only spaces, or only a comma, gives no entry. Spaces around a name are kept,
    // as the " WS1 " case shows.
    EXPECT_FALSE(typed_entry("CORP", "   ", fake_forward).has_value());
    EXPECT_FALSE(typed_entry("CORP", ",", fake_forward).has_value());
    EXPECT_EQ(typed_entry("CORP", " ws1 ", fake_forward)->machine, " WS1 ");
    EXPECT_EQ(typed_entry("CORP", "known", fake_forward)->ip, "10.0.0.5");
}

TEST(QueueEntries, EachSourceWritesItsOwnValues)
{
    const QueueEntry imported = imported_entry("CORP", "known", "", fake_forward);
    EXPECT_EQ(imported.machine, "KNOWN");
    EXPECT_EQ(imported.ip, "10.0.0.5");
    EXPECT_EQ(imported.descriptions, "Unknown");
    EXPECT_EQ(imported_entry("CORP", "x", "10.1.1.1", fake_forward).ip, "10.1.1.1");

    const auto address = *platform::ipv4_from_text("10.0.0.7");
    // An empty domain becomes "DOMAIN". With no reverse name, the address text serves as the
    // machine name.
    const QueueEntry unnamed = range_entry("", address, [](platform::Ipv4) { return std::optional<std::string>{}; });
    EXPECT_EQ(unnamed.domain, "DOMAIN");
    EXPECT_EQ(unnamed.machine, "10.0.0.7");
    EXPECT_EQ(unnamed.ip, "10.0.0.7");
    const QueueEntry named =
        range_entry("LAB", address, [](platform::Ipv4) { return std::optional<std::string>("ws7.lab"); });
    EXPECT_EQ(named.machine, "ws7.lab"); // not upper-cased
    EXPECT_EQ(named.domain, "LAB");
    EXPECT_EQ(named.product_name, "Unknown");

    // A domain member gets an empty operating system, where typed entries get "Unknown".
    const QueueEntry member = domain_entry("CORP", "known", fake_forward);
    EXPECT_EQ(member.ip, "10.0.0.5");
    EXPECT_EQ(member.operating_system, "");
    EXPECT_EQ(member.image_index, kUndetermined);
}

// The three typed entries are built with an empty resolver. The store must give them back in
// insertion order, with ascending ids and duplicates kept.
TEST_F(DispatchTest, QueueEntriesRoundTripThroughTheStoreInOrder)
{
    std::vector<QueueEntry> entries;
    for (const char* name : {"B", "A", "B"}) {
        entries.push_back(*typed_entry("CORP", name, {}));
    }
    entries[1].custom_data1 = "one";
    ASSERT_TRUE(append_machine_queue(session(), entries).status.ok());
    auto read = read_machine_queue(session());
    ASSERT_TRUE(read.ok()) << read.status();
    ASSERT_EQ(read->size(), 3u);
    EXPECT_EQ((*read)[0].machine, "B");
    EXPECT_EQ((*read)[1].machine, "A");
    EXPECT_EQ((*read)[1].custom_data1, "one");
    EXPECT_EQ((*read)[2].machine, "B"); // duplicates stay
    EXPECT_LT((*read)[0].id, (*read)[1].id);
    EXPECT_EQ((*read)[2].operating_system, "Unknown");
}

struct NameCase
{
    const char* name;
    bool ok;
};

class ComputerNames : public ::testing::TestWithParam<NameCase>
{};

TEST_P(ComputerNames, AreCheckedForWhatCannotReachAComputer)
{
    // A name passes when computer_name_problem returns no value. ok marks the names expected to
    // pass.
    EXPECT_EQ(!computer_name_problem(GetParam().name).has_value(), GetParam().ok) << GetParam().name;
}

// Empty names, spaces, backslashes, asterisks and tabs are refused; plain, dotted and address
// names pass. Each name holding raw bytes passes or is refused exactly as listed.
INSTANTIATE_TEST_SUITE_P(Cases, ComputerNames,
                         ::testing::Values(NameCase{"WS001", true}, NameCase{"10.0.0.1", true},
                                           NameCase{"ws-1.corp.example", true}, NameCase{"", false},
                                           NameCase{"two words", false}, NameCase{"a\\b", false},
                                           NameCase{"pc*", false}, NameCase{"x\ty", false},
                                           NameCase{"caf\xC3\xA9", true}, NameCase{"\xC4\xD6\xDCPC", false},
                                           NameCase{"PC\xE2\x82", false}));

// ---- IP range -----------------------------------------------------------------------------------

struct RangeCase
{
    const char* from;
    const char* to;
    // When size is 0, the range must be refused and its message must contain message_part.
    std::uint64_t size; // 0: refused
    const char* message_part;
};

class IpRanges : public ::testing::TestWithParam<RangeCase>
{};

// parse_ip_range yields either an IpRange or an error text. On an unexpected refusal, the streamed
// std::get runs only on failure, when the variant holds the text.
TEST_P(IpRanges, AreValidatedAndInclusive)
{
    const RangeCase& c = GetParam();
    const auto parsed = parse_ip_range(c.from, c.to);
    if (c.size == 0) {
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_NE(std::get<std::string>(parsed).find(c.message_part), std::string::npos)
            << std::get<std::string>(parsed);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<IpRange>(parsed)) << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<IpRange>(parsed).size(), c.size);
}

INSTANTIATE_TEST_SUITE_P(Cases, IpRanges,
                         ::testing::Values(RangeCase{"192.168.1.10", "192.168.1.10", 1, ""},
                                           RangeCase{"10.0.0.254", "10.0.1.1", 4, ""},
                                           RangeCase{"10.0.0.0", "10.0.255.255", 65536, ""},
                                           RangeCase{"10.0.0.0", "10.1.0.0", 0, "at most 65536"},
                                           RangeCase{"192.168.1.10", "192.168.1.9", 0, "is above TO"},
                                           RangeCase{"192.168.1", "192.168.1.9", 0, "FROM \"192.168.1\" is not"},
                                           RangeCase{"1.2.3.4", "1.2.3.256", 0, "TO \"1.2.3.256\" is not"},
                                           RangeCase{"", "1.2.3.4", 0, "FROM"},
                                           RangeCase{"a.b.c.d", "1.2.3.4", 0, "FROM"}));

TEST(IpRangeWalk, CarriesAcrossOctetsAndKeepsBothEnds)
{
    const auto parsed = parse_ip_range("10.0.0.254", "10.0.1.1");
    const auto addresses = std::get<IpRange>(parsed).addresses();
    std::vector<std::string> texts;
    for (const auto a : addresses) {
        texts.push_back(platform::ipv4_to_text(a));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"10.0.0.254", "10.0.0.255", "10.0.1.0", "10.0.1.1"}));
    const auto top = std::get<IpRange>(parse_ip_range("255.255.255.254", "255.255.255.255")).addresses();
    EXPECT_EQ(top.size(), 2u);
}

// ---- import lists -------------------------------------------------------------------------------

TEST(ImportLists, TextListsTakeOneNamePerLineAndReportBadLines)
{
    const ImportList list = parse_import_text("WS1\r\n\r\n  ws2  \nbad name\nWS*3\nWS4", ImportFormat::Text);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.names.size(), 3u);
    EXPECT_EQ(list.names[0].name, "WS1");
    EXPECT_EQ(list.names[1].name, "ws2");
    EXPECT_EQ(list.names[1].line, 3);
    EXPECT_EQ(list.names[2].line, 6);
    ASSERT_EQ(list.problems.size(), 2u);
    EXPECT_EQ(list.problems[0].line, 4);
    EXPECT_EQ(list.problems[1].line, 5);
}

TEST(ImportLists, CsvListsTakeNameDomainAndAddress)
{
    const ImportList list = parse_import_text("name,domain,ip\nWS1\nWS2,LAB\n\"WS3\",LAB,10.0.0.3\nWS4,LAB,10.0.0\n"
                                              "WS5,LAB,10.0.0.5,extra\n,LAB\n",
                                              ImportFormat::Csv);
    ASSERT_EQ(list.names.size(), 3u);
    EXPECT_EQ(list.names[0].domain, "");
    EXPECT_EQ(list.names[1].domain, "LAB");
    EXPECT_EQ(list.names[2].name, "WS3");
    EXPECT_EQ(list.names[2].ip, "10.0.0.3");
    ASSERT_EQ(list.problems.size(), 3u);
    EXPECT_EQ(list.problems[0].line, 5);
    EXPECT_NE(list.problems[0].text.find("10.0.0"), std::string::npos);
    EXPECT_EQ(list.problems[1].line, 6);
    EXPECT_EQ(list.problems[2].line, 7);
}

// Lines a hostile or damaged list may hold: each is refused with its number, and the message
// quotes it as text that cannot drive a terminal and stays short.
struct HostileLine
{
    const char* name;
    std::string text;
    ImportFormat format;
    int line;
    // The fragment the problem message must contain, with raw bytes written in backslash-x form.
    const char* says;
};

// Prints only the case name, so gtest output never shows the raw line, such as the 100000-byte
// one.
void PrintTo(const HostileLine& c, std::ostream* os)
{
    *os << c.name;
}

class HostileImportLines : public ::testing::TestWithParam<HostileLine>
{};

TEST_P(HostileImportLines, AreRefusedWithTheirNumberAndQuotedHarmlessly)
{
    const HostileLine& c = GetParam();
    const ImportList list = parse_import_text("WS1\n" + c.text + "\nWS2\n", c.format);
    ASSERT_EQ(list.names.size(), 2u) << "the good lines are kept";
    ASSERT_EQ(list.problems.size(), 1u);
    const ImportProblem& problem = list.problems[0];
    EXPECT_EQ(problem.line, c.line);
    EXPECT_NE(problem.text.find(c.says), std::string::npos) << problem.text;
    // The message must be valid UTF-8, shorter than 400 bytes (even for the 100000-byte line), and
    // free of bytes below 0x20 and of 0x7f.
    EXPECT_TRUE(platform::is_valid_utf8(problem.text));
    EXPECT_LT(problem.text.size(), 400u);
    for (const char ch : problem.text) {
        EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << problem.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileImportLines,
    ::testing::Values(HostileLine{"Latin1Name", "\xC4\xD6\xDCPC", ImportFormat::Text, 2, "\\xc4\\xd6\\xdcPC"},
                      HostileLine{"TerminalTitle", "\x1b]0;pwned\x07", ImportFormat::Text, 2, "\\x1b]0;pwned\\x07"},
                      HostileLine{"HugeLine", std::string(100'000, 'A'), ImportFormat::Text, 2, "more bytes"},
                      HostileLine{"CsvDomainNotText", "WS3,\xFFLAB", ImportFormat::Csv, 2, "not UTF-8"},
                      HostileLine{"CsvDomainEscape", "WS3,LAB\x1b[2J", ImportFormat::Csv, 2, "\\x1b[2J"},
                      HostileLine{"CsvAddressEscape", "WS3,LAB,\x1b[31m1.2.3.4", ImportFormat::Csv, 2, "\\x1b[31m"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImportLists, FilesAreReadByTheirExtension)
{
    testsupport::TempDir dir;
    const auto write = [&](const char* name, const char* text) {
        // Binary mode writes the bytes exactly as given, with no newline translation.
        std::ofstream(dir.path() / name, std::ios::binary) << text;
        return dir.path() / name;
    };
    // The extension is matched regardless of case. In a text list the whole line is the name,
    // comma included, and the leading bytes are dropped from it.
    EXPECT_EQ(read_import_file(write("a.TXT", "\xEF\xBB\xBFWS1,x\n")).names.at(0).name, "WS1,x");
    EXPECT_EQ(read_import_file(write("b.csv", "WS1,LAB\n")).names.at(0).domain, "LAB");
    // An unknown extension and a missing file both give a list that is not ok.
    EXPECT_FALSE(read_import_file(write("c.xls", "WS1\n")).ok());
    EXPECT_FALSE(read_import_file(dir.path() / "missing.txt").ok());
}

} // namespace
} // namespace tarvolo::dispatch::test
