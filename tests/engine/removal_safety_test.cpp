// A removal never wrecks a computer and never loses what it removes: hostile lines are refused
// with the computer unchanged byte for byte, a threat whose line fails is rolled back, wildcards
// delete each matching file, and a removed folder comes back whole from quarantine.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "removal_fixture.h"

namespace tarvolo::engine::test {
namespace {

namespace fs = std::filesystem;
using platform::RootKey;
using Verdict = ScriptOutcome::Verdict;

// Adds two helpers to the removal fixture: drives() keeps only the disk part of a host tree, and
// furnish() fills the computer. Every test here adds its items before open() and takes host_tree()
// snapshots after it.
class SafetyTest : public RemovalTest
{
protected:
    using Tree = std::map<std::string, std::vector<std::uint8_t>>;
    // The disks of a host tree, without its hives and settings.
    static Tree drives(Tree tree)
    {
        // Drops every entry whose key does not start with "drives/". The folder and roll-back
        // tests then compare files alone, and hives and settings are left out of the byte-for-byte
        // check.
        std::erase_if(tree, [](const auto& item) { return !item.first.starts_with("drives/"); });
        return tree;
    }

    // A computer with something in every protected place.
    void furnish()
    {
        // Each protected place gets a file, so any hostile line that got through would change
        // host_tree() and fail the comparison. The EvilCo items are what the harmless first line
        // and the shared-place test may remove.
        pc().add_file("C:\\Windows\\System32\\cmd.exe", "the command shell");
        pc().add_file("C:\\Windows\\Temp\\setup.log", "log");
        pc().add_file("C:\\Program Files\\Common Files\\shared.dll", "shared");
        pc().add_file("C:\\Program Files (x86)\\Tool\\tool.exe", "tool");
        pc().add_file("C:\\ProgramData\\Vendor\\settings.ini", "settings");
        pc().add_file("C:\\Users\\jdoe\\Documents\\thesis.doc", "years of work");
        pc().add_file("C:\\Users\\Public\\notes.txt", "notes");
        pc().add_file("C:\\EvilCo\\evil.exe", "evil");
        // A Run value pointing at the threat. The shared-place test removes this value, and the
        // Run key itself must stay.
        pc().hklm->set_string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Evil", "C:\\EvilCo\\evil.exe");
        // Winlogon's Shell value gives the last hostile line a value to aim at, not only a key.
        pc().hklm->set_string("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "Shell", "explorer.exe");
    }
};

// Runs the hostile-line test once for each string in the Lines list. Each string is appended as
// the second line of the script.
class HostileLine : public SafetyTest, public ::testing::WithParamInterface<const char*>
{};

TEST_P(HostileLine, IsRefusedAndTheComputerStaysAsItWas)
{
    furnish();
    // The snapshot is taken after open(), so the comparison covers only what run() changes.
    open();
    const auto before = host_tree();
    // A harmless line first: a refusal keeps the whole threat from running.
    const std::string script = std::string("[FILE_DEL]=C:\\EvilCo\\evil.exe\r\n") + GetParam();
    const ScriptOutcome outcome = run(script);
    EXPECT_EQ(outcome.verdict, Verdict::Refused);
    EXPECT_NE(outcome.failure.find("Removal refused, nothing changed: line 2"), std::string::npos) << outcome.failure;
    EXPECT_EQ(host_tree(), before) << GetParam();
    EXPECT_FALSE(fs::exists(threat_folder())) << "nothing was saved either";
}

// The hostile lines cover several cases: system, program and profile folders by macro and by
// literal path, a trailing backslash, wildcards, ".." climbs, UNC paths, a device name and a short
// name, a core process, hive roots, shared keys and the Winlogon Shell value.
INSTANTIATE_TEST_SUITE_P(
    Lines, HostileLine,
    ::testing::Values(R"([DIR_DEL]=%winsys%)", R"([DIR_DEL]=%winsys%\)", R"([DIR_DEL]=%win%\SysWOW64)",
                      R"([DIR_DEL]=%win%)", R"([DIR_DEL]=%root%)", R"([DIR_DEL]=C:\)", R"([DIR_DEL]=%programfiles%)",
                      R"([DIR_DEL]=C:\Program Files (x86))", R"([DIR_DEL]=%root%\ProgramData)",
                      R"([DIR_DEL]=%root%\Users)", R"([DIR_DEL]=%profilecurr%)", R"([DIR_DEL]=C:\Users\Public)",
                      R"([DIR_DEL]=%appdata%)", R"([DIR_DEL]=%startupcurr%)", R"([DIR_DEL]=%profilecurr%\Documents)",
                      R"([DIR_DEL]=%temp%\*)", R"([DIR_DEL]=%win%\..\Users)", R"([DIR_DEL]=C:\EvilCo\..\Windows)",
                      R"([DIR_DEL]=\\OTHER\C$\EvilCo)", R"([DIR_DEL]=C:\EvilCo\CON)", R"([DIR_DEL]=C:\PROGRA~1)",
                      R"([FILE_DEL]=%winsys%\cmd.exe)", R"([FILE_DEL]=%winsys%\drivers\etc\hosts)",
                      R"([FILE_DEL]=%win%\*.exe)", R"([FILE_DEL]=%winsys%\*)", R"([FILE_DEL]=\\OTHER\C$\x.exe)",
                      R"([KILL_PROCESS]=explorer.exe)", R"([HKLM_KEY]=\)", R"([HKLM_KEY]=\SOFTWARE)",
                      R"([HKLM_KEY]=\SYSTEM)", R"([HKCU_KEY]=\Software)", R"([HKCR_KEY]=\CLSID)", R"([HKCR_KEY]=\.exe)",
                      R"([HKLM_KEY]=\SOFTWARE\Microsoft\Windows\CurrentVersion\Run)",
                      R"([HKLM_KEY]=\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)",
                      R"([HKLM_KEY]=\SYSTEM\CurrentControlSet\Services)",
                      R"([HKLM_KEY]=\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)",
                      R"([HKLM_KEY_VALUE]=\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon[VALUE]=Shell)"));

// The threat's own value in the shared Run key and its own folder may go, but the shared key must
// stay in place.
TEST_F(SafetyTest, TheThreatsOwnItemsInsideSharedPlacesMayGo)
{
    furnish();
    open();
    const ScriptOutcome outcome =
        run("[HKLM_KEY_VALUE]=\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run[VALUE]=Evil\r\n"
            "[DIR_DEL]=C:\\EvilCo");
    EXPECT_EQ(outcome.verdict, Verdict::Removed) << outcome.failure;
    EXPECT_FALSE(value(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Evil"));
    // Only the value goes; the Run key as a whole appears in the hostile list and is refused.
    EXPECT_TRUE(key_exists(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"));
    EXPECT_FALSE(host_file_exists("C:\\EvilCo"));
}

TEST_F(SafetyTest, AWildcardDeletesEachMatchingFileAndEntersNoPattern)
{
    pc().add_file("C:\\Windows\\Temp\\a.tmp", "a");
    // An upper-case extension: *.tmp must also match b.TMP, so the match ignores case, while
    // keep.log stays.
    pc().add_file("C:\\Windows\\Temp\\b.TMP", "b");
    pc().add_file("C:\\Windows\\Temp\\keep.log", "keep");
    open();
    const RemovalResult result = remove("[FILE_DEL]=%win%\\Temp\\*.tmp");
    EXPECT_EQ(result.outcome, RemovalOutcome::Done) << result.failure;
    // One report per matched file, in this order, each naming the file by its path on PC1's C$
    // share.
    EXPECT_EQ(result.reports, (std::vector<std::string>{"File deleted : \\\\PC1\\C$\\Windows\\Temp\\a.tmp",
                                                        "File deleted : \\\\PC1\\C$\\Windows\\Temp\\b.TMP"}));
    EXPECT_FALSE(host_file_exists("C:\\Windows\\Temp\\a.tmp"));
    EXPECT_FALSE(host_file_exists("C:\\Windows\\Temp\\b.TMP"));
    EXPECT_TRUE(host_file_exists("C:\\Windows\\Temp\\keep.log"));
    // Both files were free, so nothing waits for a restart, neither a file nor the pattern itself.
    EXPECT_TRUE(pending_renames().empty());
    EXPECT_TRUE(fs::exists(threat_folder() / "Files" / "Windows" / "Temp" / "a.tmp"));
    EXPECT_TRUE(fs::exists(threat_folder() / "Files" / "Windows" / "Temp" / "b.TMP"));
    // A second run finds no match and reports Absent rather than Done or a failure.
    EXPECT_EQ(remove("[FILE_DEL]=%win%\\Temp\\*.tmp").outcome, RemovalOutcome::Absent) << "nothing left to match";
}

TEST_F(SafetyTest, ARestartEntryNamesOnlyTheOneFileInUse)
{
    pc().add_file("C:\\Windows\\Temp\\free.tmp", "free");
    pc().add_file("C:\\Windows\\Temp\\held.tmp", "held");
    pc().add_process("held.tmp", "C:\\Windows\\Temp\\held.tmp");
    open();
    const RemovalResult result = remove("[FILE_DEL]=%win%\\Temp\\*.tmp");
    EXPECT_EQ(result.outcome, RemovalOutcome::OnReboot) << result.failure;
    EXPECT_EQ(pending_renames(), std::vector<std::string>{"\\??\\C:\\Windows\\Temp\\held.tmp"});
    EXPECT_FALSE(host_file_exists("C:\\Windows\\Temp\\free.tmp"));
    EXPECT_TRUE(fs::exists(threat_folder() / "Files" / "Windows" / "Temp" / "held.tmp")) << "saved before";
}

// The folder holds the cases a copy out and back could lose: a name with no dot, hidden and
// read-only attributes, three nested folders with binary bytes, a 230-character name and an empty
// folder.
TEST_F(SafetyTest, AFolderComesBackWholeFromQuarantine)
{
    const std::string folder = "C:\\Program Files\\EvilCo";
    const std::string long_name(230, 'n');
    pc().add_file(folder + "\\README", "no dot");
    pc().add_file(folder + "\\hidden.dat", "hidden");
    pc().attributes[folder + "\\hidden.dat"] = platform::attr::Hidden;
    pc().add_file(folder + "\\ro.ini", "read-only");
    pc().attributes[folder + "\\ro.ini"] = platform::attr::ReadOnly;
    // Bytes 0, 254 and 255 check that content travels as raw bytes, not as text.
    pc().add_file(folder + "\\a\\b\\c\\deep", std::vector<std::uint8_t>{0, 1, 2, 255, 254});
    pc().add_file(folder + "\\" + long_name + ".txt", "a long name");
    pc().add_folder(folder + "\\empty");
    open();
    // Taken after open(), so the final comparison of drives shows that restore rebuilt exactly
    // what the removal took.
    const auto before = host_tree();
    ASSERT_EQ(run("[DIR_DEL]=C:\\Program Files\\EvilCo").verdict, Verdict::Removed);
    EXPECT_FALSE(host_file_exists(folder));
    // Every file and folder under the quarantine root must grant nothing to group or others; only
    // owner bits may remain.
    for (const auto& entry : fs::recursive_directory_iterator(quarantine_root())) {
        EXPECT_EQ(fs::status(entry.path()).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none)
            << entry.path() << " is not the console user's alone";
    }
    const RestoreSummary summary = restore();
    EXPECT_TRUE(summary.errors.empty()) << summary.errors.front();
    EXPECT_EQ(host_file(folder + "\\README"), bytes_of("no dot"));
    EXPECT_EQ(host_file(folder + "\\" + long_name + ".txt"), bytes_of("a long name"));
    // The disks hold the same files again, byte for byte.
    EXPECT_EQ(drives(host_tree()), drives(before));
}

// CON cannot be written back to a Windows disk. Restore must still return ok.txt and report the
// one item it lost.
TEST_F(SafetyTest, RestoreNamesWhatItCouldNotPutBack)
{
    pc().add_file("C:\\EvilCo\\ok.txt", "ok");
    pc().add_file("C:\\EvilCo\\CON", "a name Windows cannot hold");
    open();
    ASSERT_EQ(run("[DIR_DEL]=C:\\EvilCo").verdict, Verdict::Removed);
    // The stored name differs from CON, which lets the quarantine folder hold the file at all.
    EXPECT_TRUE(fs::exists(threat_folder() / "Files" / "EvilCo" / "%43ON")) << "kept under an escaped name";
    // Clears the rows the removal recorded, so only restore's status rows are compared below.
    m_rows.clear();
    const RestoreSummary summary = restore();
    // Exactly one error: only CON fails to go back.
    ASSERT_EQ(summary.errors.size(), 1u);
    EXPECT_EQ(host_file("C:\\EvilCo\\ok.txt"), bytes_of("ok"));
    std::vector<std::string> descriptions;
    for (const RecordedRow& row : m_rows) {
        if (const auto* status = std::get_if<store::StatusRow>(&row.body)) {
            descriptions.push_back(status->Status);
        }
    }
    // One row for the lost item, then one for the threat as a whole, in that order.
    EXPECT_EQ(descriptions, (std::vector<std::string>{"Item Not Restored from Quarantine",
                                                      "Malware Not Fully Restored from Quarantine"}));
}

// Runs the roll-back test with quarantine on and off; the name lambda labels the cases On and Off.
class RollBack : public SafetyTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(RollBack, AFailedLinePutsBackWhatTheLinesBeforeItChanged)
{
    // Roll-back must not depend on quarantine copies. The last check ties the threat folder's
    // existence to this flag.
    m_quarantine = GetParam();
    pc().add_file("C:\\Windows\\evil.exe", "evil program");
    pc().add_file("C:\\Program Files\\EvilCo\\data.bin", "data");
    pc().add_folder("C:\\Program Files\\Other");
    pc().hklm->set_string("SOFTWARE\\EvilCo", "Path", "C:\\Windows\\evil.exe");
    pc().hklm->set_string("SOFTWARE\\EvilCo\\Sub", "n", "1");
    pc().hklm->set_string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Evil", "evil.exe");
    open();
    const auto before = host_tree();
    // Line 6 names a folder as a file: it fails after five lines changed the computer.
    const ScriptOutcome outcome =
        run("[HKLM_KEY]=\\SOFTWARE\\EvilCo\r\n"
            "[HKLM_KEY_VALUE]=\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run[VALUE]=Evil\r\n"
            "[HKLM_ADD-S_VALUE]=\\SOFTWARE\\Fixed[VALUE]=Home[DATA]=about:blank\r\n"
            "[FILE_DEL]=%win%\\evil.exe\r\n"
            "[DIR_DEL]=C:\\Program Files\\EvilCo\r\n"
            "[FILE_DEL]=C:\\Program Files\\Other\r\n"
            "[FILE_DEL]=%win%\\never.exe");
    ASSERT_EQ(outcome.verdict, Verdict::RolledBack);
    EXPECT_NE(outcome.failure.find("Removal failed at line 6 ([FILE_DEL]=C:\\Program Files\\Other)"), std::string::npos)
        << outcome.failure;
    EXPECT_NE(outcome.failure.find("rolled back"), std::string::npos) << outcome.failure;
    // lines holds an entry for each line that ran, so six shows the run stopped at the failing
    // line.
    EXPECT_EQ(outcome.lines.size(), 6u) << "line 7 never ran";
    EXPECT_EQ(host_file("C:\\Windows\\evil.exe"), bytes_of("evil program"));
    EXPECT_EQ(host_file("C:\\Program Files\\EvilCo\\data.bin"), bytes_of("data"));
    EXPECT_TRUE(value(RootKey::LocalMachine, "SOFTWARE\\EvilCo\\Sub", "n"));
    EXPECT_TRUE(value(RootKey::LocalMachine, "SOFTWARE\\EvilCo", "Path"));
    EXPECT_TRUE(value(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Evil"));
    EXPECT_FALSE(key_exists(RootKey::LocalMachine, "SOFTWARE\\Fixed")) << "what the removal created goes again";
    EXPECT_EQ(drives(host_tree()), drives(before));
    // Roll-back copies live in a Rollback folder beside the quarantine root. After the run that
    // folder is either missing or empty.
    const fs::path copies = quarantine_root().parent_path() / "Rollback";
    EXPECT_TRUE(!fs::exists(copies) || fs::is_empty(copies)) << "no roll-back copy stays behind";
    // With quarantine on, the threat folder stays after roll-back; with it off, none is made.
    EXPECT_EQ(fs::exists(threat_folder()), m_quarantine);
}

INSTANTIATE_TEST_SUITE_P(Quarantine, RollBack, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("On") : std::string("Off"); });

} // namespace
} // namespace tarvolo::engine::test
