#include "lint_cases.h"

namespace tarvolo::engine::testing_cases {

namespace {

// clang-format off
const LintCase Cases[] = {
    {"clean_file_and_keys",
     "[EXISTS_FILE]=%win%\\bad.exe\r\n"
     "[EXISTS_REGKEY_HKLM]=\\SOFTWARE\\BadCo\r\n"
     "[EXISTS_REGKEYVALUE_HKLM]=\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run[VALUE]=bad",
     "[KILL_PROCESS]=bad.exe\r\n"
     "[FILE_DEL]=%win%\\bad.exe\r\n"
     "[HKLM_KEY]=\\SOFTWARE\\BadCo\r\n"
     "[HKLM_KEY_VALUE]=\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run[VALUE]=bad",
     {}},
    {"clean_service_data_app_reboot",
     "[EXISTS_REGVALUEWITHREGDATA_HKLM]=\\SYSTEM\\CurrentControlSet\\Services\\badsvc[VALUE]=ImagePath[DATA]=*\\badsvc.exe\r\n"
     "[EXISTS_REGSTRINGDATA_HKCU]=\\Software\\Microsoft\\Internet Explorer\\Main[VALUE]=Start Page[DATA]=http://bad.example/\r\n"
     "[APP_IN_UNINSTALL]=Bad Toolbar[VALUE]=\r\n"
     "[EXISTS_DIR]=%programfiles%\\Bad Toolbar\r\n"
     "[EXISTS_FILE]=%temp%\\*.tmp",
     "[KILL_PROCESS]=badsvc.exe\r\n"
     "[DEL_SERVICE]=badsvc\r\n"
     "[HKCU_ADD-S_VALUE]=\\Software\\Microsoft\\Internet Explorer\\Main[VALUE]=Start Page[DATA]=about:blank\r\n"
     "[HKCU_ADD-I_VALUE]=\\software\\microsoft\\internet explorer\\main[VALUE]=start page[DATA]=0\r\n"
     "[DIR_DEL]=%programfiles%\\bad toolbar\r\n"
     "[REBOOT]=30[VALUE]=A threat was removed",
     {}},
    {"layout",
     "[EXISTS_FILE]=%win%\\a.exe\r\n\r\n [EXISTS_FILE]=%win%\\b.exe\r\n",
     "[FILE_DEL]=%win%\\a.exe\n[FILE_DEL]=%win%\\b.exe",
     {"warning: ExistsList ends with CR LF",
      "warning: ExistsList line 2: empty line",
      "warning: ExistsList line 3: blank at the start or end of the line",
      "error: ExistsList line 3: does not start with a known tag",
      "warning: ActionList line 1: bare CR or LF (lines are separated by CR LF)",
      "warning: ActionList line 2: [FILE_DEL] '%win%\\b.exe' is not tested by an [EXISTS_FILE] line"}},
    {"empty_scripts", "", "",
     {"warning: ExistsList is empty",
      "warning: ActionList is empty"}},
    {"tags",
     "[FILE_DEL]=%win%\\x.exe\r\n"
     "[EXISTS_FILE]:%win%\\x.exe\r\n"
     "[EXISTS_FILES]=%win%\\x\r\n"
     "[EXISTS_FILE]=%win%\\x.exe[KILL_PROCESS]",
     "[KILL_PROCESS]=x.exe",
     {"error: ExistsList line 1: [FILE_DEL] belongs to the other script",
      "error: ExistsList line 2: [EXISTS_FILE] is not followed by '='",
      "error: ExistsList line 3: does not start with a known tag",
      "error: ExistsList line 4: [KILL_PROCESS] occurs inside the arguments (the engine finds tags anywhere)",
      "warning: ActionList line 1: [KILL_PROCESS] 'x.exe' is not the name of a tested file"}},
    {"markers",
     "[EXISTS_REGKEY_HKLM]=\\Software\\X[VALUE]=v\r\n"
     "[EXISTS_REGKEYVALUE_HKLM]=\\Software\\X\r\n"
     "[EXISTS_REGKEYVALUE_HKLM]=\\Software\\X[VALUE]v\r\n"
     "[EXISTS_REGKEYVALUE_HKLM]=\\Software\\X[VALUE]=v[VALUE]=w\r\n"
     "[EXISTS_REGSTRINGDATA_HKLM]=\\Software\\X[VALUE]=v\r\n"
     "[EXISTS_REGSTRINGDATA_HKLM]=\\Software\\X[DATA]=d[VALUE]=v\r\n"
     "[EXISTS_REGKEYVALUE_HKLM]=\\Software\\X[VALUE]=v[DATA]=d\r\n"
     "[EXISTS_FILE]=%win%\\x[VALUE]=[DATA]=",
     "[REBOOT]=30",
     {"error: ExistsList line 1: [EXISTS_REGKEY_HKLM] takes no [VALUE]",
      "error: ExistsList line 2: missing [VALUE]=",
      "error: ExistsList line 3: [VALUE] is not followed by '='",
      "error: ExistsList line 4: [VALUE] occurs more than once",
      "error: ExistsList line 5: missing [DATA]=",
      "error: ExistsList line 6: missing [DATA]=",
      "error: ExistsList line 7: [EXISTS_REGKEYVALUE_HKLM] takes no [DATA]",
      "error: ExistsList line 8: [EXISTS_FILE] takes no [VALUE]",
      "error: ExistsList line 8: [EXISTS_FILE] takes no [DATA]",
      "error: ActionList line 1: missing [VALUE]="}},
    {"keys_values_data",
     "[EXISTS_REGKEY_HKLM]=\r\n"
     "[EXISTS_REGKEY_HKLM]=Software\\X\r\n"
     "[EXISTS_REGKEY_HKLM]=\\Software\\X\\\r\n"
     "[EXISTS_REGKEY_HKLM]=\\Software\\\\X\r\n"
     "[EXISTS_REGKEY_HKLM]=\\Software\\X*\r\n"
     "[EXISTS_REGKEY_HKLM]=\\HKEY_LOCAL_MACHINE\\Software\r\n"
     "[EXISTS_REGKEY_HKCU]=\\hkcu\\Software\r\n"
     "[EXISTS_REGKEY_HKLM]=\\Software\\X \\Y\r\n"
     "[EXISTS_REGKEYVALUE_HKLM]=\\Software\\X[VALUE]=\r\n"
     "[EXISTS_REGKEYVALUE_HKLM]=\\Software\\X[VALUE]= v\r\n"
     "[EXISTS_REGSTRINGDATA_HKLM]=\\Software\\X[VALUE]=v[DATA]=\r\n"
     "[EXISTS_REGVALUEWITHREGDATA_HKLM]=\\Software\\X[VALUE]=v[DATA]=*[a-z\r\n"
     "[APP_IN_UNINSTALL]=[VALUE]=1.0",
     "[HKLM_ADD-I_VALUE]=\\Software\\X[VALUE]=v[DATA]=-1\r\n"
     "[HKLM_ADD-S_VALUE]=\\Software\\X[VALUE]=v[DATA]=",
     {"error: ExistsList line 1: empty key",
      "warning: ExistsList line 2: key 'Software\\X' does not start with '\\'",
      "warning: ExistsList line 3: key '\\Software\\X\\' ends with '\\'",
      "warning: ExistsList line 4: key '\\Software\\\\X' has an empty part",
      "error: ExistsList line 5: key '\\Software\\X*' holds a wildcard (keys are opened, not searched)",
      "warning: ExistsList line 6: key '\\HKEY_LOCAL_MACHINE\\Software' repeats the root in its path",
      "warning: ExistsList line 7: key '\\hkcu\\Software' repeats the root in its path",
      "warning: ExistsList line 8: key '\\Software\\X \\Y' has a blank at the start or end of a part",
      "error: ExistsList line 9: empty value name (the engine cannot test or remove a key's default value)",
      "warning: ExistsList line 10: value name ' v' has a blank at its start or end",
      "error: ExistsList line 11: empty data",
      "error: ExistsList line 12: wildcard pattern has a '[' set without ']'",
      "error: ExistsList line 13: empty display name",
      "error: ActionList line 1: dword data '-1' is not a decimal number",
      "warning: ActionList line 2: [HKLM_ADD-S_VALUE] '\\Software\\X' -> 'v' is not tested by a value line of the same root"}},
    {"paths",
     "[EXISTS_FILE]=\r\n"
     "[EXISTS_FILE]=C:\\Windows\\bad.exe\r\n"
     "[EXISTS_FILE]=%win%\\%personal%\\x.exe\r\n"
     "[EXISTS_FILE]=%win%\\%foo%\\x.exe\r\n"
     "[EXISTS_FILE]=%WIN%\\x.exe\r\n"
     "[EXISTS_FILE]=%win%/x.exe\r\n"
     "[EXISTS_DIR]=%win%\\Bad\\\r\n"
     "[EXISTS_FILE]=%win%\\\\x.exe\r\n"
     "[EXISTS_FILE]=%win%\\B*d\\x.exe\r\n"
     "[EXISTS_DIR]=%win%\\Ba?\r\n"
     "[EXISTS_FILE]=%win%\\[ab.exe\r\n"
     "[EXISTS_FILE]=%win%\\*.tmp\r\n"
     "[EXISTS_FILE]=%temp%\\%%x\r\n"
     "[EXISTS_FILE]=%temp%\\50%\\x%.exe",
     "[FILE_DEL]=%win%\\*.tmp",
     {"error: ExistsList line 1: empty path",
      "warning: ExistsList line 2: path 'C:\\Windows\\bad.exe' does not start with a path variable",
      "error: ExistsList line 3: path '%win%\\%personal%\\x.exe': %personal% is not replaced inside scripts",
      "error: ExistsList line 4: path '%win%\\%foo%\\x.exe': unknown variable %foo% (names are exact, lower case)",
      "error: ExistsList line 5: path '%WIN%\\x.exe': unknown variable %WIN% (names are exact, lower case)",
      "warning: ExistsList line 6: path '%win%/x.exe' holds '/'",
      "warning: ExistsList line 7: path '%win%\\Bad\\' ends with '\\'",
      "warning: ExistsList line 8: path '%win%\\\\x.exe' has an empty part",
      "error: ExistsList line 9: path '%win%\\B*d\\x.exe' holds a wildcard before its last part",
      "error: ExistsList line 10: path '%win%\\Ba?' holds a wildcard (only [EXISTS_FILE] and [FILE_DEL] search)",
      "error: ExistsList line 13: path '%temp%\\%%x': unknown variable %% (names are exact, lower case)",
      "error: ActionList line 1: [FILE_DEL] '%win%\\*.tmp' is a protected place (the Windows folder)"}},
    {"names_and_numbers",
     "[EXISTS_FILE]=%win%\\bad.exe",
     "[KILL_PROCESS]=\r\n"
     "[KILL_PROCESS]=C:\\bad.exe\r\n"
     "[KILL_PROCESS]=bad*.exe\r\n"
     "[KILL_PROCESS]=bad\r\n"
     "[KILL_PROCESS]=bad.exe \r\n"
     "[DEL_SERVICE]=bad/svc\r\n"
     "[REBOOT]=thirty[VALUE]=x\r\n"
     "[SHUTDOWN]=30[VALUE]=",
     {"warning: ActionList line 5: blank at the start or end of the line",
      "error: ActionList line 1: empty process name",
      "error: ActionList line 2: process name 'C:\\bad.exe' is not a bare name",
      "error: ActionList line 3: process name 'bad*.exe' is not a bare name",
      "warning: ActionList line 4: process name 'bad' has no extension",
      "warning: ActionList line 5: process name 'bad.exe ' has a blank at its start or end",
      "error: ActionList line 6: service name 'bad/svc' is not a bare name",
      "error: ActionList line 7: seconds 'thirty' is not a decimal number",
      "warning: ActionList line 8: empty message",
      "warning: ActionList line 4: [KILL_PROCESS] 'bad' is not the name of a tested file",
      "warning: ActionList line 5: [KILL_PROCESS] 'bad.exe ' is not the name of a tested file"}},
    {"removal_of_files_and_folders",
     "[EXISTS_FILE]=%win%\\bad.exe\r\n"
     "[EXISTS_FILE]=%winsys%\\svchost.exe\r\n"
     "[EXISTS_DIR]=%win%\\BadDir",
     "[FILE_DEL]=%win%\r\n"
     "[FILE_DEL]=%winsys%\\SvcHost.exe\r\n"
     "[FILE_DEL]=%win%\\other.exe\r\n"
     "[FILE_DEL]=%win%\\BAD.EXE\r\n"
     "[KILL_PROCESS]=bad.exe\r\n"
     "[KILL_PROCESS]=explorer.exe\r\n"
     "[KILL_PROCESS]=other.exe\r\n"
     "[DIR_DEL]=%winsys%\r\n"
     "[DIR_DEL]=%programfiles%\\Common Files\r\n"
     "[DIR_DEL]=%win%\\OtherDir\r\n"
     "[DIR_DEL]=%win%\\baddir",
     {"error: ActionList line 1: [FILE_DEL] '%win%' is a protected place (the Windows folder)",
      "error: ActionList line 2: [FILE_DEL] '%winsys%\\SvcHost.exe' is a protected place (a Windows component in the system folder)",
      "warning: ActionList line 3: [FILE_DEL] '%win%\\other.exe' is not tested by an [EXISTS_FILE] line",
      "warning: ActionList line 3: [FILE_DEL] '%win%\\other.exe' comes before the [KILL_PROCESS] of 'other.exe'",
      "warning: ActionList line 4: [FILE_DEL] '%win%\\BAD.EXE' comes before the [KILL_PROCESS] of 'bad.exe'",
      "error: ActionList line 6: [KILL_PROCESS] 'explorer.exe' is a protected place (a Windows component)",
      "warning: ActionList line 7: [KILL_PROCESS] 'other.exe' is not the name of a tested file",
      "error: ActionList line 8: [DIR_DEL] '%winsys%' is a protected place (the system folder)",
      "error: ActionList line 9: [DIR_DEL] '%programfiles%\\Common Files' is a protected place (the files programs share)",
      "warning: ActionList line 10: [DIR_DEL] '%win%\\OtherDir' is not tested by an [EXISTS_DIR] or [EXISTS_FILE] line"}},
    {"component_names_outside_windows_folders",
     "[EXISTS_FILE]=%win%\\services.exe\r\n"
     "[EXISTS_FILE]=%winsys%\\wins\\dllhost.exe\r\n"
     "[EXISTS_FILE]=%win%\\regedit.exe",
     "[FILE_DEL]=%win%\\services.exe\r\n"
     "[FILE_DEL]=%winsys%\\wins\\dllhost.exe\r\n"
     "[FILE_DEL]=%win%\\regedit.exe\r\n"
     "[FILE_DEL]=%win%\\System32\\Lsass.exe\r\n"
     "[FILE_DEL]=%programfiles%\\Internet Explorer\\iexplore.exe\r\n"
     "[FILE_DEL]=%winsys%\\drivers\\etc\\hosts\r\n"
     "[FILE_DEL]=%win%\\*\\svchost.exe",
     {"error: ActionList line 7: path '%win%\\*\\svchost.exe' holds a wildcard before its last part",
      "error: ActionList line 3: [FILE_DEL] '%win%\\regedit.exe' is a protected place (a Windows component in the Windows folder)",
      "error: ActionList line 4: [FILE_DEL] '%win%\\System32\\Lsass.exe' is a protected place (a Windows component in the system folder)",
      "error: ActionList line 5: [FILE_DEL] '%programfiles%\\Internet Explorer\\iexplore.exe' is a protected place (a Windows component in the browser's folder)",
      "error: ActionList line 6: [FILE_DEL] '%winsys%\\drivers\\etc\\hosts' is a protected place (the network's name list in the network settings' folder)"}},
    {"removal_of_registry",
     "[EXISTS_REGKEY_HKLM]=\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
     "[EXISTS_REGKEY_HKCU]=\\Software\\BadCo\r\n"
     "[EXISTS_REGKEY_HKLM]=\\BadCo\r\n"
     "[EXISTS_REGKEYVALUE_HKLM]=\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon[VALUE]=Shell\r\n"
     "[EXISTS_REGVALUEWITHREGDATA_HKLM]=\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon[VALUE]=Userinit[DATA]=*bad.exe*",
     "[HKLM_KEY]=\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
     "[HKLM_KEY]=\\Software\\BadCo\r\n"
     "[HKCU_KEY]=\\software\\badco\r\n"
     "[HKLM_KEY]=\\BadCo\r\n"
     "[HKLM_KEY_VALUE]=\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon[VALUE]=Shell\r\n"
     "[HKLM_ADD-S_VALUE]=\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon[VALUE]=Shell[DATA]=explorer.exe\r\n"
     "[HKLM_REGVALUEWITHREGDATA_DEL]=\\software\\microsoft\\windows nt\\currentversion\\winlogon[VALUE]=userinit[DATA]=*\r\n"
     "[HKLM_ADD-KEY]=\\Software\\NewKey\r\n"
     "[HKCR_KEY_VALUE]=\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon[VALUE]=Taskman",
     {"error: ActionList line 1: [HKLM_KEY] '\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run' is a protected place (the start-up list Run)",
      "warning: ActionList line 2: [HKLM_KEY] '\\Software\\BadCo' is not tested by an [EXISTS_REGKEY_HKLM] line",
      "error: ActionList line 4: [HKLM_KEY] '\\BadCo' is a protected place (a registry root or a key of depth 1)",
      "error: ActionList line 5: [HKLM_KEY_VALUE] '\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon' -> 'Shell' is a protected place (the logon shell; a removal writes it back instead)",
      "error: ActionList line 7: [HKLM_REGVALUEWITHREGDATA_DEL] '\\software\\microsoft\\windows nt\\currentversion\\winlogon' -> 'userinit' is a protected place (the logon program; a removal writes it back instead)",
      "warning: ActionList line 8: [HKLM_ADD-KEY] '\\Software\\NewKey' is not tested by an [EXISTS_REGKEY_HKLM] line",
      "warning: ActionList line 9: [HKCR_KEY_VALUE] '\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon' -> 'Taskman' is not tested by a value line of the same root"}},
    {"removal_near_the_root",
     "[EXISTS_REGKEY_HKCR]=\\WUSN.1\r\n"
     "[EXISTS_REGKEY_HKCR]=\\.exe\r\n"
     "[EXISTS_REGKEY_HKCR]=\\exefile\\shell\r\n"
     "[EXISTS_REGKEY_HKCR]=\\CLSID\\{01234567-89AB-CDEF-0123-456789ABCDEF}\r\n"
     "[EXISTS_REGKEY_HKUS]=\\S-1-5-21-7\\Software\r\n"
     "[EXISTS_REGKEY_HKUS]=\\S-1-5-21-7\\Software\\BadCo\r\n"
     "[EXISTS_REGKEY_HKUS]=\\S-1-5-21-7\\SOFTWARE\\Microsoft\r\n"
     "[EXISTS_REGKEY_HKLM]=\\SOFTWARE\\Classes\\exefile",
     "[HKCR_KEY]=\\WUSN.1\r\n"
     "[HKCR_KEY]=\\.exe\r\n"
     "[HKCR_KEY]=\\exefile\\shell\r\n"
     "[HKCR_KEY]=\\CLSID\\{01234567-89AB-CDEF-0123-456789ABCDEF}\r\n"
     "[HKUS_KEY]=\\S-1-5-21-7\\Software\r\n"
     "[HKUS_KEY]=\\S-1-5-21-7\\Software\\BadCo\r\n"
     "[HKUS_KEY]=\\S-1-5-21-7\\SOFTWARE\\Microsoft\r\n"
     "[HKLM_KEY]=\\SOFTWARE\\Classes\\exefile\r\n"
     "[HKCR_ADD-KEY]=\\.exe",
     {"error: ActionList line 2: [HKCR_KEY] '\\.exe' is a protected place (a file extension's class)",
      "error: ActionList line 3: [HKCR_KEY] '\\exefile\\shell' is a protected place (how programs start)",
      "error: ActionList line 5: [HKUS_KEY] '\\S-1-5-21-7\\Software' is a protected place (a registry root or a key of depth 1)",
      "error: ActionList line 7: [HKUS_KEY] '\\S-1-5-21-7\\SOFTWARE\\Microsoft' is a protected place (the vendor key of Windows)",
      "error: ActionList line 8: [HKLM_KEY] '\\SOFTWARE\\Classes\\exefile' is a protected place (the program class of .exe files)"}},
    {"removal_of_services",
     "[EXISTS_REGVALUEWITHREGDATA_HKLM]=\\SYSTEM\\CurrentControlSet\\Services\\drv[VALUE]=ImagePath[DATA]=*\\drv.sys\r\n"
     "[EXISTS_REGSTRINGDATA_HKLM]=\\SYSTEM\\CurrentControlSet\\Services\\fake[VALUE]=ImagePath[DATA]=C:\\Windows\\svchost.exe\r\n"
     "[EXISTS_REGKEYVALUE_HKLM]=\\SYSTEM\\CurrentControlSet\\Services\\other[VALUE]=ImagePath\r\n"
     "[EXISTS_REGVALUEWITHREGDATA_HKLM]=\\SYSTEM\\CurrentControlSet\\Services\\wild[VALUE]=ImagePath[DATA]=*\\*.exe\r\n"
     "[EXISTS_REGSTRINGDATA_HKLM]=\\SYSTEM\\CurrentControlSet\\Services\\argsvc[VALUE]=ImagePath[DATA]=\"C:\\Program Files\\Bad\\argsvc.EXE\" -service",
     "[DEL_SERVICE]=drv\r\n"
     "[DEL_SERVICE]=fake\r\n"
     "[DEL_SERVICE]=other\r\n"
     "[DEL_SERVICE]=wild\r\n"
     "[DEL_SERVICE]=nope\r\n"
     "[DEL_SERVICE]=argsvc",
     {"warning: ActionList line 1: [DEL_SERVICE] 'drv': its tested ImagePath names no .exe program",
      "error: ActionList line 2: [DEL_SERVICE] 'fake' would delete the system folder's 'svchost.exe'",
      "warning: ActionList line 3: [DEL_SERVICE] 'other' without an ImagePath test of its service key",
      "warning: ActionList line 4: [DEL_SERVICE] 'wild': its tested ImagePath names no .exe program",
      "warning: ActionList line 5: [DEL_SERVICE] 'nope' without an ImagePath test of its service key"}},
    {"md5_and_version_lines",
     "[EXISTS_MD5_FILE]=%winsys%\\bad.dll[VALUE]=0123456789ABCDEF0123456789abcdef\r\n"
     "[FILE_VERSION]=%win%\\bad.exe[VALUE]=1.2.3.4\r\n"
     "[EXISTS_MD5_FILE]=%win%\\x.dll[VALUE]=abc\r\n"
     "[FILE_VERSION]=%win%\\x.dll[VALUE]=1.2.3.4.5\r\n"
     "[FILE_VERSION]=%win%\\x.dll[VALUE]=1..2\r\n"
     "[FILE_VERSION]=%win%\\*.dll[VALUE]=1\r\n"
     "[EXISTS_MD5_FILE]=%win%\\x.dll",
     "[FILE_DEL]=%winsys%\\bad.dll\r\n"
     "[KILL_PROCESS]=bad.exe\r\n"
     "[FILE_DEL]=%win%\\bad.exe\r\n"
     "[EXISTS_MD5_FILE]=%win%\\bad.exe[VALUE]=0123456789abcdef0123456789abcdef",
     {"error: ExistsList line 3: MD5 digest 'abc' is not 32 hexadecimal digits",
      "error: ExistsList line 4: file version '1.2.3.4.5' is not one to four numbers joined by '.'",
      "error: ExistsList line 5: file version '1..2' is not one to four numbers joined by '.'",
      "error: ExistsList line 6: path '%win%\\*.dll' holds a wildcard (only [EXISTS_FILE] and [FILE_DEL] search)",
      "error: ExistsList line 7: missing [VALUE]=",
      "error: ActionList line 4: [EXISTS_MD5_FILE] belongs to the other script"}},
};
// clang-format on

} // namespace

std::span<const LintCase> lint_cases()
{
    return Cases;
}

} // namespace tarvolo::engine::testing_cases
