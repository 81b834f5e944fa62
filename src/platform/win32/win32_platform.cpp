/*
 * Builds the Windows Platform: a private Win32Platform owns one object of each port class and
 * returns references to them, so those references stay valid only while the shared platform from
 * make_win32_platform lives. running_under_wine tells Wine apart from Windows.
 */
#include "platform/win32/win32_platform.h"

#include <windows.h>

#include "platform/win32/win32_ports.h"

namespace tarvolo::platform::win32 {

namespace {

class Win32Platform final : public Platform
{
public:
    Registry& registry() override { return m_registry; }
    FileSystem& files() override { return m_files; }
    ServiceManager& services() override { return m_services; }
    Network& network() override { return m_network; }
    Security& security() override { return m_security; }
    Wmi& wmi() override { return m_wmi; }
    LocalComputer& local() override { return m_local; }

private:
    Win32Registry m_registry;
    Win32Files m_files;
    Win32Services m_services;
    Win32Network m_network;
    Win32Security m_security;
    Win32Wmi m_wmi;
    Win32Local m_local;
};

} // namespace

std::shared_ptr<Platform> make_win32_platform()
{
    return std::make_shared<Win32Platform>();
}

bool running_under_wine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports wine_get_version and the Windows ntdll does not.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace tarvolo::platform::win32
