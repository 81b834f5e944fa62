#include "engine/lint_deny_lists.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/path_variables.h"
#include "platform/text.h"

namespace tarvolo::engine::lint {

namespace {

constexpr auto ProtectedFolders = std::to_array<std::string_view>({
    R"(%win%\System32)",
    R"(%win%\SysWOW64)",
    R"(%win%\System)",
    R"(%win%\Fonts)",
    R"(%win%\Temp)",
    R"(%win%\Tasks)",
    R"(%win%\inf)",
    R"(%win%\Help)",
    R"(%win%\Downloaded Program Files)",
    R"(%winsys%\drivers)",
    R"(%winsys%\drivers\etc)",
    R"(%winsys%\config)",
    R"(%winsys%\wins)",
    R"(%winsys%\com)",
    R"(%winsys%\spool)",
    R"(%winsys%\dllcache)",
    R"(%programfiles%\Common Files)",
    R"(%programfiles%\Internet Explorer)",
    R"(%programfiles%\Microsoft)",
    R"(%programfiles%\Windows NT)",
    R"(%programfiles%\Windows Media Player)",
    R"(%programfiles%\Outlook Express)",
    R"(%appdata%\Microsoft)",
    R"(%localappdata%\Microsoft)",
    R"(%commonappdata%\Microsoft)",
    R"(%profilecurr%\Documents)",
    R"(%profilecurr%\My Documents)",
    R"(%profilecurr%\Local Settings)",
    R"(%profilecurr%\AppData)",
    R"(%root%\Windows)",
    R"(%root%\WINNT)",
    R"(%root%\Program Files)",
    R"(%root%\Program Files (x86))",
    R"(%root%\Documents and Settings)",
    R"(%root%\Users)",
    R"(%root%\ProgramData)",
    R"(%root%\RECYCLER)",
    R"(%root%\$Recycle.Bin)",
    R"(%root%\System Volume Information)",
});

constexpr auto ProtectedNames = std::to_array<std::string_view>({
    R"(alg.exe)",      R"(cmd.exe)",      R"(conime.exe)",   R"(csrss.exe)",   R"(ctfmon.exe)",  R"(dllhost.exe)",
    R"(explorer.exe)", R"(iexplore.exe)", R"(lsass.exe)",    R"(msiexec.exe)", R"(regedit.exe)", R"(rundll32.exe)",
    R"(services.exe)", R"(smss.exe)",     R"(spoolsv.exe)",  R"(svchost.exe)", R"(taskmgr.exe)", R"(userinit.exe)",
    R"(wininit.exe)",  R"(winlogon.exe)", R"(wscript.exe)",  R"(cscript.exe)", R"(wuauclt.exe)", R"(ntoskrnl.exe)",
    R"(hal.dll)",      R"(advapi32.dll)", R"(kernel32.dll)", R"(msvcrt.dll)",  R"(ntdll.dll)",   R"(shell32.dll)",
    R"(user32.dll)",   R"(wininet.dll)",  R"(ws2_32.dll)",   R"(wsock32.dll)", R"(hosts)",
});

constexpr auto ProtectedKeys = std::to_array<std::string_view>({
    R"(\SOFTWARE)",
    R"(\SOFTWARE\Classes)",
    R"(\SOFTWARE\Classes\CLSID)",
    R"(\SOFTWARE\Microsoft)",
    R"(\SOFTWARE\Policies)",
    R"(\SOFTWARE\Microsoft\Active Setup\Installed Components)",
    R"(\SOFTWARE\Microsoft\Internet Explorer)",
    R"(\SOFTWARE\Microsoft\Internet Explorer\Extensions)",
    R"(\SOFTWARE\Microsoft\Internet Explorer\Main)",
    R"(\SOFTWARE\Microsoft\Internet Explorer\SearchScopes)",
    R"(\SOFTWARE\Microsoft\Internet Explorer\Search)",
    R"(\SOFTWARE\Microsoft\Internet Explorer\Toolbar)",
    R"(\SOFTWARE\Microsoft\Internet Explorer\Toolbar\WebBrowser)",
    R"(\SOFTWARE\Microsoft\Windows)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\ShellExecuteHooks)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\ShellServiceObjectDelayLoad)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Internet Settings)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer\Run)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Run)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnceEx)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\RunServices)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\RunServicesOnce)",
    R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)",
    R"(\SOFTWARE\Microsoft\Windows NT)",
    R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion)",
    R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows)",
    R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)",
    R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon\Notify)",
    R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options)",
    R"(\SYSTEM)",
    R"(\SYSTEM\CurrentControlSet)",
    R"(\SYSTEM\CurrentControlSet\Control)",
    R"(\SYSTEM\CurrentControlSet\Services)",
    R"(\SYSTEM\CurrentControlSet\Services\SharedAccess)",
    R"(\SYSTEM\CurrentControlSet\Services\Tcpip)",
    R"(\CLSID)",
    R"(\Interface)",
    R"(\TypeLib)",
    R"(\AppID)",
    R"(\*)",
    R"(\AllFilesystemObjects)",
    R"(\Applications)",
    R"(\Directory)",
    R"(\Drive)",
    R"(\Folder)",
    R"(\MIME)",
    R"(\PROTOCOLS)",
    R"(\SystemFileAssociations)",
    R"(\Unknown)",
    R"(\batfile)",
    R"(\cmdfile)",
    R"(\comfile)",
    R"(\exefile)",
    R"(\exefile\shell)",
    R"(\exefile\shell\open)",
    R"(\exefile\shell\open\command)",
    R"(\file)",
    R"(\ftp)",
    R"(\htmlfile)",
    R"(\http)",
    R"(\https)",
    R"(\InternetShortcut)",
    R"(\lnkfile)",
    R"(\mailto)",
    R"(\piffile)",
    R"(\regfile)",
    R"(\scrfile)",
    R"(\txtfile)",
    R"(\SOFTWARE\Classes\exefile)",
    R"(\SOFTWARE\Classes\exefile\shell\open\command)",
    R"(\Control Panel)",
    R"(\Control Panel\Desktop)",
    R"(\Environment)",
});

constexpr std::string_view WinlogonKey = R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)";
constexpr std::array<std::string_view, 2> WinlogonValues{"Shell", "Userinit"};

template <typename List>
bool contains(const List& list, std::string_view text)
{
    for (const auto& entry : list) {
        if (platform::iequals(entry, text)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool is_protected_folder(std::string_view path)
{
    return contains(script_variable_names(), path) || contains(ProtectedFolders, path);
}

bool is_protected_name(std::string_view name)
{
    return contains(ProtectedNames, name);
}

bool may_hold_component(std::string_view folder, std::string_view name)
{
    // Where Windows itself keeps its components: the system folders, and the Windows folder for
    // the few that live there.
    static constexpr auto SystemFolders =
        std::to_array<std::string_view>({R"(%winsys%)", R"(%win%\System32)", R"(%win%\SysWOW64)", R"(%win%\System)",
                                         R"(%winsys%\drivers\etc)", R"(%programfiles%\Internet Explorer)"});
    static constexpr auto WindowsFolderNames = std::to_array<std::string_view>({R"(explorer.exe)", R"(regedit.exe)"});
    if (folder.empty() || folder.find_first_of("*?[") != std::string_view::npos || contains(SystemFolders, folder)) {
        return true;
    }
    return platform::iequals(folder, "%win%") && contains(WindowsFolderNames, name);
}

bool is_protected_key(RegistryRoot root, std::string_view key)
{
    std::vector<std::string_view> parts;
    const std::size_t first = key.find_first_not_of('\\');
    const std::size_t last = key.find_last_not_of('\\');
    const std::string_view inner =
        first == std::string_view::npos ? std::string_view() : key.substr(first, last - first + 1);
    for (std::size_t start = 0; start <= inner.size();) {
        const std::size_t end = std::min(inner.find('\\', start), inner.size());
        parts.push_back(inner.substr(start, end - start));
        start = end + 1;
    }
    std::string below_sid;
    if (root == RegistryRoot::Users) {
        // The SID is the hive; below it the key is judged as a user's key.
        if (parts.size() < 3) {
            return true;
        }
        parts.erase(parts.begin());
        for (const std::string_view part : parts) {
            below_sid += '\\';
            below_sid += part;
        }
        key = below_sid;
    }
    if (contains(ProtectedKeys, key)) {
        return true;
    }
    if (root == RegistryRoot::ClassesRoot && parts.size() == 1) {
        // A class of its own may go; a file extension belongs to every program of that type.
        return parts.front().starts_with('.');
    }
    return parts.size() < 2;
}

bool is_protected_value(std::string_view key, std::string_view value)
{
    return platform::iequals(key, WinlogonKey) && contains(WinlogonValues, value);
}

} // namespace tarvolo::engine::lint
