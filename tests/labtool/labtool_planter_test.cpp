#include <string>

#include <gtest/gtest.h>

#include "labtool/host_folders.h"
#include "labtool/planter.h"
#include "orv/wildcard.h"
#include "planted_check.h"
#include "platform/text.h"
#include "support/lab_builder.h"

namespace tarvolo::labtool {
namespace {

using testsupport::LabBuilder;
using testsupport::TempDir;

DefinitionRow row(const std::string& exists, const std::string& actions = {})
{
    DefinitionRow r;
    r.name = "Trojan.Sample";
    r.type = "TROJAN";
    r.risk = "3";
    r.exists_list = exists + "\r\n[EXISTS_FILE]=C:\\second\\line.exe";
    r.action_list = actions;
    return r;
}

struct PlantCase
{
    const char* label;
    const char* version; // the host's Windows
    int bits;
    bool user; // somebody (jdoe) is logged on
    const char* line;
    const char* kind;     // the first item's kind
    const char* expected; // its path (a wildcard pattern for files), "{SID}" for the user's SID
    const char* data;     // what a value holds (a pattern for pattern lines)
};

class PlantTest : public ::testing::TestWithParam<PlantCase>
{
protected:
    TempDir m_dir;
};

TEST_P(PlantTest, FirstLineBecomesTrueThroughThePort)
{
    const auto& c = GetParam();
    LabBuilder builder(m_dir.path());
    auto& host = builder.add_host("PC1", "WORKGROUP", c.version, c.bits);
    std::string sid;
    if (c.user) {
        sid = builder.logon_user("PC1", "jdoe", "PC1");
    }
    const std::string line = platform::ireplace_all(c.line, "{SID}", sid);
    const auto result = plant_definition(host, row(line));
    ASSERT_TRUE(result.planted) << result.reason;
    EXPECT_EQ(result.line, line);
    ASSERT_FALSE(result.items.empty());
    const auto& first = result.items.front();
    EXPECT_EQ(first.kind, c.kind);
    const std::string expected = platform::ireplace_all(c.expected, "{SID}", sid);
    if (first.kind == std::string("file")) {
        EXPECT_TRUE(orv::OrvIsMatchingText(first.path, expected)) << first.path << " vs " << expected;
        EXPECT_EQ(first.path.find_first_of("*?"), std::string::npos);
    } else {
        EXPECT_EQ(first.path, expected);
    }
    if (*c.data != '\0') {
        EXPECT_TRUE(orv::OrvIsMatchingText(first.data, c.data)) << first.data;
    }

    auto lab = builder.open();
    ASSERT_TRUE(lab);
    for (const auto& item : result.items) {
        EXPECT_EQ(testing::check_planted_item(*lab, "PC1", item), "") << item.kind << " " << item.path;
    }
}

const PlantCase kPlantCases[] = {
    {"system_file", "10.0", 64, true, "[EXISTS_FILE]=%winsys%\\vxdrv.dll", "file", "C:\\Windows\\System32\\vxdrv.dll",
     ""},
    {"xp_system_file_keeps_case", "5.1", 32, true, "[EXISTS_FILE]=%winsys%\\vxdrv.dll", "file",
     "C:\\WINDOWS\\system32\\vxdrv.dll", ""},
    {"wildcard_name", "6.1", 64, true, "[EXISTS_FILE]=%win%\\Temp\\*.tmp", "file", "C:\\Windows\\Temp\\*.tmp", ""},
    {"question_marks", "6.1", 64, true, "[EXISTS_FILE]=%win%\\Temp\\kd??.exe", "file", "C:\\Windows\\Temp\\kd??.exe",
     ""},
    {"xp_appdata", "5.1", 32, true, "[EXISTS_FILE]=%appdata%\\Evil\\e.exe", "file",
     "C:\\Documents and Settings\\jdoe\\Application Data\\Evil\\e.exe", ""},
    {"user_temp", "11", 64, true, "[EXISTS_FILE]=%temp%\\cm_*.tmp", "file",
     "C:\\Users\\jdoe\\AppData\\Local\\Temp\\cm_*.tmp", ""},
    {"program_files_64bit", "6.1", 64, true, "[EXISTS_FILE]=%programfiles%\\Evil\\e.exe", "file",
     "C:\\Program Files (x86)\\Evil\\e.exe", ""},
    {"program_files_32bit", "6.1", 32, true, "[EXISTS_FILE]=%programfiles%\\Evil\\e.exe", "file",
     "C:\\Program Files\\Evil\\e.exe", ""},
    {"common_startup_shortcut", "10.0", 64, false, "[EXISTS_FILE]=%startupall%\\Evil.lnk", "file",
     "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Evil.lnk", ""},
    {"user_startup", "6.1", 64, true, "[EXISTS_FILE]=%startupcurr%\\Evil.exe", "file",
     "C:\\Users\\jdoe\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Evil.exe", ""},
    {"plain_local_path", "6.1", 64, false, "[EXISTS_FILE]=C:\\evil\\x.sys", "file", "C:\\evil\\x.sys", ""},
    {"folder", "10.0", 64, false, "[EXISTS_DIR]=%commonappdata%\\EvilCo", "folder", "C:\\ProgramData\\EvilCo", ""},
    {"xp_folder", "5.1", 32, false, "[EXISTS_DIR]=%commonappdata%\\EvilCo", "folder",
     "C:\\Documents and Settings\\All Users\\Application Data\\EvilCo", ""},
    {"machine_key", "6.1", 64, false, "[EXISTS_REGKEY_HKLM]=\\SOFTWARE\\EvilCo", "key", "SOFTWARE\\EvilCo", ""},
    {"classes_key", "6.1", 64, false, "[EXISTS_REGKEY_HKCR]=\\CLSID\\{1234}", "key", "SOFTWARE\\Classes\\CLSID\\{1234}",
     ""},
    {"user_key", "6.1", 64, true, "[EXISTS_REGKEY_HKCU]=\\Software\\KeyTrail", "key", "{SID}\\Software\\KeyTrail", ""},
    {"users_key", "6.1", 64, true, "[EXISTS_REGKEY_HKUS]=\\{SID}\\Software\\X", "key", "{SID}\\Software\\X", ""},
    {"run_value", "6.1", 64, false,
     "[EXISTS_REGKEYVALUE_HKLM]=\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run[VALUE]=VxHelper", "value",
     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", ""},
    {"user_string_data", "10.0", 64, true,
     "[EXISTS_REGSTRINGDATA_HKCU]=\\Software\\Microsoft\\Internet Explorer\\Main[VALUE]=Start Page[DATA]=http://x/",
     "value", "{SID}\\Software\\Microsoft\\Internet Explorer\\Main", "http://x/"},
    {"pattern_data", "6.1", 64, false, "[EXISTS_REGVALUEWITHREGDATA_HKLM]=\\SOFTWARE\\X[VALUE]=Path[DATA]=*\\evil.exe",
     "value", "SOFTWARE\\X", "*\\evil.exe"},
    {"pattern_with_set", "6.1", 64, false,
     "[EXISTS_REGVALUEWITHREGDATA_HKLM]=\\SOFTWARE\\X[VALUE]=P[DATA]=[!a-c]x?.exe", "value", "SOFTWARE\\X",
     "[!a-c]x?.exe"},
    {"installed_program", "6.1", 64, false, "[APP_IN_UNINSTALL]=ShareZilla 2.4[VALUE]=2.4.1", "uninstall",
     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ShareZilla 2.4", ""},
    {"installed_any_version", "5.1", 32, false, "[APP_IN_UNINSTALL]=Tool[VALUE]=", "uninstall",
     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool", ""},
};

INSTANTIATE_TEST_SUITE_P(Lines, PlantTest, ::testing::ValuesIn(kPlantCases),
                         [](const auto& info) { return std::string(info.param.label); });

struct RefusedCase
{
    const char* label;
    bool user;
    const char* exists;
    bool host_specific; // another host (with a user) could take it
    const char* reason; // part of the reason
};

class RefusedPlantTest : public ::testing::TestWithParam<RefusedCase>
{
protected:
    TempDir m_dir;
};

TEST_P(RefusedPlantTest, SaysWhyAndChangesNothing)
{
    const auto& c = GetParam();
    LabBuilder builder(m_dir.path());
    auto& host = builder.add_host("PC1", "WORKGROUP", "6.1", 64);
    if (c.user) {
        builder.logon_user("PC1", "jdoe", "PC1");
    }
    const auto files = host.files.size();
    const auto services = host.services.size();
    const auto processes = host.processes.size();
    const auto hklm = host.hklm->to_text();
    DefinitionRow r = row(c.exists, "[KILL_PROCESS]=evil.exe\r\n[DEL_SERVICE]=EvilSvc");
    r.exists_list = c.exists;
    const auto result = plant_definition(host, r);
    EXPECT_FALSE(result.planted);
    EXPECT_EQ(result.host_specific, c.host_specific);
    EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
    EXPECT_EQ(host.files.size(), files);
    EXPECT_EQ(host.services.size(), services);
    EXPECT_EQ(host.processes.size(), processes);
    EXPECT_EQ(host.hklm->to_text(), hklm);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedPlantTest,
    ::testing::Values(
        RefusedCase{"variable_left_alone", true, "[EXISTS_FILE]=%personal%\\x.doc", false, "%personal%"},
        RefusedCase{"blank_before_tag", true, " [EXISTS_FILE]=%win%\\x.dll", false, "start"},
        RefusedCase{"user_key_without_user", false, "[EXISTS_REGKEY_HKCU]=\\Software\\X", true, "logged-on user"},
        RefusedCase{"user_folder_without_user", false, "[EXISTS_FILE]=%appdata%\\x.exe", true, "logged-on user"},
        RefusedCase{"unloaded_users_hive", false, "[EXISTS_REGKEY_HKUS]=\\S-1-5-21-9-9-9-1001\\Software", true,
                    "not a loaded hive"},
        RefusedCase{"empty_key", true, "[EXISTS_REGKEY_HKLM]=", false, "no key"},
        RefusedCase{"empty_value", true, "[EXISTS_REGKEYVALUE_HKLM]=\\SOFTWARE\\X[VALUE]=", false, "no value"},
        RefusedCase{"empty_data", true, "[EXISTS_REGSTRINGDATA_HKLM]=\\SOFTWARE\\X[VALUE]=v[DATA]=", false, "no data"},
        RefusedCase{"no_data_marker", true, "[EXISTS_REGSTRINGDATA_HKLM]=\\SOFTWARE\\X[VALUE]=v", false, "[DATA]"},
        RefusedCase{"malformed_pattern", true, "[EXISTS_REGVALUEWITHREGDATA_HKLM]=\\S\\X[VALUE]=v[DATA]=[ab", false,
                    "pattern"},
        RefusedCase{"test_without_meaning", true, "[EXISTS_MD5_FILE]=C:\\x.exe[VALUE]=d41d8cd9", false, "no test"},
        RefusedCase{"no_drive", true, "[EXISTS_FILE]=evil.exe", false, "no drive"},
        RefusedCase{"other_drive", true, "[EXISTS_FILE]=D:\\evil.exe", false, "D:"},
        RefusedCase{"wildcard_folder", true, "[EXISTS_FILE]=%win%\\*\\evil.exe", false, "wildcards"},
        RefusedCase{"empty_script", true, "", false, "empty"}),
    [](const auto& info) { return std::string(info.param.label); });

class RemovalPlantTest : public ::testing::Test
{
protected:
    TempDir m_dir;
};

TEST_F(RemovalPlantTest, KilledProcessesAndDeletedServicesAreRealAndRunning)
{
    LabBuilder builder(m_dir.path());
    auto& host = builder.add_host("PC1", "WORKGROUP", "10.0", 64);
    builder.logon_user("PC1", "jdoe", "PC1");
    const auto result = plant_definition(
        host, row("[EXISTS_REGVALUEWITHREGDATA_HKLM]=\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"
                  "[VALUE]=Agent[DATA]=*\\wuagnt32.exe",
                  "[KILL_PROCESS]=wuagnt32.exe\r\n[KILL_PROCESS]=ktmon.exe\r\n[DEL_SERVICE]=wuagnt\r\n"
                  "[FILE_DEL]=%winsys%\\wuagnt32.exe\r\n[FILE_DEL]=%appdata%\\KeyTrail\\ktmon.exe"));
    ASSERT_TRUE(result.planted) << result.reason;
    // The Run value names the very file the removal deletes and the process runs.
    EXPECT_EQ(result.items.front().data, "C:\\Windows\\System32\\wuagnt32.exe");
    int processes = 0, services = 0;
    for (const auto& item : result.items) {
        processes += item.kind == "process" ? 1 : 0;
        services += item.kind == "service" ? 1 : 0;
        if (item.kind == "process" && item.name == "ktmon.exe") {
            EXPECT_EQ(item.path, "C:\\Users\\jdoe\\AppData\\Roaming\\KeyTrail\\ktmon.exe");
        }
        if (item.kind == "service") {
            EXPECT_EQ(item.path, "C:\\Windows\\System32\\wuagnt32.exe");
        }
    }
    EXPECT_EQ(processes, 2);
    EXPECT_EQ(services, 1);
    // The user's program runs as the user.
    bool user_process = false;
    for (const auto& p : host.processes) {
        user_process = user_process || (p.name == "ktmon.exe" && p.user == "jdoe");
    }
    EXPECT_TRUE(user_process);

    auto lab = builder.open();
    ASSERT_TRUE(lab);
    for (const auto& item : result.items) {
        EXPECT_EQ(testing::check_planted_item(*lab, "PC1", item), "") << item.kind << " " << item.path;
    }
}

TEST(HostFolders, FollowTheHostsOwnRegistry)
{
    TempDir dir;
    LabBuilder builder(dir.path());
    auto& xp = builder.add_host("XP", "WORKGROUP", "5.1", 32);
    auto& ten = builder.add_host("TEN", "WORKGROUP", "10.0", 64);
    builder.logon_user("TEN", "ann", "TEN");
    // A Shell Folders value of the user wins over any fixed layout.
    ten.user_hive(ten.config.logged_on->sid)
        .set_string("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData",
                    "C:\\Roaming\\ann");
    std::string why;
    const HostFolders xp_folders(xp);
    EXPECT_EQ(xp_folders.translate("%root%\\x", why).value_or("?"), "C:\\x");
    EXPECT_EQ(xp_folders.translate("%programfiles%\\x", why).value_or("?"), "C:\\Program Files\\x");
    EXPECT_EQ(xp_folders.translate("%profileall%\\x", why).value_or("?"), "C:\\Documents and Settings\\All Users\\x");
    bool needs_user = false;
    EXPECT_FALSE(xp_folders.translate("%desktop%\\x", why, &needs_user));
    EXPECT_TRUE(needs_user);
    const HostFolders ten_folders(ten);
    EXPECT_EQ(ten_folders.translate("%appdata%\\x", why).value_or("?"), "C:\\Roaming\\ann\\x");
    EXPECT_EQ(ten_folders.translate("%profilecurr%\\%win%", why).value_or("?"), "C:\\Users\\ann\\C:\\Windows");
    // Variables are matched in their exact case, as the scan matches them.
    EXPECT_FALSE(ten_folders.translate("%WIN%\\x", why));
}

} // namespace
} // namespace tarvolo::labtool
