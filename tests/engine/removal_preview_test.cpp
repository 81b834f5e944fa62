// The dry run of a removal: every line says what it would do on the computer, nothing changes, and
// the removal that follows does exactly what the preview listed.

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "removal_fixture.h"

namespace tarvolo::engine::test {
namespace {

using platform::RootKey;
using Verdict = ScriptOutcome::Verdict;

class Preview : public RemovalTest
{
protected:
    void plant()
    {
        pc().add_file("C:\\Windows\\evil.exe", std::vector<std::uint8_t>(12 * 1024 - 100, 'x'));
        pc().add_process("evil.exe", "C:\\Windows\\evil.exe");
        pc().add_file("C:\\EvilCo\\a.dat", "aa");
        pc().add_file("C:\\EvilCo\\README", "bb");
        pc().add_file("C:\\EvilCo\\sub\\c.dat", "cc");
        pc().hklm->set_string("SOFTWARE\\EvilCo", "a", "1");
        pc().hklm->set_string("SOFTWARE\\EvilCo", "b", "2");
        pc().hklm->set_string("SOFTWARE\\EvilCo", "c", "3");
        pc().hklm->set_string("SOFTWARE\\EvilCo\\Settings", "d", "4");
        pc().hklm->set_string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Evil", "C:\\Windows\\evil.exe");
    }

    static constexpr const char* kScript =
        "[KILL_PROCESS]=evil.exe\r\n"
        "[HKLM_KEY]=\\SOFTWARE\\EvilCo\r\n"
        "[HKLM_KEY_VALUE]=\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run[VALUE]=Evil\r\n"
        "[FILE_DEL]=%win%\\evil.exe\r\n"
        "[DIR_DEL]=C:\\EvilCo\r\n"
        "[FILE_DEL]=%win%\\gone.exe";
};

TEST_F(Preview, SaysWhatEachLineWouldDoAndChangesNothing)
{
    plant();
    open();
    const auto before = host_tree();
    const ScriptOutcome outcome = run(kScript, RemovalMode::Preview);
    EXPECT_EQ(outcome.verdict, Verdict::Previewed);
    EXPECT_EQ(preview_texts(outcome),
              (std::vector<std::string>{
                  "line 1 [KILL_PROCESS]=evil.exe: would end 1 process named evil.exe",
                  "line 2 [HKLM_KEY]=\\SOFTWARE\\EvilCo: would delete key HKLM\\SOFTWARE\\EvilCo (3 values, 1 subkey)",
                  "line 3 [HKLM_KEY_VALUE]=\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run[VALUE]=Evil: would "
                  "delete value HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run -> Evil",
                  "line 4 [FILE_DEL]=%win%\\evil.exe: would delete file \\\\PC1\\C$\\Windows\\evil.exe (12 KB)",
                  "line 5 [DIR_DEL]=C:\\EvilCo: would delete folder \\\\PC1\\C$\\EvilCo (3 files, 6 bytes)",
                  "line 6 [FILE_DEL]=%win%\\gone.exe: nothing to delete: no file \\\\PC1\\C$\\Windows\\gone.exe",
              }));
    EXPECT_EQ(host_tree(), before) << "a preview changes nothing";
    EXPECT_FALSE(std::filesystem::exists(quarantine_root())) << "and saves nothing";
}

TEST_F(Preview, TheRemovalThenDoesExactlyWhatItListed)
{
    plant();
    m_options.TermniateFilesInUse = true;
    open();
    const auto before = host_tree();
    const std::vector<std::string> listed = preview_texts(run(kScript, RemovalMode::Preview));
    ASSERT_EQ(run(kScript).verdict, Verdict::Removed);
    const auto after = host_tree();
    // Every file that went lies below a path the preview named as deleted, and every such path went.
    std::set<std::string> gone;
    for (const auto& [name, bytes] : before) {
        if (name.starts_with("drives/") && !after.contains(name)) {
            gone.insert(name);
        }
    }
    EXPECT_EQ(gone, (std::set<std::string>{"drives/C/EvilCo/", "drives/C/EvilCo/README", "drives/C/EvilCo/a.dat",
                                           "drives/C/EvilCo/sub/", "drives/C/EvilCo/sub/c.dat",
                                           "drives/C/Windows/evil.exe"}));
    for (const std::string& text : listed) {
        EXPECT_EQ(text.find("would not"), std::string::npos) << text;
    }
    EXPECT_FALSE(key_exists(RootKey::LocalMachine, "SOFTWARE\\EvilCo"));
    EXPECT_FALSE(value(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "Evil"));
    EXPECT_TRUE(pending_renames().empty()) << "the ended process no longer held its file";
}

TEST_F(Preview, ARefusedLineShowsThatNothingWouldRun)
{
    plant();
    open();
    const ScriptOutcome outcome = run("[FILE_DEL]=%win%\\evil.exe\r\n[DIR_DEL]=%winsys%", RemovalMode::Preview);
    EXPECT_EQ(outcome.verdict, Verdict::Refused);
    EXPECT_EQ(preview_texts(outcome),
              (std::vector<std::string>{
                  "line 1 [FILE_DEL]=%win%\\evil.exe: would not run: another line of the threat is refused, nothing is "
                  "removed",
                  "line 2 [DIR_DEL]=%winsys%: refused: protected place \\\\PC1\\C$\\Windows\\System32 (the system "
                  "folder)"}));
}

} // namespace
} // namespace tarvolo::engine::test
