// Whole removal scripts: a computer that drops off half way (the copies saved so far stay, each
// failed line reports nothing), two threats removed from one computer at the same time, and threat
// names that try to leave the quarantine root.

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/quarantine.h"
#include "labtool/lab_writer.h"
#include "platform/lab/lab_host.h"
#include "removal_fixture.h"

namespace tarvolo::engine::test {
namespace {

namespace fs = std::filesystem;
using platform::RootKey;

// Adds drop_off(), which turns on the refuse fault in PC1's lab settings, so that calls made to
// PC1 after it fail.
class RemovalScript : public RemovalTest
{
protected:
    void drop_off()
    {
        // Copies the host's settings, sets the fault and writes them back. The ASSERTs record a
        // failure if PC1 is missing or the update is not accepted.
        platform::lab::LabHost* host = platform().model().find_host(kPc);
        ASSERT_NE(host, nullptr);
        platform::lab::HostConfig config = host->config();
        config.faults.refuse = true;
        ASSERT_EQ(host->update_config(config), platform::err::Success);
    }
};

TEST_F(RemovalScript, AComputerThatDropsOffHalfWayKeepsTheCopiesMadeSoFar)
{
    pc().add_file("C:\\Windows\\first.dll", "first");
    pc().add_file("C:\\Windows\\second.dll", "second");
    pc().hklm->set_string("SOFTWARE\\Evil", "a", "1");
    open();

    // Two lines run before the drop and three after it, each remove() giving back its report text.
    std::vector<std::string> reports;
    reports.push_back(remove("[FILE_DEL]=%win%\\first.dll").report);
    reports.push_back(remove("[HKLM_KEY]=\\SOFTWARE\\Evil").report);
    drop_off();
    reports.push_back(remove("[FILE_DEL]=%win%\\second.dll").report);
    reports.push_back(remove("[KILL_PROCESS]=evil.exe").report);
    reports.push_back(remove("[DEL_SERVICE]=EvilSvc").report);

    // The file and process lines after the drop report nothing. DEL_SERVICE still reports its
    // text, because its report does not depend on how the calls went.
    EXPECT_EQ(reports, (std::vector<std::string>{"File deleted : \\\\PC1\\C$\\Windows\\first.dll",
                                                 "Registry key removed : \\SOFTWARE\\Evil", "", "",
                                                 "Delete Service : EvilSvc"}));
    EXPECT_TRUE(fs::exists(threat_folder() / "Files" / "Windows" / "first.dll"));
    EXPECT_TRUE(fs::exists(threat_folder() / "Registry" / "HKLM.SOFTWARE.Evil.reg"));
    // The drop came before the line for second.dll, so no copy of it was saved.
    EXPECT_FALSE(fs::exists(threat_folder() / "Files" / "Windows" / "second.dll"));
    // The host's own files are whole: the second file was neither saved nor deleted.
    EXPECT_TRUE(fs::exists(labtool::drive_path(lab().dir() / "hosts" / kPc, "C:\\Windows\\second.dll")));
}

// Two threads each remove 12 items for threats A and B on one computer. Every key, file, restart
// entry and Mark value of both must land, and SOFTWARE\Keep must stay untouched.
TEST_F(RemovalScript, TwoThreatsOnOneComputerAtTheSameTime)
{
    constexpr int kItems = 12;
    for (int i = 0; i < kItems; ++i) {
        for (const char* threat : {"A", "B"}) {
            const std::string n = std::string(threat) + std::to_string(i);
            pc().hklm->set_string("SOFTWARE\\Evil" + std::string(threat) + "\\k" + std::to_string(i), "v", n);
            pc().add_file("C:\\Windows\\" + n + ".dll", n);
            // A path in locked_files cannot be deleted at once, so each threat adds 12 entries to
            // the one restart list both threads share.
            pc().config.locked_files.push_back("C:\\Windows\\locked" + n + ".dll");
            pc().add_file("C:\\Windows\\locked" + n + ".dll", n);
        }
    }
    pc().hklm->set_string("SOFTWARE\\Keep", "stay", "here");
    // Round trips widen the gap between reading a computer's restart list and writing it back.
    lab().network().rtt_ms = 1;
    open(true);
    // A dump of a key neither thread touches, compared at the end to show no hive write spilled
    // into it.
    const HiveDump keep = dump(RootKey::LocalMachine, "SOFTWARE\\Keep");

    // Both threads run the same four lines per item, each passing its own threat name and so
    // writing to its own quarantine folder.
    auto run = [this](const std::string& threat) {
        for (int i = 0; i < kItems; ++i) {
            const std::string n = threat + std::to_string(i);
            remove("[HKLM_KEY]=\\SOFTWARE\\Evil" + threat + "\\k" + std::to_string(i), threat);
            remove("[FILE_DEL]=%win%\\" + n + ".dll", threat);
            remove("[FILE_DEL]=%win%\\locked" + n + ".dll", threat);
            // Both threads write values into the same SOFTWARE\Mark key, so a lost write would
            // leave one of the 24 names missing.
            remove("[HKLM_ADD-S_VALUE]=\\SOFTWARE\\Mark[VALUE]=" + n + "[DATA]=done", threat);
        }
    };
    std::thread a(run, "A");
    std::thread b(run, "B");
    a.join();
    b.join();

    const std::vector<std::string> pending = pending_renames();
    // 24 entries, one per locked file of either thread; a race between reading and writing back
    // the restart list would drop some.
    EXPECT_EQ(pending.size(), 2u * kItems);
    for (int i = 0; i < kItems; ++i) {
        for (const char* threat : {"A", "B"}) {
            const std::string n = std::string(threat) + std::to_string(i);
            EXPECT_FALSE(
                key_exists(RootKey::LocalMachine, "SOFTWARE\\Evil" + std::string(threat) + "\\k" + std::to_string(i)));
            EXPECT_TRUE(value(RootKey::LocalMachine, "SOFTWARE\\Mark", n)) << n;
            EXPECT_FALSE(host_file_exists("C:\\Windows\\" + n + ".dll"));
            EXPECT_NE(std::find(pending.begin(), pending.end(), "\\??\\C:\\Windows\\locked" + n + ".dll"),
                      pending.end())
                << n;
            EXPECT_TRUE(fs::exists(threat_folder(threat) / "Files" / "Windows" / (n + ".dll")));
        }
    }
    EXPECT_EQ(dump(RootKey::LocalMachine, "SOFTWARE\\Keep"), keep);
    EXPECT_TRUE(key_exists(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"));
}

// Threat names with "..", either slash, a device name and drive letters must each map to a folder
// below PC1's folder in the quarantine root.
TEST_F(RemovalScript, ThreatNamesNeverLeaveTheQuarantineRoot)
{
    pc().add_file("C:\\Windows\\bad.dll", "bad");
    const std::vector<std::string> threats{"..", "..\\..\\escape", "../../escape", "CON", "a\\b", "x:", "C:\\x"};
    for (std::size_t i = 0; i < threats.size(); ++i) {
        // One value per threat name, so each name gets a line that removes something and saves a
        // copy.
        pc().hklm->set_string("SOFTWARE\\Evil", "a" + std::to_string(i), "1");
    }
    open();
    for (std::size_t i = 0; i < threats.size(); ++i) {
        remove("[HKLM_KEY_VALUE]=\\SOFTWARE\\Evil[VALUE]=a" + std::to_string(i), threats[i]);
    }
    // A file line under a climbing name adds one more threat folder, making 8 in all.
    remove("[FILE_DEL]=%win%\\bad.dll", "..\\..");
    // Everything written lies below the root, one folder per threat below PC1's folder.
    std::size_t threat_folders = 0;
    // Every entry below PC1's folder must be a folder, one for each distinct threat name.
    for (const auto& entry : fs::directory_iterator(quarantine_root() / kPc)) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
        ++threat_folders;
    }
    EXPECT_EQ(threat_folders, threats.size() + 1);
    // Nothing may be written outside temp()/home and temp()/lab, judged by the first part of each
    // relative path.
    for (const auto& entry : fs::recursive_directory_iterator(temp())) {
        const fs::path relative = entry.path().lexically_relative(temp());
        const std::string top = relative.begin()->string();
        EXPECT_TRUE(top == "home" || top == "lab") << entry.path();
    }
    // home must hold the Quarantine folder and nothing else.
    const std::vector<fs::path> home(fs::directory_iterator(temp() / "home"), fs::directory_iterator());
    EXPECT_EQ(home, std::vector<fs::path>{temp() / "home" / "Quarantine"});
    // Building QuarantineFolder from the same name finds the saved file without the test knowing
    // how the name was escaped.
    EXPECT_TRUE(fs::exists(QuarantineFolder(quarantine_root(), kPc, "..\\..").files_folder() / "Windows" / "bad.dll"));
}

} // namespace
} // namespace tarvolo::engine::test
