// The computer the program runs on.

#include <windows.h>

#include "platform/win32/win32_ports.h"
#include "platform/win32/win32_text.h"

namespace tarvolo::platform::win32 {

// An empty string when the call fails; on success size holds the name's length without its
// terminator, so the view takes just the name.
std::string Win32Local::computer_name()
{
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(buffer, &size) ? narrow(std::wstring_view(buffer, size)) : std::string();
}

std::string Win32Local::user_name()
{
    wchar_t buffer[257];
    DWORD size = 257;
    return GetUserNameW(buffer, &size) ? narrow_z(buffer) : std::string();
}

bool Win32Local::is_64bit()
{
    wchar_t buffer[MAX_PATH];
    // GetSystemWow64DirectoryW fails on 32-bit Windows, so a nonzero length means the system is
    // 64-bit.
    return GetSystemWow64DirectoryW(buffer, MAX_PATH) != 0;
}

} // namespace tarvolo::platform::win32
