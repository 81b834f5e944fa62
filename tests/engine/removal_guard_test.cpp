// The removal guard on a 64-bit computer with the newer folder layout: every protected place and
// every path it cannot judge is refused with the words that say why; the threat's own items pass.

#include <string>

#include <gtest/gtest.h>

#include "engine/lint/model_computers.h"
#include "engine/removal/guard.h"

namespace tarvolo::engine {
namespace {

enum class Target
{
    Folder,
    File,
    Pattern,
    Key,
    Value,
    Process,
};

struct GuardCase
{
    const char* label;
    Target target;
    RegistryRoot root;
    const char* where; // a share path, a key, or a process name
    const char* value; // the value of a Value case
    const char* why;   // part of the refusal's words; empty: allowed
};

using enum Target;
using enum RegistryRoot;

// clang-format off
const GuardCase kCases[] = {
    {"drive_root", Folder, None, R"(\\LINT\C$)", "", "the root of a drive"},
    {"drive_root_slash", Folder, None, R"(\\LINT\C$\)", "", "the root of a drive"},
    {"other_drive_root", Folder, None, R"(\\lint\d$\)", "", "the root of a drive"},
    {"windows", Folder, None, R"(\\LINT\C$\Windows)", "", "the Windows folder"},
    {"windows_trailing_dot", Folder, None, R"(\\LINT\C$\Windows.)", "", "no plain Windows name"},
    {"system32", Folder, None, R"(\\LINT\c$\windows\SYSTEM32\)", "", "the system folder"},
    {"syswow64", Folder, None, R"(\\LINT\C$\Windows\SysWOW64)", "", "system folder"},
    {"syswow64_drivers", Folder, None, R"(\\LINT\C$\Windows\SysWOW64\drivers)", "", "the drivers folder"},
    {"hosts_folder", Folder, None, R"(\\LINT\C$\Windows\System32\drivers\etc)", "", "network settings"},
    {"program_files", Folder, None, R"(\\LINT\C$\Program Files)", "", "the programs folder"},
    {"program_files_x86", Folder, None, R"(\\LINT\C$\Program Files (x86))", "", "the 32-bit programs folder"},
    {"program_data", Folder, None, R"(\\LINT\C$\ProgramData)", "", "the data every program shares"},
    {"users", Folder, None, R"(\\LINT\C$\Users)", "", "the users' profiles"},
    {"documents_and_settings", Folder, None, R"(\\LINT\C$\Documents and Settings)", "", "the users' profiles"},
    {"another_profile", Folder, None, R"(\\LINT\C$\Users\alice)", "", "a user's profile"},
    {"appdata_variable", Folder, None, R"(\\LINT\C$\Users\user\AppData\Roaming)", "", "a folder a path variable names"},
    {"startup_variable", Folder, None, R"(\\LINT\C$\Users\user\AppData\Roaming\Microsoft\Windows\Start Menu\Programs\Startup)", "", "a folder a path variable names"},
    {"holds_variables", Folder, None, R"(\\LINT\C$\Users\user\AppData\Roaming\Microsoft\Windows)", "", "holds one a path variable names"},
    {"climbs", Folder, None, R"(\\LINT\C$\Windows\x\..\..)", "", "climbs"},
    {"climbs_forward_slash", Folder, None, R"(\\LINT\C$\Windows/..)", "", "climbs"},
    {"another_computer", Folder, None, R"(\\OTHER\C$\EvilCo)", "", "another computer"},
    {"not_a_drive_share", Folder, None, R"(\\LINT\ADMIN$\EvilCo)", "", "administrative share"},
    {"device_path", Folder, None, R"(\\?\C:\Windows)", "", "a device path"},
    {"local_path", Folder, None, R"(C:\Windows)", "", "not a path on the computer's drives"},
    {"empty_path", Folder, None, "", "", "not a path on the computer's drives"},
    {"short_name", Folder, None, R"(\\LINT\C$\PROGRA~1)", "", "short name"},
    {"device_name", Folder, None, R"(\\LINT\C$\EvilCo\CON)", "", "no plain Windows name"},
    {"stream", Folder, None, R"(\\LINT\C$\Windows::$INDEX_ALLOCATION)", "", "no plain Windows name"},
    {"wildcard", Folder, None, R"(\\LINT\C$\Evil*)", "", "a wildcard"},
    {"own_program_folder", Folder, None, R"(\\LINT\C$\Program Files\EvilCo)", "", ""},
    {"own_appdata_folder", Folder, None, R"(\\LINT\C$\Users\user\AppData\Roaming\EvilCo)", "", ""},
    {"own_file", File, None, R"(\\LINT\C$\Windows\System32\evil.dll)", "", ""},
    // A component's name is refused only where Windows keeps such a file; a worm's namesake
    // elsewhere may go.
    {"component_file", File, None, R"(\\LINT\C$\Windows\System32\SVCHOST.EXE)", "", "a Windows component in the system folder"},
    {"component_file_syswow64", File, None, R"(\\LINT\C$\Windows\SysWOW64\lsass.exe)", "", "a Windows component in the"},
    {"component_file_browser_x86", File, None, R"(\\LINT\C$\Program Files (x86)\Internet Explorer\iexplore.exe)", "", "the 32-bit browser's folder"},
    {"shell_in_windows", File, None, R"(\\LINT\C$\Windows\Explorer.exe)", "", "a Windows component in the Windows folder"},
    {"component_below_short_name", File, None, R"(\\LINT\C$\WINDOW~1\System32\svchost.exe)", "", "short name"},
    {"component_namesake_own_folder", File, None, R"(\\LINT\C$\EvilCo\SVCHOST.EXE)", "", ""},
    {"component_namesake_in_windows", File, None, R"(\\LINT\C$\Windows\services.exe)", "", ""},
    {"component_namesake_below_system", File, None, R"(\\LINT\C$\Windows\System32\wins\dllhost.exe)", "", ""},
    {"hosts_file", File, None, R"(\\LINT\C$\Windows\System32\drivers\etc\hosts)", "", "name list"},
    {"file_naming_a_folder", File, None, R"(\\LINT\C$\Windows\System32)", "", "the system folder"},
    {"temp_pattern", Pattern, None, R"(\\LINT\C$\Windows\Temp\*.tmp)", "", ""},
    {"user_temp_pattern", Pattern, None, R"(\\LINT\C$\Users\user\AppData\Local\Temp\*.tmp)", "", ""},
    {"windows_pattern", Pattern, None, R"(\\LINT\C$\Windows\*.tmp)", "", "the Windows folder"},
    {"system_pattern", Pattern, None, R"(\\LINT\C$\Windows\System32\*)", "", "the system folder"},
    {"root_pattern", Pattern, None, R"(\\LINT\C$\*.*)", "", "the root of a drive"},
    {"pattern_in_folder", Pattern, None, R"(\\LINT\C$\Windo*\x.exe)", "", "a wildcard in a folder's name"},
    {"hklm_root", Key, LocalMachine, R"(\)", "", "a registry root or a key of depth 1"},
    {"hklm_empty", Key, LocalMachine, "", "", "a registry root or a key of depth 1"},
    {"software", Key, LocalMachine, R"(\SOFTWARE)", "", "depth 1"},
    {"system", Key, LocalMachine, R"(\SYSTEM)", "", "depth 1"},
    {"wow6432node", Key, LocalMachine, R"(\SOFTWARE\Wow6432Node)", "", "depth 1"},
    {"user_software", Key, CurrentUser, R"(\Software)", "", "depth 1"},
    {"users_hive", Key, Users, R"(\S-1-5-21-1)", "", "depth 1"},
    {"users_software", Key, Users, R"(\S-1-5-21-1\Software)", "", "depth 1"},
    {"run", Key, LocalMachine, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Run)", "", "the start-up list Run"},
    {"run_wow64", Key, LocalMachine, R"(\SOFTWARE\Wow6432Node\Microsoft\Windows\CurrentVersion\Run)", "", "the start-up list Run"},
    {"user_runonce", Key, CurrentUser, R"(\software\microsoft\windows\currentversion\runonce)", "", "RunOnce"},
    {"uninstall", Key, LocalMachine, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)", "", "installed programs"},
    {"clsid_machine", Key, LocalMachine, R"(\SOFTWARE\Classes\CLSID)", "", "the list of classes"},
    {"clsid", Key, ClassesRoot, R"(\CLSID)", "", "the list of classes"},
    {"clsid_user_classes", Key, Users, R"(\S-1-5-21-1_Classes\CLSID)", "", "the list of classes"},
    {"services", Key, LocalMachine, R"(\SYSTEM\ControlSet001\Services)", "", "the list of services"},
    {"winlogon", Key, LocalMachine, R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)", "", "Winlogon"},
    {"extension", Key, ClassesRoot, R"(\.exe)", "", "a file extension's class"},
    {"key_wildcard", Key, LocalMachine, R"(\SOFTWARE\Ev*)", "", "a wildcard"},
    {"own_class", Key, ClassesRoot, R"(\EvilCo.Toolbar)", "", ""},
    {"own_clsid", Key, ClassesRoot, R"(\CLSID\{01234567-89AB-CDEF-0123-456789ABCDEF})", "", ""},
    {"own_run_subkey", Key, LocalMachine, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Run\EvilCo)", "", ""},
    {"own_vendor_key", Key, LocalMachine, R"(\SOFTWARE\EvilCo)", "", ""},
    {"own_service", Key, LocalMachine, R"(\SYSTEM\CurrentControlSet\Services\evilsvc)", "", ""},
    {"winlogon_shell", Value, LocalMachine, R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)", "shell", "logon shell"},
    {"winlogon_userinit_wow64", Value, LocalMachine, R"(\SOFTWARE\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Winlogon)", "Userinit", "logon program"},
    {"winlogon_other_value", Value, LocalMachine, R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)", "Taskman", ""},
    {"run_value", Value, LocalMachine, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Run)", "EvilCo", ""},
    {"component_process", Process, None, "Explorer.EXE", "", "a Windows component"},
    {"own_process", Process, None, "evil.exe", "", ""},
};
// clang-format on

class Guard : public ::testing::TestWithParam<GuardCase>
{};

TEST_P(Guard, RefusesWhatItMustAndNothingElse)
{
    const GuardCase& c = GetParam();
    const lint::ModelComputer& computer = lint::model_computers()[1];
    ASSERT_TRUE(computer.is_64bit);
    const RemovalGuard guard(computer.machine, computer.variables, computer.is_64bit);
    std::optional<Refusal> refusal;
    switch (c.target) {
    case Folder:
        refusal = guard.folder_delete(c.where);
        break;
    case File:
        refusal = guard.file_delete(c.where);
        break;
    case Pattern:
        refusal = guard.file_pattern(c.where);
        break;
    case Key:
        refusal = guard.key_delete(c.root, c.where);
        break;
    case Value:
        refusal = guard.value_delete(c.root, c.where, c.value);
        break;
    case Process:
        refusal = guard.process(c.where);
        break;
    }
    if (std::string(c.why).empty()) {
        EXPECT_FALSE(refusal) << refusal->text();
        return;
    }
    ASSERT_TRUE(refusal) << c.where;
    EXPECT_NE(refusal->text().find(c.why), std::string::npos) << refusal->text();
}

INSTANTIATE_TEST_SUITE_P(Targets, Guard, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(GuardText, NamesThePlaceAndWhy)
{
    const lint::ModelComputer& computer = lint::model_computers()[0];
    const RemovalGuard guard(computer.machine, computer.variables, computer.is_64bit);
    const auto refusal = guard.folder_delete(R"(\\LINT\C$\WINDOWS\system32)");
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->text(), R"(refused: protected place \\LINT\C$\WINDOWS\system32 (the system folder))");
    const auto profile = guard.folder_delete(R"(\\LINT\C$\Documents and Settings\user)");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->why, "a user's profile");
}

} // namespace
} // namespace tarvolo::engine
