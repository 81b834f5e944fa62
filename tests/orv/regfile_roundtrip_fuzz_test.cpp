// Properties of the registration-file format: whatever the builder writes, the reader applies
// back to the same hive; and malformed files are reported, never applied in part silently.

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "orv/orv_error.h"
#include "orv/regfile_builder.h"
#include "orv/regfile_parser.h"
#include "orv/regfile_writer.h"
#include "orv_test_support.h"
#include "platform/text.h"

namespace tarvolo::orv {
namespace {

using platform::RootKey;
namespace reg = platform::reg;

// A key tree as it reads through the port: path (lower case) -> value name (lower case) -> value.
using Snapshot = std::map<std::string, std::map<std::string, platform::RegValue>>;

// Walks a key depth-first, recording each value under its lower-cased path relative to the start,
// then recursing into each subkey. The start passes "", so a child reads "\k0". Lower-casing both
// paths and names lets same() match entries whose letter case differs.
void snapshot(platform::RegKey& key, const std::string& path, Snapshot& out)
{
    // The entry is created before any value is read, so keys with no values still appear and
    // same() can require them to exist.
    auto& values = out[platform::to_lower(path)];
    // Enumeration stops at the first index that doesn't return Success, which covers both the end
    // of the list and a failure.
    for (std::uint32_t i = 0;; ++i) {
        platform::RegValue value;
        if (key.enum_value(i, value) != platform::err::Success) {
            break;
        }
        values[platform::to_lower(value.name)] = value;
    }
    for (std::uint32_t i = 0;; ++i) {
        std::string name;
        if (key.enum_subkey(i, name) != platform::err::Success) {
            break;
        }
        std::unique_ptr<platform::RegKey> child;
        // An ASSERT in a void helper only leaves this call; the caller carries on with a partial
        // snapshot and the test is marked failed.
        ASSERT_EQ(key.open(name, reg::KeyRead, child), platform::err::Success);
        snapshot(*child, path + "\\" + name, out);
    }
}

// If the key can't be opened, the map stays empty, and same() then reports the first expected key
// as missing.
Snapshot snapshot_of(const std::string& host, const std::string& path)
{
    Snapshot out;
    auto key = test::open_key(host, RootKey::LocalMachine, path);
    if (key) {
        snapshot(*key, "", out);
    }
    return out;
}

// A deterministic generator: the same seed always yields the same sequence of picks, so a failing
// seed reproduces.
class RandomHive
{
public:
    explicit RandomHive(unsigned seed) : m_random(seed) {}

    // Builds 0..max pieces. The pieces include characters that mean something in the file format
    // (backslash, quote, brackets, semicolon, equals, comma, at, minus) and multi-byte UTF-8. When
    // asked, a CRLF or LF follows a piece with a 1-in-21 chance.
    std::string text(std::size_t max, bool with_line_breaks)
    {
        static const std::vector<std::string> kPieces = {"a", "Z", "0",  " ", "\\", "\"", "%", "=",  "[", "]",
                                                         ";", "é", "中", "-", ",",  "'",  "@", "\t", "~"};
        std::string out;
        const std::size_t length = pick(max);
        for (std::size_t i = 0; i < length; ++i) {
            // pick(size - 1) is inclusive, so every piece index 0..size-1 can come up.
            out += kPieces[pick(kPieces.size() - 1)];
            if (with_line_breaks && pick(20) == 0) {
                out += pick(1) == 0 ? "\r\n" : "\n";
            }
        }
        return out;
    }

    std::vector<std::uint8_t> bytes(std::size_t max)
    {
        // Between 0 and max bytes, each uniformly 0..255.
        std::vector<std::uint8_t> out(pick(max));
        for (auto& b : out) {
            b = static_cast<std::uint8_t>(pick(255));
        }
        return out;
    }

    // A value of any type, as the port hands it.
    platform::RegValue value(const std::string& name)
    {
        platform::RegValue v;
        v.name = name;
        // pick(8) gives nine outcomes, 0..8. Both 7 and 8 fall to default, so Binary comes up
        // twice as often as each other type.
        switch (pick(8)) {
        case 0:
            v.type = reg::Sz;
            v.data = platform::reg_sz(text(40, true));
            break;
        case 1:
            v.type = reg::ExpandSz;
            v.data = platform::reg_sz("%SystemRoot%" + text(20, false));
            break;
        case 2:
            v.type = reg::Dword;
            v.data = platform::reg_dword(static_cast<std::uint32_t>(m_random()));
            break;
        case 3:
            v.type = reg::Qword;
            // Two 32-bit draws from mt19937 are combined to cover all 64 bits of the qword.
            v.data = platform::reg_qword((std::uint64_t{m_random()} << 32) | m_random());
            break;
        case 4: {
            v.type = reg::MultiSz;
            std::vector<std::string> texts;
            for (std::size_t i = pick(4); i > 0; --i) {
                texts.push_back("m" + text(10, false));
            }
            v.data = platform::reg_multi_sz(texts);
            break;
        }
        case 5:
            v.type = reg::DwordBigEndian;
            // DwordBigEndian gets 0..4 random bytes, so sizes that don't match a dword are
            // included.
            v.data = bytes(4);
            break;
        case 6:
            // The type is either None or the number 0x1234, with arbitrary data.
            v.type = static_cast<std::uint32_t>(pick(1) == 0 ? reg::None : 0x1234);
            v.data = bytes(30);
            break;
        default:
            v.type = reg::Binary;
            v.data = bytes(pick(1) == 0 ? 300 : 30); // also empty, and exactly at line breaks
            break;
        }
        return v;
    }

    // A value name the format can carry (see IsWritableValueName).
    std::string value_name(std::size_t index)
    {
        // The "v<index>" prefix keeps the up to eight names of one key distinct. When
        // IsWritableValueName rejects the random tail, the bare prefix is used instead.
        std::string name = "v" + std::to_string(index) + text(12, false);
        return TAbstractRegFileBuilder::IsWritableValueName(name) ? name : "v" + std::to_string(index);
    }

    // Uniform over [0, max], both ends included; pick(1) is a coin flip.
    std::size_t pick(std::size_t max) { return std::uniform_int_distribution<std::size_t>(0, max)(m_random); }

private:
    std::mt19937 m_random;
};

class RegFileProperties : public test::OrvLabTest
{
protected:
    // Both hosts exist before any test body runs; SRC is filled and exported, DST receives the
    // import.
    RegFileProperties()
    {
        lab().add_host("SRC", "WORKGROUP", "6.1", 64);
        lab().add_host("DST", "WORKGROUP", "10.0", 64);
    }

    // Fills SRC\SOFTWARE\Trip with random keys and values; returns what DST should read back.
    Snapshot fill(RandomHive& random)
    {
        Snapshot expected;
        // "" stands for SOFTWARE\Trip itself. Each of the 12 new keys is a child of a randomly
        // chosen earlier key, which gives a random tree of 13 keys. The tails add spaces,
        // non-ASCII text, a minus sign and a "]" inside a key name.
        std::vector<std::string> keys{""};
        for (std::size_t k = 0; k < 12; ++k) {
            const std::string parent = keys[random.pick(keys.size() - 1)];
            static const std::vector<std::string> kTails = {"", " x", "é", "-y", "Name With Spaces", "]b"};
            keys.push_back(parent + "\\k" + std::to_string(k) + kTails[random.pick(kTails.size() - 1)]);
        }
        for (const auto& key : keys) {
            const std::string path = "SOFTWARE\\Trip" + key;
            // Keys are visited in creation order, so a parent is always handled before its
            // children.
            EXPECT_NE(test::open_key("SRC", RootKey::LocalMachine, path, true), nullptr);
            // Expected entries use the same lower-cased relative path that snapshot() produces, so
            // keys without values are expected too.
            auto& values = expected[platform::to_lower(key)];
            for (std::size_t i = random.pick(8); i > 0; --i) {
                platform::RegValue value = random.value(random.value_name(i));
                test::set_value("SRC", RootKey::LocalMachine, path, value.name, value.type, value.data);
                values[platform::to_lower(value.name)] = value;
            }
            // About one key in four also gets a default value of type ExpandSz. Random names all
            // start with "v", so this never overwrites one of them.
            if (random.pick(3) == 0) {
                // Default values travel too, with their type.
                const auto data = platform::reg_sz("%default%");
                test::set_value("SRC", RootKey::LocalMachine, path, "", reg::ExpandSz, data);
                values[""] = platform::RegValue{"", reg::ExpandSz, data};
            }
        }
        return expected;
    }
};

// Every key and value of a must exist in b with the same type and bytes. Equal counts, per key and
// overall, then rule out extras in b, because everything in a was already found. The check stops
// at the first difference and leaves the reason in why.
bool same(const Snapshot& a, const Snapshot& b, std::string& why)
{
    for (const auto& [key, values] : a) {
        const auto other = b.find(key);
        if (other == b.end()) {
            why = "key missing: " + key;
            return false;
        }
        for (const auto& [name, value] : values) {
            const auto found = other->second.find(name);
            if (found == other->second.end()) {
                why = "value missing: " + key + "\\" + name;
                return false;
            }
            // Data is compared byte for byte, so a string that gained or lost a terminator counts
            // as different.
            if (found->second.type != value.type || found->second.data != value.data) {
                why = "value differs: " + key + "\\" + name + " type " + std::to_string(found->second.type);
                return false;
            }
        }
        if (values.size() != other->second.size()) {
            why = "extra values in " + key;
            return false;
        }
    }
    if (a.size() != b.size()) {
        why = "extra keys";
        return false;
    }
    return true;
}

// Runs six seeds. Each round clears Trip on both hosts, fills SRC, exports it, imports into DST
// and compares the hive. It then exports DST to check that the file comes back identical.
TEST_F(RegFileProperties, WhatIsExportedImportsBackToTheSameHive)
{
    open();
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomHive random(seed);
        std::vector<std::string> errors;
        // This delete-only file removes whatever the previous seed left under Trip, so each round
        // compares only its own keys.
        test::write_native(file("clear.reg"), "REGEDIT4\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Trip]\r\n");
        ASSERT_TRUE(OrvImportRegFile("SRC", file("clear.reg"), errors, ""));
        ASSERT_TRUE(OrvImportRegFile("DST", file("clear.reg"), errors, ""));
        const Snapshot expected = fill(random);
        std::size_t values = 0;
        for (const auto& [key, list] : expected) {
            values += list.size();
        }
        ASSERT_GT(values, 20u); // the property is only worth something over a real hive
        ASSERT_TRUE(OrvExportToRegFile("SRC", RootKey::LocalMachine, "SOFTWARE\\Trip", true, "", file("trip.reg")));
        ASSERT_TRUE(OrvImportRegFile("DST", file("trip.reg"), errors, "")) << errors.front();
        std::string why;
        EXPECT_TRUE(same(expected, snapshot_of("DST", "SOFTWARE\\Trip"), why)) << why;
        // Exporting what came back gives the same file.
        ASSERT_TRUE(OrvExportToRegFile("DST", RootKey::LocalMachine, "SOFTWARE\\Trip", true, "", file("back.reg")));
        // Comparing the two exports byte for byte also checks that the order and formatting of the
        // written file depend only on the hive's contents.
        EXPECT_EQ(test::read_native(file("back.reg")), test::read_native(file("trip.reg")));
    }
}

// ---- malformed files -----------------------------------------------------------------------

struct ReaderRun
{
    // One entry per fired event, kept apart so check() can compare prefixes event by event.
    std::vector<std::string> events;
    std::vector<std::string> errors;
    bool raised = false;
};

// Like record() in the parser test, with three differences: the root is shown by its numeric
// value, binary data is kept as raw bytes, and the run also checks that ExecuteContent returns
// true exactly when Errors() is empty.
ReaderRun run_reader(std::string_view content, bool continue_on_error)
{
    ReaderRun out;
    TOrvRegFileParser parser("fuzz.reg");
    parser.SetContinueOnError(continue_on_error);
    auto add = [&](std::string event) { out.events.push_back(std::move(event)); };
    parser.SetOnRootChanged([&](RootKey root) { add("root" + std::to_string(static_cast<std::uint32_t>(root))); });
    parser.SetOnKeyChanged([&](const std::string& key) { add("key " + key); });
    parser.SetOnDeleteKey([&](const std::string& key) { add("del " + key); });
    parser.SetOnDwordValue([&](const std::string& n, std::uint32_t v) { add("dw " + n + std::to_string(v)); });
    parser.SetOnStringValue([&](const std::string& n, const std::string& t) { add("sz " + n + "=" + t); });
    parser.SetOnDeleteValue([&](const std::string& n) { add("dv " + n); });
    parser.SetOnBinaryValue([&](bool, const std::string& n, const std::vector<std::uint8_t>& b, std::uint32_t t) {
        add("bin" + std::to_string(t) + " " + n + "=" + std::string(b.begin(), b.end()));
    });
    try {
        const bool ok = parser.ExecuteContent(content);
        // Reached only when nothing was raised, so in stopping mode this checks clean or
        // continuing runs only.
        EXPECT_EQ(ok, parser.Errors().empty());
    } catch (const OrvError& e) {
        out.raised = true;
        out.errors.push_back(e.what());
    }
    for (const auto& e : parser.Errors()) {
        out.errors.push_back(e);
    }
    return out;
}

bool well_formed_error(const std::string& error)
{
    // The three accepted wordings: the header message, or a syntax or handler error that names the
    // file and a line.
    return error == "Bad file format, only able to parse Regedit v4 and v5" ||
           error.starts_with("Syntax error in reg file fuzz.reg at line ") ||
           error.starts_with("Error in reg file fuzz.reg at line ");
}

// The checks every input must pass: no crash, every error worded as documented, and the
// stopping mode applies exactly what the continuing mode applied before its first error.
void check(std::string_view content, const std::string& what)
{
    // The trace adds the input's description to every failure raised inside this call.
    SCOPED_TRACE(what);
    const ReaderRun going_on = run_reader(content, true);
    const ReaderRun stopping = run_reader(content, false);
    EXPECT_FALSE(going_on.raised);
    for (const auto& e : going_on.errors) {
        EXPECT_TRUE(well_formed_error(e)) << e;
    }
    // Stopping mode must raise exactly when continuing mode found at least one error.
    EXPECT_EQ(stopping.raised, !going_on.errors.empty());
    // An ASSERT comes first, so std::equal never reads past the end of going_on.events.
    ASSERT_LE(stopping.events.size(), going_on.events.size());
    EXPECT_TRUE(std::equal(stopping.events.begin(), stopping.events.end(), going_on.events.begin()));
    if (!going_on.errors.empty()) {
        EXPECT_EQ(stopping.errors.front(), going_on.errors.front());
    }
}

// The blob has 90 "a5," entries with a continuation after i = 22, 45 and 68, then a final 5a. That
// makes 91 bytes over four physical lines, so cuts land inside a continuation.
std::string sample_file()
{
    std::string binary = "\"blob\"=hex:";
    for (int i = 0; i < 90; ++i) {
        binary += "a5,";
        if (i % 23 == 22) {
            binary += "\\\r\n  ";
        }
    }
    binary += "5a\r\n";
    // The whole file fires ten events: the root, key Fuzz, s, d, blob, the default value, key Sub,
    // m, the deletion of gone, and the deletion of Old. The root fires once because it never
    // changes.
    return "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fuzz]\r\n\"s\"=\"a \\\"quoted\\\" C:\\\\path\"\r\n"
           "\"d\"=dword:deadbeef\r\n" +
           binary +
           "@=\"default\"\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Fuzz\\Sub]\r\n\"m\"=hex(7):61,00,00\r\n"
           "\"gone\"=-\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n";
}

TEST(RegFileFuzz, TruncatedFilesApplyOnlyWholeStatements)
{
    const std::string full = sample_file();
    const ReaderRun complete = run_reader(full, true);
    ASSERT_TRUE(complete.errors.empty());
    ASSERT_EQ(complete.events.size(), 10u);
    // Every prefix is tried, from the empty file at cut 0 up to one byte short of the whole.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        const std::string truncated = full.substr(0, cut);
        check(truncated, "cut at " + std::to_string(cut));
        // Whatever a cut file applies is what the whole file applies, in the same order.
        const ReaderRun got = run_reader(truncated, true);
        ASSERT_LE(got.events.size(), complete.events.size()) << cut;
        // A truncated file may stop early or report errors, but whatever it fires must be the
        // opening run of the complete file's events.
        EXPECT_TRUE(std::equal(got.events.begin(), got.events.end(), complete.events.begin())) << "cut at " << cut;
    }
}

TEST(RegFileFuzz, MalformedVariantsAreReportedWithTheirLine)
{
    const std::string full = sample_file();
    struct Variant
    {
        const char* title;
        std::string content;
        std::string first_error;
    };
    const std::vector<Variant> variants = {
        {"wrong header", "REGEDIT 4\r\n" + full.substr(10), "Bad file format, only able to parse Regedit v4 and v5"},
        {"broken continuation", "REGEDIT4\r\n[HKLM\\A]\r\n\"b\"=hex:01,\\\r\n  zz,02\r\n\"c\"=\"ok\"\r\n",
         "Syntax error in reg file fuzz.reg at line 3"},
        {"huge hex run", "REGEDIT4\r\n[HKLM\\A]\r\n\"b\"=hex:" + std::string(200000, 'f') + "\r\n",
         "Syntax error in reg file fuzz.reg at line 3"},
        {"huge valid value",
         "REGEDIT4\r\n[HKLM\\A]\r\n\"b\"=hex:" +
             [] {
                 std::string s;
                 for (int i = 0; i < 100000; ++i) {
                     s += "00,";
                 }
                 return s + "00";
             }() +
             "\r\n",
         ""},
        {"binary zero in a line", std::string("REGEDIT4\r\n[HKLM\\A]\r\n\"a") + '\0' + "b\"=\"x\"\r\n" + '\0' + "\r\n",
         "Syntax error in reg file fuzz.reg at line 4"},
    };
    for (const auto& v : variants) {
        check(v.content, v.title);
        const ReaderRun got = run_reader(v.content, true);
        if (v.first_error.empty()) {
            EXPECT_TRUE(got.errors.empty()) << v.title;
        } else {
            ASSERT_FALSE(got.errors.empty()) << v.title;
            EXPECT_EQ(got.errors.front(), v.first_error) << v.title;
        }
    }
}

TEST(RegFileFuzz, RandomBytesAndRandomEdits)
{
    const std::string full = sample_file();
    // A fixed seed makes every round repeat identically between runs.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        // Between 0 and 399 random bytes, so the empty file and arbitrary byte order marks are
        // included.
        std::string noise(static_cast<std::size_t>(random() % 400), '\0');
        for (auto& c : noise) {
            c = static_cast<char>(byte(random));
        }
        check(noise, "noise " + std::to_string(round));
        // With a valid header in front, the noise reaches statement parsing instead of stopping at
        // the header check.
        check("REGEDIT4\r\n" + noise, "header and noise " + std::to_string(round));
        std::string edited = full;
        for (int edits = 0; edits < 3; ++edits) {
            // edited is never empty here: the sample is non-empty, and the loop leaves as soon as
            // an edit empties it.
            const std::size_t at = random() % edited.size();
            switch (random() % 3) {
            case 0:
                edited[at] = static_cast<char>(byte(random));
                break;
            case 1:
                // erase clamps the count at the string's end, so removing up to 5 chars near the
                // end is allowed.
                edited.erase(at, 1 + random() % 5);
                break;
            default:
                // The literal's ten characters are indices 0..9, and index 9 is its embedded NUL,
                // so a NUL can be inserted; index 10, the terminator, is never chosen.
                edited.insert(at, 1, "\\\"[]=,:\r\n\0"[random() % 10]);
                break;
            }
            // Stops editing an emptied string, since the next random() % edited.size() would
            // divide by zero.
            if (edited.empty()) {
                break;
            }
        }
        check(edited, "edited " + std::to_string(round));
    }
}

} // namespace
} // namespace tarvolo::orv
