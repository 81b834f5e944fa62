// The service port on the service control manager.

#include <windows.h>

#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_ports.h"
#include "platform/win32/win32_text.h"

namespace tarvolo::platform::win32 {

namespace {

// Lets Owned hold a service handle: nullptr is empty and CloseServiceHandle releases one, so
// Win32Service and Win32Manager close theirs when destroyed.
struct ScTraits
{
    using Handle = SC_HANDLE;
    static Handle none() { return nullptr; }
    static void close(Handle handle) { CloseServiceHandle(handle); }
};
using ScHandle = Owned<ScTraits>;

ServiceStatus status_from(const SERVICE_STATUS& s)
{
    return {s.dwServiceType, s.dwCurrentState, s.dwControlsAccepted, s.dwWin32ExitCode, s.dwCheckPoint, s.dwWaitHint};
}

// The same mapping as the SERVICE_STATUS overload; the process fields are dropped.
ServiceStatus status_from(const SERVICE_STATUS_PROCESS& s)
{
    return {s.dwServiceType, s.dwCurrentState, s.dwControlsAccepted, s.dwWin32ExitCode, s.dwCheckPoint, s.dwWaitHint};
}

// Reads a double-terminated list: the strings a and b followed by an empty string give {a, b}, and
// a null list gives none.
std::vector<std::string> multi_texts(const wchar_t* list)
{
    std::vector<std::string> out;
    for (const wchar_t* p = list; p != nullptr && *p != L'\0'; p += wcslen(p) + 1) {
        out.push_back(narrow_z(p));
    }
    return out;
}

class Win32Service final : public ServiceHandle
{
public:
    explicit Win32Service(SC_HANDLE handle) : m_handle(handle) {}

    Error query_status(ServiceStatus& status) override
    {
        SERVICE_STATUS s{};
        if (!QueryServiceStatus(m_handle.get(), &s)) {
            return last_error();
        }
        status = status_from(s);
        return err::Success;
    }

    Error query_config(ServiceConfig& config) override
    {
        config = {};
        DWORD needed = 0;
        // A sizing call that must fail with ERROR_INSUFFICIENT_BUFFER; needed then gives the bytes
        // for the struct and its strings.
        QueryServiceConfigW(m_handle.get(), nullptr, 0, &needed);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return last_error();
        }
        std::vector<std::uint8_t> buffer(needed);
        // The struct's string pointers point into buffer, so every text is copied out before
        // buffer is freed.
        auto* c = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
        if (!QueryServiceConfigW(m_handle.get(), c, needed, &needed)) {
            return last_error();
        }
        config.service_type = c->dwServiceType;
        config.start_type = c->dwStartType;
        config.error_control = c->dwErrorControl;
        config.binary_path = narrow_z(c->lpBinaryPathName);
        config.display_name = narrow_z(c->lpDisplayName);
        // Dependencies arrive as a double-terminated list.
        config.dependencies = multi_texts(c->lpDependencies);
        return err::Success;
    }

    // Starts the service with no arguments.
    Error start() override { return StartServiceW(m_handle.get(), 0, nullptr) ? err::Success : last_error(); }

    Error stop(ServiceStatus& status) override
    {
        SERVICE_STATUS s{};
        const bool ok = ControlService(m_handle.get(), SERVICE_CONTROL_STOP, &s);
        const Error e = ok ? err::Success : last_error();
        // status is filled even on failure, from the zeroed struct if the call wrote nothing.
        status = status_from(s);
        return e;
    }

    Error remove() override { return DeleteService(m_handle.get()) ? err::Success : last_error(); }

    // state_class is passed to the API as the state filter.
    Error dependents(std::uint32_t state_class, std::vector<ServiceEntry>& out) override
    {
        out.clear();
        DWORD needed = 0, count = 0;
        // With an empty buffer the call succeeds only when no service depends on this one.
        if (EnumDependentServicesW(m_handle.get(), state_class, nullptr, 0, &needed, &count)) {
            return err::Success; // nothing depends on it
        }
        // ERROR_MORE_DATA here means dependents exist and needed holds their size.
        if (GetLastError() != ERROR_MORE_DATA) {
            return last_error();
        }
        std::vector<std::uint8_t> buffer(needed);
        auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data());
        if (!EnumDependentServicesW(m_handle.get(), state_class, entries, needed, &needed, &count)) {
            return last_error();
        }
        for (DWORD i = 0; i < count; ++i) {
            out.push_back({narrow_z(entries[i].lpServiceName), narrow_z(entries[i].lpDisplayName),
                           status_from(entries[i].ServiceStatus)});
        }
        return err::Success;
    }

private:
    ScHandle m_handle;
};

class Win32Manager final : public ServiceManagerHandle
{
public:
    explicit Win32Manager(SC_HANDLE handle) : m_handle(handle) {}

    // out is reset first so a failed open leaves it empty.
    Error open_service(std::string_view name, std::unique_ptr<ServiceHandle>& out) override
    {
        out.reset();
        const std::wstring wname = wide(name);
        // Every right the ServiceHandle methods use.
        constexpr DWORD kFull = SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG | SERVICE_START | SERVICE_STOP | DELETE |
                                SERVICE_ENUMERATE_DEPENDENTS;
        // Only the look-up rights, tried when the full set is denied.
        constexpr DWORD kQuery = SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG | SERVICE_ENUMERATE_DEPENDENTS;
        SC_HANDLE handle = OpenServiceW(m_handle.get(), wname.c_str(), kFull);
        // An account that may only look still gets a handle to look with; changing then fails
        // with AccessDenied, as it would for it on Windows.
        if (handle == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
            handle = OpenServiceW(m_handle.get(), wname.c_str(), kQuery);
        }
        if (handle == nullptr) {
            return last_error();
        }
        out = std::make_unique<Win32Service>(handle);
        return err::Success;
    }

    // resume carries the position between calls; each pass appends the entries that fit, and
    // MoreData repeats the loop until a call succeeds.
    Error enumerate(std::uint32_t state_class, std::vector<ServiceEntry>& out) override
    {
        out.clear();
        DWORD resume = 0;
        std::vector<std::uint8_t> buffer(64 * 1024);
        for (;;) {
            DWORD needed = 0, count = 0;
            // SC_ENUM_PROCESS_INFO fills ENUM_SERVICE_STATUS_PROCESSW entries covering both Win32
            // services and drivers.
            BOOL ok = EnumServicesStatusExW(m_handle.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32 | SERVICE_DRIVER,
                                            state_class, buffer.data(), static_cast<DWORD>(buffer.size()), &needed,
                                            &count, &resume, nullptr);
            const Error e = ok ? err::Success : last_error();
            if (!ok && e != err::MoreData) {
                return e;
            }
            const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
            for (DWORD i = 0; i < count; ++i) {
                out.push_back({narrow_z(entries[i].lpServiceName), narrow_z(entries[i].lpDisplayName),
                               status_from(entries[i].ServiceStatusProcess)});
            }
            if (ok) {
                return err::Success;
            }
            // The buffer grows to needed only when nothing fit; otherwise the same buffer is
            // reused and resume continues from the last entry.
            if (count == 0 && needed > buffer.size()) {
                buffer.resize(needed);
            }
        }
    }

private:
    ScHandle m_handle;
};

} // namespace

// Connect and enumerate rights are enough to open services and list them; an empty machine means
// this computer.
Error Win32Services::open(std::string_view machine, std::unique_ptr<ServiceManagerHandle>& out)
{
    out.reset();
    const std::wstring name = unc_machine(machine);
    const SC_HANDLE handle = OpenSCManagerW(name.empty() ? nullptr : name.c_str(), nullptr,
                                            SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    if (handle == nullptr) {
        return last_error();
    }
    // The manager owns the handle from here on and closes it when destroyed.
    out = std::make_unique<Win32Manager>(handle);
    return err::Success;
}

} // namespace tarvolo::platform::win32
