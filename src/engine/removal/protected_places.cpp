// The one table of protected places. The last column is the entry's comment: it is also how a
// refused line names the place, so it says why the place is off limits.

#include "engine/removal/protected_places.h"

#include <array>

namespace tarvolo::engine {

namespace {

using enum PlaceKind;
using place::Machine;
using place::NoWildcardInside;
using place::User;
// Rows that protect a registry key or value in the machine's hives and in a user's hive alike.
// SYSTEM rows carry Machine only, and Control Panel and Environment rows carry User only, so
// "\Control Panel" is protected below a user's hive but not below HKLM.
constexpr unsigned Both = Machine | User;

// std::to_array deduces the table's size from the rows, so a row can be added without a count.
// Each row gives a kind, a path, key or name, a value name, flags and the words a refusal shows.
// The value name is filled only for the two Winlogon values and for the two components kept in the
// Windows folder; elsewhere it is empty. Folders carry NoWildcardInside or 0 as flags. Some places
// appear twice: %root%\Users is both a Folder and a FolderChildren row, so the folder and each
// profile inside it are protected separately.
constexpr auto Places = std::to_array<ProtectedPlace>({
    // Folders, the named ones first so that a refusal names the folder by its role. Folder entries
    // are resolved with the computer's own path variables; on a 64-bit computer their System32
    // also stands for SysWOW64, as the removal's second try does.
    {DriveRoot, "", "", NoWildcardInside, "the root of a drive"},
    {Folder, R"(%win%)", "", NoWildcardInside, "the Windows folder"},
    {Folder, R"(%winsys%)", "", NoWildcardInside, "the system folder"},
    {Folder, R"(%win%\SysWOW64)", "", NoWildcardInside, "the 32-bit system folder"},
    {Folder, R"(%win%\System)", "", NoWildcardInside, "the 16-bit system folder"},
    {Folder, R"(%win%\Fonts)", "", NoWildcardInside, "the fonts of every program"},
    {Folder, R"(%win%\Temp)", "", 0, "the system's temporary folder; its files may go, the folder stays"},
    {Folder, R"(%win%\Tasks)", "", NoWildcardInside, "the scheduled tasks"},
    {Folder, R"(%win%\inf)", "", NoWildcardInside, "the driver setup files"},
    {Folder, R"(%win%\Help)", "", NoWildcardInside, "the help of Windows"},
    {Folder, R"(%win%\Downloaded Program Files)", "", 0, "the browser's shared add-on folder"},
    {Folder, R"(%winsys%\drivers)", "", NoWildcardInside, "the drivers folder"},
    {Folder, R"(%winsys%\drivers\etc)", "", NoWildcardInside, "the network settings, hosts among them"},
    {Folder, R"(%winsys%\config)", "", NoWildcardInside, "the registry hives"},
    {Folder, R"(%winsys%\wins)", "", NoWildcardInside, "the name service database"},
    {Folder, R"(%winsys%\com)", "", NoWildcardInside, "the component services"},
    {Folder, R"(%winsys%\spool)", "", NoWildcardInside, "the print spooler"},
    {Folder, R"(%winsys%\dllcache)", "", NoWildcardInside, "the protected system file cache"},
    {Folder, R"(%programfiles%\Common Files)", "", NoWildcardInside, "the files programs share"},
    {Folder, R"(%programfiles%\Internet Explorer)", "", NoWildcardInside, "the browser of Windows"},
    {Folder, R"(%programfiles%\Microsoft)", "", 0, "the programs of the Windows vendor"},
    {Folder, R"(%programfiles%\Windows NT)", "", NoWildcardInside, "the accessories of Windows"},
    {Folder, R"(%programfiles%\Windows Media Player)", "", NoWildcardInside, "the media player of Windows"},
    {Folder, R"(%programfiles%\Outlook Express)", "", NoWildcardInside, "the mail program of Windows"},
    {Folder, R"(%programfilesdirx86%\Common Files)", "", NoWildcardInside, "the files 32-bit programs share"},
    {Folder, R"(%programfilesdirx86%\Internet Explorer)", "", NoWildcardInside, "the 32-bit browser of Windows"},
    {Folder, R"(%appdata%\Microsoft)", "", 0, "the user's settings of Windows programs"},
    {Folder, R"(%localappdata%\Microsoft)", "", 0, "the user's local settings of Windows programs"},
    {Folder, R"(%commonappdata%\Microsoft)", "", 0, "the shared settings of Windows programs"},
    {Folder, R"(%profilecurr%\Documents)", "", NoWildcardInside, "the user's documents"},
    {Folder, R"(%profilecurr%\My Documents)", "", NoWildcardInside, "the user's documents"},
    {Folder, R"(%profilecurr%\Local Settings)", "", 0, "the user's local settings"},
    {Folder, R"(%profilecurr%\AppData)", "", 0, "the user's application data"},
    {Folder, R"(%root%\Windows)", "", NoWildcardInside, "the Windows folder"},
    {Folder, R"(%root%\WINNT)", "", NoWildcardInside, "the Windows folder"},
    {Folder, R"(%root%\Program Files)", "", NoWildcardInside, "the programs folder"},
    {Folder, R"(%root%\Program Files (x86))", "", NoWildcardInside, "the 32-bit programs folder"},
    {Folder, R"(%root%\ProgramData)", "", NoWildcardInside, "the data every program shares"},
    {Folder, R"(%root%\Users)", "", NoWildcardInside, "the users' profiles"},
    {Folder, R"(%root%\Documents and Settings)", "", NoWildcardInside, "the users' profiles"},
    {Folder, R"(%root%\RECYCLER)", "", 0, "the recycle bin"},
    {Folder, R"(%root%\$Recycle.Bin)", "", 0, "the recycle bin"},
    {Folder, R"(%root%\System Volume Information)", "", NoWildcardInside, "the restore points"},
    {FolderChildren, R"(%root%\Users)", "", NoWildcardInside, "a user's profile"},
    {FolderChildren, R"(%root%\Documents and Settings)", "", NoWildcardInside, "a user's profile"},
    {VariableFolder, "", "", 0, "a folder a path variable names"},
    {HoldsVariableFolder, "", "", 0, "a folder that holds one a path variable names"},

    // Registry keys: the key itself may not be deleted; its values and the threat's own subkeys
    // may. A key of depth 1 (and a root) is refused by rule: "\SOFTWARE", "\SYSTEM", "\Software"
    // of a user. Wow6432Node and ControlSet00n count as the keys they mirror.
    {Key, R"(\SOFTWARE\Microsoft)", "", Both, "the vendor key of Windows"},
    {Key, R"(\SOFTWARE\Policies)", "", Both, "the group policies"},
    {Key, R"(\SOFTWARE\Microsoft\Active Setup\Installed Components)", "", Both, "the components set up per user"},
    {Key, R"(\SOFTWARE\Microsoft\Internet Explorer)", "", Both, "the browser's settings"},
    {Key, R"(\SOFTWARE\Microsoft\Internet Explorer\Extensions)", "", Both, "the browser's extensions"},
    {Key, R"(\SOFTWARE\Microsoft\Internet Explorer\Main)", "", Both, "the browser's main settings"},
    {Key, R"(\SOFTWARE\Microsoft\Internet Explorer\SearchScopes)", "", Both, "the browser's search providers"},
    {Key, R"(\SOFTWARE\Microsoft\Internet Explorer\Search)", "", Both, "the browser's search settings"},
    {Key, R"(\SOFTWARE\Microsoft\Internet Explorer\Toolbar)", "", Both, "the browser's toolbars"},
    {Key, R"(\SOFTWARE\Microsoft\Internet Explorer\Toolbar\WebBrowser)", "", Both, "the browser's toolbars"},
    {Key, R"(\SOFTWARE\Microsoft\Windows)", "", Both, "the settings of Windows"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion)", "", Both, "the settings of Windows"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer)", "", Both, "the shell's settings"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects)", "", Both,
     "the list of browser helper objects"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders)", "", Both, "the special folders"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders)", "", Both, "the special folders"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\ShellExecuteHooks)", "", Both,
     "the shell's execute hooks"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\ShellServiceObjectDelayLoad)", "", Both,
     "the shell's start-up objects"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved)", "", Both,
     "the approved shell extensions"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Internet Settings)", "", Both, "the Internet settings"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies)", "", Both, "the policies of Windows"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer)", "", Both, "the shell's policies"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\Explorer\Run)", "", Both,
     "the start-up list of the policies"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System)", "", Both, "the system policies"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Run)", "", Both, "the start-up list Run"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnce)", "", Both, "the start-up list RunOnce"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\RunOnceEx)", "", Both, "the start-up list RunOnceEx"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\RunServices)", "", Both, "the start-up list RunServices"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\RunServicesOnce)", "", Both,
     "the start-up list RunServicesOnce"},
    {Key, R"(\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall)", "", Both, "the list of installed programs"},
    {Key, R"(\SOFTWARE\Microsoft\Windows NT)", "", Both, "the settings of Windows"},
    {Key, R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion)", "", Both, "the settings of Windows"},
    {Key, R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Windows)", "", Both, "the settings of Windows"},
    {Key, R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)", "", Both, "the logon settings Winlogon"},
    {Key, R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon\Notify)", "", Both, "the logon notifications"},
    {Key, R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options)", "", Both,
     "the program start options"},
    {Key, R"(\SYSTEM\CurrentControlSet)", "", Machine, "the system's configuration"},
    {Key, R"(\SYSTEM\CurrentControlSet\Control)", "", Machine, "the system's configuration"},
    {Key, R"(\SYSTEM\CurrentControlSet\Services)", "", Machine, "the list of services"},
    {Key, R"(\SYSTEM\CurrentControlSet\Services\SharedAccess)", "", Machine, "the firewall service"},
    {Key, R"(\SYSTEM\CurrentControlSet\Services\Tcpip)", "", Machine, "the network protocol"},
    {Key, R"(\Control Panel)", "", User, "the user's control panel settings"},
    {Key, R"(\Control Panel\Desktop)", "", User, "the user's desktop settings"},
    {Key, R"(\Environment)", "", User, "the user's environment"},

    // Classes, wherever they are written: HKEY_CLASSES_ROOT, SOFTWARE\Classes of the machine or a
    // user. A class of the threat's own may go; a file extension belongs to every program of its
    // type.
    {ExtensionClass, "", "", 0, "a file extension's class"},
    {ClassKey, R"(\CLSID)", "", 0, "the list of classes"},
    {ClassKey, R"(\Interface)", "", 0, "the list of interfaces"},
    {ClassKey, R"(\TypeLib)", "", 0, "the list of type libraries"},
    {ClassKey, R"(\AppID)", "", 0, "the list of application ids"},
    {ClassKey, R"(\*)", "", 0, "the class of every file"},
    {ClassKey, R"(\AllFilesystemObjects)", "", 0, "the class of every file and folder"},
    {ClassKey, R"(\Applications)", "", 0, "the registered applications"},
    {ClassKey, R"(\Directory)", "", 0, "the folder class"},
    {ClassKey, R"(\Drive)", "", 0, "the drive class"},
    {ClassKey, R"(\Folder)", "", 0, "the folder class"},
    {ClassKey, R"(\MIME)", "", 0, "the content types"},
    {ClassKey, R"(\PROTOCOLS)", "", 0, "the protocol handlers"},
    {ClassKey, R"(\SystemFileAssociations)", "", 0, "the shared file associations"},
    {ClassKey, R"(\Unknown)", "", 0, "the class of unknown files"},
    {ClassKey, R"(\batfile)", "", 0, "the batch file class"},
    {ClassKey, R"(\cmdfile)", "", 0, "the command script class"},
    {ClassKey, R"(\comfile)", "", 0, "the program class of .com files"},
    {ClassKey, R"(\exefile)", "", 0, "the program class of .exe files"},
    {ClassKey, R"(\exefile\shell)", "", 0, "how programs start"},
    {ClassKey, R"(\exefile\shell\open)", "", 0, "how programs start"},
    {ClassKey, R"(\exefile\shell\open\command)", "", 0, "how programs start"},
    {ClassKey, R"(\file)", "", 0, "the file protocol"},
    {ClassKey, R"(\ftp)", "", 0, "the FTP protocol"},
    {ClassKey, R"(\htmlfile)", "", 0, "the web page class"},
    {ClassKey, R"(\http)", "", 0, "the HTTP protocol"},
    {ClassKey, R"(\https)", "", 0, "the HTTPS protocol"},
    {ClassKey, R"(\InternetShortcut)", "", 0, "the Internet shortcut class"},
    {ClassKey, R"(\lnkfile)", "", 0, "the shortcut class"},
    {ClassKey, R"(\mailto)", "", 0, "the mail protocol"},
    {ClassKey, R"(\piffile)", "", 0, "the program information class"},
    {ClassKey, R"(\regfile)", "", 0, "the registration file class"},
    {ClassKey, R"(\scrfile)", "", 0, "the screen saver class"},
    {ClassKey, R"(\txtfile)", "", 0, "the text file class"},

    // Values a removal may write back but never delete.
    {Value, R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)", "Shell", Machine,
     "the logon shell; a removal writes it back instead"},
    {Value, R"(\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon)", "Userinit", Machine,
     "the logon program; a removal writes it back instead"},

    // Windows components: no process of such a name is ended, and a file of such a name is never
    // deleted from a folder where Windows keeps its own (below). Worms hide under these names
    // elsewhere ("%win%\services.exe", "%winsys%\wins\dllhost.exe"): such a file may go, but
    // when it is in use it waits for the restart, as ending every process of its name would end
    // Windows' own.
    {ProgramName, "alg.exe", "", 0, "a Windows component"},
    {ProgramName, "cmd.exe", "", 0, "a Windows component"},
    {ProgramName, "conime.exe", "", 0, "a Windows component"},
    {ProgramName, "csrss.exe", "", 0, "a Windows component"},
    {ProgramName, "ctfmon.exe", "", 0, "a Windows component"},
    {ProgramName, "dllhost.exe", "", 0, "a Windows component"},
    {ProgramName, "explorer.exe", "", 0, "a Windows component"},
    {ProgramName, "iexplore.exe", "", 0, "a Windows component"},
    {ProgramName, "lsass.exe", "", 0, "a Windows component"},
    {ProgramName, "msiexec.exe", "", 0, "a Windows component"},
    {ProgramName, "regedit.exe", "", 0, "a Windows component"},
    {ProgramName, "rundll32.exe", "", 0, "a Windows component"},
    {ProgramName, "services.exe", "", 0, "a Windows component"},
    {ProgramName, "smss.exe", "", 0, "a Windows component"},
    {ProgramName, "spoolsv.exe", "", 0, "a Windows component"},
    {ProgramName, "svchost.exe", "", 0, "a Windows component"},
    {ProgramName, "taskmgr.exe", "", 0, "a Windows component"},
    {ProgramName, "userinit.exe", "", 0, "a Windows component"},
    {ProgramName, "wininit.exe", "", 0, "a Windows component"},
    {ProgramName, "winlogon.exe", "", 0, "a Windows component"},
    {ProgramName, "wscript.exe", "", 0, "a Windows component"},
    {ProgramName, "cscript.exe", "", 0, "a Windows component"},
    {ProgramName, "wuauclt.exe", "", 0, "a Windows component"},
    {ProgramName, "ntoskrnl.exe", "", 0, "a Windows component"},
    {ProgramName, "hal.dll", "", 0, "a Windows component"},
    {ProgramName, "advapi32.dll", "", 0, "a Windows component"},
    {ProgramName, "kernel32.dll", "", 0, "a Windows component"},
    {ProgramName, "msvcrt.dll", "", 0, "a Windows component"},
    {ProgramName, "ntdll.dll", "", 0, "a Windows component"},
    {ProgramName, "shell32.dll", "", 0, "a Windows component"},
    {ProgramName, "user32.dll", "", 0, "a Windows component"},
    {ProgramName, "wininet.dll", "", 0, "a Windows component"},
    {ProgramName, "ws2_32.dll", "", 0, "a Windows component"},
    {ProgramName, "wsock32.dll", "", 0, "a Windows component"},
    {ProgramName, "hosts", "", 0, "the network's name list"},

    // Where Windows keeps those components (a refusal names the component, then the folder): the
    // system folders, the browser's folders, and the Windows folder for the two that live there.
    // On a 64-bit computer System32 stands for SysWOW64 too.
    {ComponentFolder, R"(%winsys%)", "", 0, "the system folder"},
    {ComponentFolder, R"(%win%\System32)", "", 0, "the system folder"},
    {ComponentFolder, R"(%win%\SysWOW64)", "", 0, "the 32-bit system folder"},
    {ComponentFolder, R"(%win%\System)", "", 0, "the 16-bit system folder"},
    {ComponentFolder, R"(%winsys%\drivers\etc)", "", 0, "the network settings' folder"},
    {ComponentFolder, R"(%programfiles%\Internet Explorer)", "", 0, "the browser's folder"},
    {ComponentFolder, R"(%programfilesdirx86%\Internet Explorer)", "", 0, "the 32-bit browser's folder"},
    {ComponentFolder, R"(%win%)", "explorer.exe", 0, "the Windows folder"},
    {ComponentFolder, R"(%win%)", "regedit.exe", 0, "the Windows folder"},
});

} // namespace

// Returns a read-only view of the constexpr table. The table has static storage, so the span stays
// valid for the whole run and callers cannot change a row.
std::span<const ProtectedPlace> protected_places()
{
    return Places;
}

} // namespace tarvolo::engine
