// "[FILE_DEL]" and "[DIR_DEL]" against PC1's disk: the quarantine copies and their layout, files
// held by running programs (ended first, or deleted at the next restart under their local path),
// the SysWOW64 second try, the folder delete that keeps dot-entries, and the drive root that is
// never emptied.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "removal_fixture.h"

namespace tarvolo::engine::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_native(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> patterned(std::size_t size, int seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 31 + static_cast<std::size_t>(seed)) % 253);
    }
    return bytes;
}

class FileDelete : public RemovalTest
{};

TEST_F(FileDelete, SavesThenDeletesAndNamesTheSharePath)
{
    const auto dll = patterned(70000, 1);
    pc().add_file("C:\\Windows\\System32\\bad.dll", dll);
    pc().add_file("C:\\Temp\\x.exe", "x");
    open();

    const RemovalResult result = remove("[FILE_DEL]=%win%\\System32\\bad.dll");
    EXPECT_EQ(result.outcome, RemovalOutcome::Done);
    EXPECT_EQ(result.report, "File deleted : \\\\PC1\\C$\\Windows\\System32\\bad.dll");
    EXPECT_FALSE(host_file_exists("C:\\Windows\\System32\\bad.dll"));
    EXPECT_EQ(read_native(threat_folder() / "Files" / "Windows" / "System32" / "bad.dll"), dll);

    // A path without variables is the computer's own path; the report names its share path.
    EXPECT_EQ(remove("[FILE_DEL]=C:\\Temp\\x.exe").report, "File deleted : \\\\PC1\\C$\\Temp\\x.exe");
    EXPECT_TRUE(fs::exists(threat_folder() / "Files" / "Temp" / "x.exe"));
    // Gone already: nothing to report, the earlier copy stays.
    EXPECT_EQ(remove("[FILE_DEL]=%win%\\System32\\bad.dll").report, "");
    EXPECT_EQ(read_native(threat_folder() / "Files" / "Windows" / "System32" / "bad.dll"), dll);
}

TEST_F(FileDelete, AFolderIsNoFile)
{
    open();
    for (const char* line : {"[FILE_DEL]=%win%", "[FILE_DEL]=%root%", "[FILE_DEL]=C:\\Windows\\System32"}) {
        EXPECT_EQ(remove(line).outcome, RemovalOutcome::Failed) << line;
    }
    EXPECT_TRUE(pending_renames().empty());
    EXPECT_TRUE(host_file_exists("C:\\Windows\\System32"));
}

TEST_F(FileDelete, QuarantineOffSavesNothing)
{
    pc().add_file("C:\\Windows\\System32\\bad.dll", "bad");
    open();
    m_quarantine = false;
    EXPECT_EQ(remove("[FILE_DEL]=%winsys%\\bad.dll").outcome, RemovalOutcome::Done);
    EXPECT_FALSE(fs::exists(quarantine_root()));
}

TEST_F(FileDelete, OnlyUnderSysWow64OnA64BitComputer)
{
    pc().add_file("C:\\Windows\\SysWOW64\\wow.dll", "32-bit");
    open();
    const RemovalResult result = remove("[FILE_DEL]=%win%\\System32\\wow.dll");
    EXPECT_EQ(result.report, "File deleted : \\\\PC1\\C$\\Windows\\SysWOW64\\wow.dll");
    EXPECT_FALSE(host_file_exists("C:\\Windows\\SysWOW64\\wow.dll"));
    EXPECT_EQ(read_native(threat_folder() / "Files" / "Windows" / "SysWOW64" / "wow.dll"), bytes_of("32-bit"));
}

struct InUseCase
{
    const char* label;
    const char* name; // of the file in C:\Windows and of its running process
    const char* line;
    bool terminate;
    const char* report;
    bool deleted;
};

class FileInUse : public RemovalTest, public ::testing::WithParamInterface<InUseCase>
{};

TEST_P(FileInUse, EndsTheProgramOrDeletesAtRestart)
{
    const InUseCase& c = GetParam();
    const std::string file = std::string("C:\\Windows\\") + c.name;
    pc().add_file(file, "evil program");
    pc().add_process(c.name, file);
    open();
    m_options.TermniateFilesInUse = c.terminate;

    const RemovalResult result = remove(c.line);
    EXPECT_EQ(result.report, c.report);
    EXPECT_EQ(host_file_exists(file), !c.deleted);
    const std::vector<std::string> pending = pending_renames();
    if (c.deleted) {
        EXPECT_TRUE(pending.empty());
    } else {
        // The restart entry carries the computer's own path, never the share path.
        EXPECT_EQ(pending, std::vector<std::string>{"\\??\\" + file});
    }
    // Saved either way.
    EXPECT_EQ(read_native(threat_folder() / "Files" / "Windows" / c.name), bytes_of("evil program"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileInUse,
    ::testing::Values(
        InUseCase{"TerminateOn", "evil.exe", "[FILE_DEL]=%win%\\evil.exe", true,
                  "File deleted : \\\\PC1\\C$\\Windows\\evil.exe", true},
        InUseCase{"TerminateOff", "evil.exe", "[FILE_DEL]=%win%\\evil.exe", false,
                  "File is locked and will be deleted on next reboot : \\\\PC1\\C$\\Windows\\evil.exe", false},
        InUseCase{"TerminateOffLocalPath", "evil.exe", "[FILE_DEL]=C:\\Windows\\evil.exe", false,
                  "File is locked and will be deleted on next reboot : C:\\Windows\\evil.exe", false},
        // Ending every "services.exe" would end Windows' own: a worm's namesake in use
        // waits for the restart even when files in use are to be ended.
        InUseCase{"ComponentNamesakeWaitsForRestart", "services.exe", "[FILE_DEL]=%win%\\services.exe", true,
                  "File is locked and will be deleted on next reboot : \\\\PC1\\C$\\Windows\\services.exe", false}),
    [](const auto& info) { return std::string(info.param.label); });

class DirDelete : public RemovalTest
{
protected:
    void plant(const std::string& folder)
    {
        pc().add_file(folder + "\\a.dll", patterned(5000, 2));
        pc().add_file(folder + "\\README", "no dot in this name");
        pc().add_file(folder + "\\sub\\b.txt", "b");
        pc().add_file(folder + "\\ro.ini", "read-only");
        pc().attributes[folder + "\\ro.ini"] = platform::attr::ReadOnly;
        pc().add_folder(folder + "\\empty");
    }
};

TEST_F(DirDelete, SavesEveryFileAndDeletesEverything)
{
    plant("C:\\Windows\\EvilDir");
    open();
    const RemovalResult result = remove("[DIR_DEL]=%win%\\EvilDir");
    EXPECT_EQ(result.report, "Directory deleted : \\\\PC1\\C$\\Windows\\EvilDir");
    EXPECT_FALSE(host_file_exists("C:\\Windows\\EvilDir"));

    const fs::path saved = threat_folder() / "Files" / "Windows" / "EvilDir";
    EXPECT_EQ(read_native(saved / "a.dll"), patterned(5000, 2));
    EXPECT_EQ(read_native(saved / "sub" / "b.txt"), bytes_of("b"));
    EXPECT_TRUE(fs::exists(saved / "ro.ini"));
    EXPECT_TRUE(fs::is_directory(saved / "empty"));
    EXPECT_EQ(read_native(saved / "README"), bytes_of("no dot in this name")) << "names without a dot are kept too";
}

TEST_F(DirDelete, DotEntriesStayAndTheFolderGoesAtRestart)
{
    plant("C:\\Windows\\EvilDir");
    pc().add_file("C:\\Windows\\EvilDir\\.keep", "kept");
    open();
    const RemovalResult result = remove("[DIR_DEL]=%win%\\EvilDir");
    EXPECT_EQ(result.report, "Directory deleted on next reboot : \\\\PC1\\C$\\Windows\\EvilDir");
    EXPECT_TRUE(host_file_exists("C:\\Windows\\EvilDir\\.keep"));
    EXPECT_FALSE(host_file_exists("C:\\Windows\\EvilDir\\a.dll"));
    EXPECT_EQ(pending_renames(),
              (std::vector<std::string>{"\\??\\C:\\Windows\\EvilDir\\.keep", "\\??\\C:\\Windows\\EvilDir"}));
}

TEST_F(DirDelete, AFileInUseMakesARestartEntryOnlyForAVariablePath)
{
    plant("C:\\Windows\\EvilDir");
    pc().config.locked_files.push_back("C:\\Windows\\EvilDir\\sub\\b.txt");
    plant("C:\\EvilRoot");
    pc().config.locked_files.push_back("C:\\EvilRoot\\sub\\b.txt");
    open();

    EXPECT_EQ(remove("[DIR_DEL]=C:\\EvilRoot").outcome, RemovalOutcome::Failed);
    EXPECT_TRUE(pending_renames().empty());

    const RemovalResult result = remove("[DIR_DEL]=%win%\\EvilDir");
    EXPECT_EQ(result.report, "Directory deleted on next reboot : \\\\PC1\\C$\\Windows\\EvilDir");
    EXPECT_EQ(pending_renames(),
              (std::vector<std::string>{"\\??\\C:\\Windows\\EvilDir\\sub\\b.txt", "\\??\\C:\\Windows\\EvilDir\\sub",
                                        "\\??\\C:\\Windows\\EvilDir"}));
}

TEST_F(DirDelete, TheDriveRootIsNeverEmptied)
{
    pc().add_file("C:\\keep.txt", "keep");
    open();
    for (const char* line : {"[DIR_DEL]=%root%", "[DIR_DEL]=%win%\\..", "[DIR_DEL]=C:\\", "[DIR_DEL]=%root%\\."}) {
        EXPECT_EQ(remove(line).outcome, RemovalOutcome::Failed) << line;
    }
    EXPECT_TRUE(host_file_exists("C:\\keep.txt"));
    EXPECT_TRUE(host_file_exists("C:\\Windows\\System32"));
    EXPECT_TRUE(pending_renames().empty());
}

} // namespace
} // namespace tarvolo::engine::test
