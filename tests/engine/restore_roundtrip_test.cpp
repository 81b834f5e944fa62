// Removal with quarantine followed by restore: files come back byte for byte, registry keys and
// values as they were (expandable strings as plain strings, default values of saved keys not at
// all), HKEY_CURRENT_USER items into the hive of the user logged on now, and the restore's rows.

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "engine/quarantine.h"
#include "removal_fixture.h"
#include "store/result_rows.h"

namespace tarvolo::engine::test {
namespace {

namespace fs = std::filesystem;
using platform::RootKey;

constexpr const char* kScript[] = {
    "[FILE_DEL]=%win%\\System32\\bad.dll",
    "[DIR_DEL]=%win%\\EvilDir",
    "[HKLM_KEY]=\\SOFTWARE\\Evil",
    "[HKLM_KEY_VALUE]=\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run[VALUE]=evil",
    "[HKLM_ADD-S_VALUE]=\\SOFTWARE\\Policy[VALUE]=Setting[DATA]=overwritten",
    "[HKCU_KEY]=\\Software\\Evil",
    // Names a file name cannot hold as they are.
    "[HKLM_KEY_VALUE]=\\SOFTWARE\\Shared[VALUE]=C:\\x\\y.dll",
    "[HKLM_KEY]=\\SOFTWARE\\Mime\\application/x-evil",
};

class RestoreRoundTrip : public RemovalTest
{
protected:
    void SetUp() override
    {
        pc().add_file("C:\\Windows\\System32\\bad.dll", std::string(40000, 'b'));
        pc().add_file("C:\\Windows\\EvilDir\\a.dll", "a");
        pc().add_file("C:\\Windows\\EvilDir\\deep\\er\\c.cfg", "c");
        platform::lab::Hive& hklm = *pc().hklm;
        hklm.set_string("SOFTWARE\\Evil", "", "default value");
        hklm.set_string("SOFTWARE\\Evil", "sz", "text");
        hklm.set_string("SOFTWARE\\Evil", "expand", "%SystemRoot%\\evil.dll", platform::reg::ExpandSz);
        hklm.set_dword("SOFTWARE\\Evil", "dword", 0xDEADBEEF);
        hklm.set_qword("SOFTWARE\\Evil", "qword", 0x0102030405060708ULL);
        hklm.set_multi_string("SOFTWARE\\Evil", "multi", {"one", "two"});
        const std::uint8_t bin[] = {0, 1, 2, 0xFF};
        hklm.set_binary("SOFTWARE\\Evil\\Sub\\Deeper", "bin", bin);
        hklm.set_string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "evil", "C:\\evil.exe");
        hklm.set_string("SOFTWARE\\Policy", "Setting", "original");
        pc().user_hive(m_sid).set_string("Software\\Evil", "user", "value");
        hklm.set_dword("SOFTWARE\\Shared", "C:\\x\\y.dll", 3);
        hklm.set_string("SOFTWARE\\Mime\\application/x-evil", "Extension", ".evil");
        open();
    }

    void run_script()
    {
        for (const char* line : kScript) {
            EXPECT_NE(remove(line).outcome, RemovalOutcome::Failed) << line;
        }
    }

    template <class Row>
    std::vector<Row> rows_of()
    {
        std::vector<Row> out;
        for (const auto& row : m_rows) {
            if (const Row* body = std::get_if<Row>(&row.body)) {
                out.push_back(*body);
            }
        }
        return out;
    }
};

TEST_F(RestoreRoundTrip, PutsBackWhatTheRemovalTook)
{
    const HiveDump evil = dump(RootKey::LocalMachine, "SOFTWARE\\Evil");
    const HiveDump run = dump(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
    const HiveDump policy = dump(RootKey::LocalMachine, "SOFTWARE\\Policy");
    const HiveDump user = dump(RootKey::Users, m_sid + "\\Software\\Evil");
    const HiveDump shared = dump(RootKey::LocalMachine, "SOFTWARE\\Shared");
    const HiveDump mime = dump(RootKey::LocalMachine, "SOFTWARE\\Mime");
    ASSERT_FALSE(evil.empty());

    run_script();
    ASSERT_FALSE(key_exists(RootKey::LocalMachine, "SOFTWARE\\Evil"));
    ASSERT_FALSE(host_file_exists("C:\\Windows\\EvilDir"));
    ASSERT_FALSE(host_file_exists("C:\\Windows\\System32\\bad.dll"));

    const RestoreSummary summary = restore();
    EXPECT_TRUE(summary.found);
    EXPECT_TRUE(summary.errors.empty()) << summary.errors.front();
    EXPECT_EQ(summary.files_restored, 3u);

    EXPECT_EQ(host_file("C:\\Windows\\System32\\bad.dll"), bytes_of(std::string(40000, 'b')));
    EXPECT_EQ(host_file("C:\\Windows\\EvilDir\\a.dll"), bytes_of("a"));
    EXPECT_EQ(host_file("C:\\Windows\\EvilDir\\deep\\er\\c.cfg"), bytes_of("c"));

    // Every value comes back with its type, the expandable string and the default value included.
    const auto expand = value(RootKey::LocalMachine, "SOFTWARE\\Evil", "expand");
    ASSERT_TRUE(expand);
    EXPECT_EQ(expand->type, platform::reg::ExpandSz);
    EXPECT_EQ(platform::reg_text(*expand), "%SystemRoot%\\evil.dll");
    EXPECT_EQ(dump(RootKey::LocalMachine, "SOFTWARE\\Evil"), evil);
    EXPECT_EQ(dump(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"), run);
    EXPECT_EQ(dump(RootKey::LocalMachine, "SOFTWARE\\Policy"), policy);
    EXPECT_EQ(dump(RootKey::Users, m_sid + "\\Software\\Evil"), user);
    EXPECT_EQ(dump(RootKey::LocalMachine, "SOFTWARE\\Shared"), shared);
    EXPECT_EQ(dump(RootKey::LocalMachine, "SOFTWARE\\Mime"), mime);
}

TEST_F(RestoreRoundTrip, ReportsTheRestoredThreat)
{
    run_script();
    restore();
    const std::string folder = native_path_text(threat_folder());
    const auto status = rows_of<store::StatusRow>();
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].Status, "Malware Restored from Quarantine");
    EXPECT_EQ(status[0].ThreadName, "Bad Thing");
    EXPECT_EQ(status[0].ScanStatus, folder);
    const auto history = rows_of<store::HistoryRow>();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].Action, "Restored from Quarantine");
    EXPECT_EQ(history[0].MalwareName, "Bad Thing");
    ASSERT_EQ(m_rows.back().msg, Msg::AddRestoreMalwareCount);

    // Restoring again applies the same items again.
    m_rows.clear();
    EXPECT_TRUE(restore().errors.empty());
    EXPECT_EQ(rows_of<store::StatusRow>().size(), 1u);
}

TEST_F(RestoreRoundTrip, AThreatNeverQuarantinedIsNotInQuarantine)
{
    m_quarantine = false;
    run_script();
    const RestoreSummary summary = restore();
    EXPECT_FALSE(summary.found);
    ASSERT_EQ(m_rows.size(), 1u);
    const auto status = rows_of<store::StatusRow>();
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0].Status, "Malware does not exists in Quarantine");
    EXPECT_EQ(status[0].ScanStatus, native_path_text(threat_folder()));
    EXPECT_FALSE(host_file_exists("C:\\Windows\\System32\\bad.dll"));
}

TEST_F(RestoreRoundTrip, UserItemsGoToTheUserLoggedOnNow)
{
    run_script();
    m_sid = "S-1-5-21-1-2-3-1111";
    // The other user's hive is not loaded: the import reports it and the files still come back.
    RestoreSummary summary = restore();
    EXPECT_FALSE(summary.errors.empty());
    EXPECT_TRUE(host_file_exists("C:\\Windows\\System32\\bad.dll"));

    // Nobody logged on: user items stay in quarantine, never in this console's own hive.
    m_sid.clear();
    summary = restore();
    ASSERT_FALSE(summary.errors.empty());
    EXPECT_NE(summary.errors.back().find("nobody is logged on"), std::string::npos) << summary.errors.back();
}

TEST_F(RestoreRoundTrip, AFileWithoutADotStaysInQuarantine)
{
    run_script();
    const fs::path saved = threat_folder() / "Files" / "Windows" / "NODOT";
    std::ofstream(saved) << "no extension";
    restore();
    EXPECT_FALSE(host_file_exists("C:\\Windows\\NODOT"));
    EXPECT_TRUE(fs::exists(saved));
}

class RestoreToAnotherUser : public RemovalTest
{};

TEST_F(RestoreToAnotherUser, UserValueLandsInTheCurrentHive)
{
    const std::string first = m_sid;
    const std::string second = "S-1-5-21-7-7-7-2002";
    pc().user_hive(first).set_string("Software\\Evil", "user", "value");
    pc().user_hive(second).set_string("Software\\Other", "x", "y");
    open();
    EXPECT_EQ(remove("[HKCU_KEY]=\\Software\\Evil").outcome, RemovalOutcome::Done);
    m_sid = second;
    EXPECT_TRUE(restore().errors.empty());
    const auto moved = value(RootKey::Users, second + "\\Software\\Evil", "user");
    ASSERT_TRUE(moved);
    EXPECT_EQ(platform::reg_text(*moved), "value");
    EXPECT_FALSE(key_exists(RootKey::Users, first + "\\Software\\Evil"));
}

} // namespace
} // namespace tarvolo::engine::test
