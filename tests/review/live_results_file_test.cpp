/*
 * Checks the live results list file in both directions. encode_live_file and decode_live_file turn
 * lines (caption, sub-item texts, icon) into bytes that begin with "LVF", and turn those bytes
 * back into lines. save_live_file and load_live_file do the same against a file on disk. All four
 * report through a LiveFileOutcome, which carries an error code, a detail text, the decoded lines
 * and counters such as cut_texts. The tests pin the exact bytes of one line, round trips,
 * Windows-1252 input, the refusal of truncated or oversized input, the 65535 limits, messages for
 * missing or foreign files, and that a save replaces the file whole while another process reads
 * it.
 */
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "review/live_results_file.h"
#include "support/lab_builder.h"

namespace tarvolo::review {
namespace {

using namespace std::string_literals;

// Builds a byte string from small integers, each cast to char. For example, bytes_of({3, 0}) gives
// the two bytes 0x03 0x00.
std::string bytes_of(std::initializer_list<int> values)
{
    std::string out;
    for (const int value : values) {
        out += static_cast<char>(value);
    }
    return out;
}

std::string read_all(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file in binary. A missing file gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::filesystem::path& file, const std::string& bytes)
{
    // Truncates and rewrites the file in binary, so the tests can seed a file or create the stop
    // marker.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

const LiveFileLine kWorkgroupLine{"WORKGROUP", {"PC1", "50", "Done"}, 0};

// The line of the format's own example: caption WORKGROUP, sub-items PC1, 50 and Done, icon 0.
const std::string kExampleRecord = bytes_of({3, 0, 0, 0, 0, 0, 9, 0}) + "WORKGROUP" + bytes_of({3, 0}) + "PC1" +
                                   bytes_of({2, 0}) + "50" + bytes_of({4, 0}) + "Done";

TEST(LiveResultsFile, WritesTheExampleLineByteForByte)
{
    std::string bytes;
    ASSERT_TRUE(encode_live_file({kWorkgroupLine}, bytes).ok());
    // The encoded file is the "LVF" tag, then the line count 1 written as the two bytes 1, 0, then
    // the one record.
    EXPECT_EQ(bytes, "LVF"s + bytes_of({1, 0}) + kExampleRecord);
}

TEST(LiveResultsFile, RoundTripKeepsEveryLineIconAndText)
{
    // The lines cover an empty caption with no sub-items and a negative icon, non-ASCII text, and
    // a single empty sub-item.
    const std::vector<LiveFileLine> lines = {
        kWorkgroupLine,   {"CORP", {"SRV-01", "100", "Connection failed: access is denied (5)"}, 1},
        {"", {}, -7},     {"Café", {"PC-É", "0", "naïve “quoted” – €"}, 2},
        {"ONE", {""}, 0},
    };
    testsupport::TempDir dir;
    const auto file = dir.path() / "results.dat";
    const LiveFileOutcome saved = save_live_file(file, lines);
    ASSERT_TRUE(saved.ok()) << saved.detail;
    // The save reports nothing lossy for these texts.
    EXPECT_FALSE(saved.lossy);
    const LiveFileOutcome loaded = load_live_file(file);
    ASSERT_TRUE(loaded.ok()) << loaded.detail;
    EXPECT_EQ(loaded.lines, lines);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(LiveResultsFile, HeaderWithZeroLinesIsAnEmptyList)
{
    // A count of zero is a valid file with no lines, not a damaged one.
    const LiveFileOutcome loaded = decode_live_file("LVF"s + bytes_of({0, 0}));
    ASSERT_TRUE(loaded.ok());
    EXPECT_TRUE(loaded.lines.empty());
}

TEST(LiveResultsFile, WindowsBytesDecodeAsWindows1252)
{
    // The caption's last byte 0xE9 and the sub-item bytes 0x80, 0x93 and 0x94 are read as
    // Windows-1252 and come back as UTF-8 "é", "€", "“" and "”".
    const std::string file = "LVF"s + bytes_of({1, 0, 1, 0, 1, 0, 0, 0, 4, 0}) + "Caf" + bytes_of({0xE9}) +
                             bytes_of({3, 0, 0x80, 0x93, 0x94});
    const LiveFileOutcome loaded = decode_live_file(file);
    ASSERT_TRUE(loaded.ok()) << loaded.detail;
    ASSERT_EQ(loaded.lines.size(), 1u);
    EXPECT_EQ(loaded.lines[0].caption, "Café");
    EXPECT_EQ(loaded.lines[0].icon, 1);
    EXPECT_EQ(loaded.lines[0].sub_items, std::vector<std::string>{"€“”"});
}

// Every prefix of a three-line file is refused as damaged (or not a list file): none is taken for
// a shorter list.
TEST(LiveResultsFile, EveryTruncationOfAThreeLineFileIsRefused)
{
    std::string bytes;
    ASSERT_TRUE(encode_live_file({kWorkgroupLine, {"D2", {"M2", "5", "x"}, 1}, {"D3", {}, 0}}, bytes).ok());
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const LiveFileOutcome loaded = decode_live_file(std::string_view(bytes).substr(0, size));
        EXPECT_FALSE(loaded.ok()) << "a file cut to " << size << " bytes loaded";
        // Prefixes of 0 to 2 bytes cannot even hold "LVF", so they give NotLiveFile. From 3 bytes
        // on the tag is present, so every cut gives Damaged, including the bare header that
        // announces three lines and holds none.
        EXPECT_EQ(loaded.error, size < 3 ? LiveFileErrc::NotLiveFile : LiveFileErrc::Damaged) << size;
        EXPECT_TRUE(loaded.lines.empty());
    }
    EXPECT_TRUE(decode_live_file(bytes).ok());
}

TEST(LiveResultsFile, HugeCountsInATinyFileAreDamageNotAllocation)
{
    // 65,535 lines announced, each claiming 65,535 sub-items, in a dozen bytes.
    const std::string file = "LVF"s + bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF});
    const LiveFileOutcome loaded = decode_live_file(file);
    // The bytes end long before the announced counts are met, so the result must be Damaged.
    EXPECT_EQ(loaded.error, LiveFileErrc::Damaged);
}

// One limit case: how many lines to save, how many sub-items the last line gets, and the error the
// save must give (Ok within the limit).
struct RefusedCase
{
    const char* name;
    std::size_t lines;
    std::size_t sub_items;
    LiveFileErrc error;
};

class LiveFileLimits : public ::testing::TestWithParam<RefusedCase>
{};

TEST_P(LiveFileLimits, RefusesWhatSixteenBitCountsCannotHold)
{
    const RefusedCase& row = GetParam();
    // The lines start empty and only the last one gets sub-items. Every case has at least one
    // line, so back() is valid.
    std::vector<LiveFileLine> lines(row.lines);
    lines.back().sub_items.resize(row.sub_items);
    testsupport::TempDir dir;
    const auto file = dir.path() / "results.dat";
    // Seeds the target so that a refused save can be shown to leave its old content untouched.
    write_all(file, "older content");
    const LiveFileOutcome saved = save_live_file(file, lines);
    EXPECT_EQ(saved.error, row.error);
    if (row.error != LiveFileErrc::Ok) {
        EXPECT_TRUE(read_all(file) == "older content") << "a refused save must leave the old file";
        // The user message for a refused save must state the 65535 limit.
        EXPECT_NE(live_file_message(saved, file).find("65535"), std::string::npos);
    } else {
        const LiveFileOutcome loaded = load_live_file(file);
        ASSERT_TRUE(loaded.ok()) << loaded.detail;
        EXPECT_EQ(loaded.lines.size(), row.lines);
        EXPECT_EQ(loaded.lines.back().sub_items.size(), row.sub_items);
    }
}

// Each limit is tried at 65535, which must save and load back, and at 65536, which must be refused
// with its own error.
INSTANTIATE_TEST_SUITE_P(Counts, LiveFileLimits,
                         ::testing::Values(RefusedCase{"LinesAtLimit", 65535, 0, LiveFileErrc::Ok},
                                           RefusedCase{"LinesOver", 65536, 0, LiveFileErrc::TooManyLines},
                                           RefusedCase{"SubItemsAtLimit", 1, 65535, LiveFileErrc::Ok},
                                           RefusedCase{"SubItemsOver", 1, 65536, LiveFileErrc::TooManySubItems}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LiveResultsFile, LongTextsAreCutAtTheLengthLimit)
{
    // The 70000-byte caption is cut to 65535. The sub-item is exactly 65535 bytes and stays whole,
    // so cut_texts counts 1.
    LiveFileLine line{std::string(70000, 'a'), {std::string(65535, 'b')}, 0};
    std::string bytes;
    const LiveFileOutcome encoded = encode_live_file({line}, bytes);
    ASSERT_TRUE(encoded.ok());
    EXPECT_EQ(encoded.cut_texts, 1u);
    const LiveFileOutcome loaded = decode_live_file(bytes);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.lines[0].caption, std::string(65535, 'a'));
    EXPECT_EQ(loaded.lines[0].sub_items[0], std::string(65535, 'b'));
}

TEST(LiveResultsFile, LoadErrorsNameTheFileWithoutItsFolder)
{
    testsupport::TempDir dir;
    const auto missing = dir.path() / "gone.dat";
    const LiveFileOutcome absent = load_live_file(missing);
    EXPECT_EQ(absent.error, LiveFileErrc::Missing);
    // Messages end in "\r", and a missing file also sets the caption "File Exists".
    EXPECT_EQ(live_file_message(absent, missing), "File \"gone.dat\" does not exist!\r");
    EXPECT_EQ(live_file_caption(absent), "File Exists");

    const auto other = dir.path() / "other.dat";
    // The file exists but does not start with "LVF", so the load gives NotLiveFile rather than
    // Damaged.
    write_all(other, "MZP\x01\x00");
    const LiveFileOutcome wrong = load_live_file(other);
    EXPECT_EQ(wrong.error, LiveFileErrc::NotLiveFile);
    EXPECT_EQ(live_file_message(wrong, other), "\"other.dat\" is not a ListView file!\r");
}

// A reader in another process, reading while the file is saved again and again, only ever sees a
// whole file: the old one or the new one.
TEST(LiveResultsFile, AReaderInAnotherProcessNeverSeesAPartialFile)
{
    testsupport::TempDir dir;
    const auto file = dir.path() / "results.dat";
    const auto stop = dir.path() / "stop";
    std::vector<LiveFileLine> lines;
    for (int i = 0; i < 300; ++i) {
        lines.push_back({"DOMAIN", {"PC" + std::to_string(i), "100", std::string(200, 'x')}, i % 2});
    }
    ASSERT_TRUE(save_live_file(file, lines).ok());
    const pid_t reader = fork();
    ASSERT_NE(reader, -1);
    // The forked child loads the file in a loop. It exits with 1 if any load failed or had a line
    // count other than 300. _exit skips the exit handlers and static teardown that the child
    // copied from the test process.
    if (reader == 0) {
        int bad = 0;
        int reads = 0;
        // Requiring reads > 0 makes the child load at least once, even if the parent has already
        // written the stop file.
        while (!std::filesystem::exists(stop) || reads == 0) {
            const LiveFileOutcome loaded = load_live_file(file);
            ++reads;
            if (!loaded.ok() || loaded.lines.size() != 300) {
                ++bad;
            }
        }
        _exit(bad == 0 ? 0 : 1);
    }
    for (int round = 0; round < 200; ++round) {
        // Each round changes one text, so every save writes new content with the same line count.
        lines[0].sub_items[2] = "round " + std::to_string(round);
        ASSERT_TRUE(save_live_file(file, lines).ok()) << round;
    }
    write_all(stop, "");
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the reader saw a partial file";
}

} // namespace
} // namespace tarvolo::review
