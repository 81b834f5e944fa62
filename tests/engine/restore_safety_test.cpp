// A quarantine folder that someone tampered with: links out of it, names that decode to climbing
// or foreign paths, registration files that hold more than their names say. Restore refuses each
// and never writes outside PC1's system-drive share or reads outside the threat folder.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/quarantine.h"
#include "engine/restore_reader.h"
#include "removal_fixture.h"

namespace tarvolo::engine::test {
namespace {

namespace fs = std::filesystem;
using platform::RootKey;

void write(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

bool mentions(const RestoreSummary& summary, const std::string& text)
{
    for (const std::string& error : summary.errors) {
        if (error.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class RestoreSafety : public RemovalTest
{
protected:
    void SetUp() override
    {
        open();
        write(temp() / "console" / "secret.txt", "console secret");
    }
    fs::path files() const { return threat_folder() / "Files"; }
    fs::path registry() const { return threat_folder() / "Registry"; }
};

TEST_F(RestoreSafety, LinksOutOfTheQuarantineAreNotFollowed)
{
    write(files() / "Windows" / "ok.txt", "ok");
    fs::create_directory_symlink(temp() / "console", files() / "Windows" / "linked");
    fs::create_symlink(temp() / "console" / "secret.txt", files() / "Windows" / "secret.txt");

    const RestoreSummary summary = restore();
    EXPECT_EQ(host_file("C:\\Windows\\ok.txt"), bytes_of("ok"));
    EXPECT_FALSE(host_file_exists("C:\\Windows\\secret.txt"));
    EXPECT_FALSE(host_file_exists("C:\\Windows\\linked"));
    EXPECT_TRUE(mentions(summary, "a link"));
}

TEST_F(RestoreSafety, ALinkedThreatOrFilesFolderIsRefused)
{
    write(temp() / "elsewhere" / "Files" / "Windows" / "planted.txt", "planted");
    fs::create_directories(threat_folder().parent_path());
    fs::create_directory_symlink(temp() / "elsewhere", threat_folder());
    const RestoreSummary summary = restore();
    EXPECT_FALSE(summary.found);
    EXPECT_FALSE(host_file_exists("C:\\Windows\\planted.txt"));

    fs::remove(threat_folder());
    fs::create_directories(threat_folder());
    fs::create_directory_symlink(temp() / "elsewhere" / "Files", files());
    restore();
    EXPECT_FALSE(host_file_exists("C:\\Windows\\planted.txt"));
}

TEST_F(RestoreSafety, NamesThatWouldLeaveTheShareAreRefused)
{
    // Each decodes to a name no Windows path component may be.
    for (const char* name : {".%2E", "%2E%2E", "a%5C..%5C..", "C%3A", "%2E", "CON", "x%2Fy", "bad%zz", "tail%2E"}) {
        write(files() / name / "x.txt", std::string("from ") + name);
    }
    write(files() / "Windows" / "..%5C..%5Cboot.ini", "boot");
    write(files() / "Windows" / "fine.txt", "fine");

    const RestoreSummary summary = restore();
    EXPECT_EQ(summary.files_restored, 1u);
    EXPECT_EQ(host_file("C:\\Windows\\fine.txt"), bytes_of("fine"));
    EXPECT_FALSE(host_file_exists("C:\\boot.ini"));
    EXPECT_FALSE(host_file_exists("C:\\x.txt"));
    EXPECT_EQ(summary.errors.size(), 10u);
    // The lab host's folder holds only its own files: nothing landed beside the drive.
    EXPECT_FALSE(fs::exists(lab().dir() / "hosts" / kPc / "drives" / "x.txt"));
    EXPECT_FALSE(fs::exists(lab().dir() / "hosts" / kPc / "x.txt"));
}

TEST_F(RestoreSafety, RegistryFilesMustHoldWhatTheirNamesSay)
{
    const std::string header = "REGEDIT4\r\n\r\n";
    write(registry() / "HKLM.SOFTWARE.Evil.reg",
          header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Evil]\r\n\"a\"=\"1\"\r\n\r\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Evil\\Sub]\r\n\"b\"=\"2\"\r\n\r\n");
    write(registry() / "HKLM.SOFTWARE.Other.reg",
          header +
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n\"x\"=\"c:\\\\x.exe\"\r\n");
    write(registry() / "HKLM.SOFTWARE.Wipe.reg", header + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]\r\n");
    write(registry() / "HKCU.Software.Evil.reg", header + "[HKEY_LOCAL_MACHINE\\Software\\Evil]\r\n\"c\"=\"3\"\r\n");
    write(registry() / "HKLM.SOFTWARE.Policy.Setting.reg",
          header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Policy]\r\n\"Setting\"=-\r\n");

    const RestoreSummary summary = restore();
    EXPECT_EQ(summary.registry_files_applied, 1u);
    EXPECT_TRUE(value(RootKey::LocalMachine, "SOFTWARE\\Evil\\Sub", "b"));
    EXPECT_FALSE(value(RootKey::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "x"));
    EXPECT_TRUE(key_exists(RootKey::LocalMachine, "SOFTWARE\\Microsoft"));
    EXPECT_FALSE(value(RootKey::LocalMachine, "SOFTWARE\\Evil", "c"));
    EXPECT_EQ(summary.errors.size(), 4u);
}

struct RefusalCase
{
    const char* label;
    const char* file;
    const char* content;
    bool refused;
};

class RegfileRefusal : public ::testing::TestWithParam<RefusalCase>
{};

TEST_P(RegfileRefusal, Decides)
{
    const RefusalCase& c = GetParam();
    const std::string text = std::string("REGEDIT4\r\n\r\n") + c.content;
    EXPECT_EQ(regfile_refusal(c.file, text).has_value(), c.refused) << regfile_refusal(c.file, text).value_or("");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegfileRefusal,
    ::testing::Values(
        RefusalCase{"Key", "HKLM.SOFTWARE.Evil.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Evil]\r\n\"a\"=\"1\"\r\n", false},
        RefusalCase{"KeyOtherCase", "HKLM.SOFTWARE.Evil.reg", "[HKEY_LOCAL_MACHINE\\software\\EVIL\\x]\r\n", false},
        RefusalCase{"NoLeadingBackslash", "HKLMSOFTWARE.Evil.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Evil]\r\n", false},
        RefusalCase{"Value", "HKLM.SOFTWARE.Run.evil.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Run]\r\n\"evil\"=\"x\"\r\n",
                    false},
        RefusalCase{"ValueWithBackslashes", "HKLM.SOFTWARE.Shared.C:\\x\\y.dll.reg",
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Shared]\r\n\"C:\\\\x\\\\y.dll\"=dword:00000001\r\n", false},
        RefusalCase{"OtherValue", "HKLM.SOFTWARE.Run.evil.reg",
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Run]\r\n\"other\"=\"x\"\r\n", true},
        RefusalCase{"User", "HKCU.Software.Evil.reg", "[HKEY_CURRENT_USER\\Software\\Evil]\r\n", false},
        RefusalCase{"Users", "HKUS.S-1-5-21-1.Software.reg", "[HKEY_USERS\\S-1-5-21-1\\Software]\r\n", false},
        RefusalCase{"Classes", "HKCR.EvilClass.reg", "[HKEY_CLASSES_ROOT\\EvilClass]\r\n", false},
        RefusalCase{"SiblingKey", "HKLM.SOFTWARE.Evil.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\EvilTwin]\r\n", true},
        RefusalCase{"Parent", "HKLM.SOFTWARE.Evil.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n\"x\"=\"y\"\r\n", true},
        RefusalCase{"OtherRoot", "HKCU.Software.Evil.reg", "[HKEY_USERS\\S-1-5-18\\Software\\Evil]\r\n", true},
        RefusalCase{"DeleteKey", "HKLM.SOFTWARE.Evil.reg", "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Evil]\r\n", true},
        RefusalCase{"DeleteValue", "HKLM.SOFTWARE.Evil.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Evil]\r\n\"a\"=-\r\n",
                    true},
        RefusalCase{"NoTag", "SOFTWARE.Evil.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Evil]\r\n", true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RestoreReader, ResolvesWithin)
{
    testsupport::TempDir dir;
    write(dir.path() / "a" / "b" / "f.txt", "f");
    write(dir.path() / "ab" / "g.txt", "g");
    EXPECT_TRUE(resolves_within(dir.path() / "a" / "b" / "f.txt", dir.path() / "a"));
    EXPECT_TRUE(resolves_within(dir.path() / "a" / ".." / "a" / "b", dir.path() / "a"));
    EXPECT_FALSE(resolves_within(dir.path() / "ab" / "g.txt", dir.path() / "a"));
    EXPECT_FALSE(resolves_within(dir.path() / "a" / ".." / "ab", dir.path() / "a"));
    EXPECT_FALSE(resolves_within(dir.path() / "missing", dir.path() / "a"));
}

} // namespace
} // namespace tarvolo::engine::test
