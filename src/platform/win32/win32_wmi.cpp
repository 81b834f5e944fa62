// The WMI port through COM (root\cimv2, Win32_Process), and InitiateSystemShutdownExW.

// The system headers depend on their order: windows.h (after winsock2.h) comes first.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <wbemcli.h>
// clang-format on

#include "platform/text.h"
#include "platform/win32/win32_ports.h"
#include "platform/win32/win32_text.h"

namespace tarvolo::platform::win32 {

namespace {

template <typename T>
class ComPtr
{
public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    void reset()
    {
        if (m_ptr != nullptr) {
            m_ptr->Release();
            m_ptr = nullptr;
        }
    }
    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T** out()
    {
        reset();
        return &m_ptr;
    }

private:
    T* m_ptr = nullptr;
};

class Bstr
{
public:
    explicit Bstr(std::string_view text) : m_text(SysAllocString(wide(text).c_str())) {}
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_text; }

private:
    BSTR m_text;
};

class Variant
{
public:
    Variant() { VariantInit(&value); }
    ~Variant() { VariantClear(&value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT value;
};

// COM for the calling thread, for as long as the caller needs it. A thread that already chose
// another model keeps it: WMI works in either.
class ComScope
{
public:
    ComScope()
    {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        m_release = SUCCEEDED(hr);
        if (SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE) {
            // Fails harmlessly once the process has set its security already.
            CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                 nullptr, EOAC_NONE, nullptr);
        }
    }
    ~ComScope()
    {
        if (m_release) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool m_release = false;
};

std::string text_property(IWbemClassObject* object, const wchar_t* name)
{
    Variant v;
    if (FAILED(object->Get(name, 0, &v.value, nullptr, nullptr)) || v.value.vt != VT_BSTR) {
        return {};
    }
    return narrow_z(v.value.bstrVal);
}

std::uint32_t number_property(IWbemClassObject* object, const wchar_t* name)
{
    Variant v;
    if (FAILED(object->Get(name, 0, &v.value, nullptr, nullptr)) ||
        FAILED(VariantChangeType(&v.value, &v.value, 0, VT_UI4))) {
        return 0;
    }
    return v.value.ulVal;
}

class Win32WmiSession final : public WmiSession
{
public:
    Win32WmiSession(std::unique_ptr<ComScope> com, IWbemServices* services) : m_com(std::move(com))
    {
        *m_services.out() = services;
    }

    Error processes(std::string_view name, std::vector<ProcessInfo>& out) override
    {
        out.clear();
        // The name is matched here rather than spliced into the query text.
        const Bstr language("WQL");
        const Bstr query("SELECT Handle, ProcessId, Name, ExecutablePath FROM Win32_Process");
        ComPtr<IEnumWbemClassObject> rows;
        HRESULT hr = m_services->ExecQuery(language.get(), query.get(),
                                           WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, rows.out());
        if (FAILED(hr)) {
            return error_from_hresult(hr);
        }
        for (;;) {
            ComPtr<IWbemClassObject> row;
            ULONG got = 0;
            hr = rows->Next(static_cast<LONG>(WBEM_INFINITE), 1, row.out(), &got);
            if (FAILED(hr)) {
                return error_from_hresult(hr);
            }
            if (got == 0) {
                // Owners are asked once the listing is complete: a method call on the class
                // while its rows are still being read disturbs them under Wine.
                rows.reset();
                for (auto& info : out) {
                    owner(info);
                }
                return err::Success;
            }
            ProcessInfo info;
            info.name = text_property(row.get(), L"Name");
            if (!name.empty() && !iequals(info.name, name)) {
                continue;
            }
            info.pid = number_property(row.get(), L"ProcessId");
            info.executable_path = text_property(row.get(), L"ExecutablePath");
            out.push_back(std::move(info));
        }
    }

    Error terminate(std::uint32_t pid, std::uint32_t& result) override
    {
        result = 8;
        if (const Error e = call(pid, "Terminate"); e != err::Success) {
            // A process that ended since it was listed has no instance left to call.
            if (e == err::NotFound) {
                result = 9;
                return err::Success;
            }
            return e;
        }
        result = number_property(m_last_out.get(), L"ReturnValue");
        return err::Success;
    }

private:
    // Win32_Process.GetOwner; a process whose owner cannot be read keeps empty names.
    void owner(ProcessInfo& info)
    {
        if (call(info.pid, "GetOwner") == err::Success && number_property(m_last_out.get(), L"ReturnValue") == 0) {
            info.owner_user = text_property(m_last_out.get(), L"User");
            info.owner_domain = text_property(m_last_out.get(), L"Domain");
        }
    }

    Error call(std::uint32_t pid, std::string_view method)
    {
        const Bstr path("Win32_Process.Handle=\"" + std::to_string(pid) + "\"");
        const Bstr name(method);
        const HRESULT hr =
            m_services->ExecMethod(path.get(), name.get(), 0, nullptr, nullptr, m_last_out.out(), nullptr);
        return FAILED(hr) ? error_from_hresult(hr) : err::Success;
    }

    std::unique_ptr<ComScope> m_com;
    ComPtr<IWbemServices> m_services;
    ComPtr<IWbemClassObject> m_last_out;
};

} // namespace

Error Win32Wmi::connect(std::string_view computer, std::string_view user, const std::optional<std::string>& password,
                        std::unique_ptr<WmiSession>& out)
{
    out.reset();
    auto com = std::make_unique<ComScope>();
    ComPtr<IWbemLocator> locator;
    HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                  reinterpret_cast<void**>(locator.out()));
    if (FAILED(hr)) {
        return error_from_hresult(hr);
    }
    const std::wstring machine = unc_machine(computer);
    const Bstr resource(narrow(machine.empty() ? L"root\\cimv2" : machine + L"\\root\\cimv2"));
    const Bstr account(user);
    std::wstring secret = password ? wide(*password) : std::wstring();
    BSTR bsecret = password ? SysAllocStringLen(secret.data(), static_cast<UINT>(secret.size())) : nullptr;
    SecureZeroMemory(secret.data(), secret.size() * sizeof(wchar_t));
    ComPtr<IWbemServices> services;
    hr = locator->ConnectServer(resource.get(), user.empty() ? nullptr : account.get(), bsecret, nullptr, 0, nullptr,
                                nullptr, services.out());
    if (bsecret != nullptr) {
        SecureZeroMemory(bsecret, SysStringByteLen(bsecret));
        SysFreeString(bsecret);
    }
    if (FAILED(hr)) {
        return error_from_hresult(hr);
    }
    CoSetProxyBlanket(services.get(), RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    IWbemServices* raw = services.get();
    raw->AddRef();
    out = std::make_unique<Win32WmiSession>(std::move(com), raw);
    return err::Success;
}

Error Win32Wmi::initiate_shutdown(std::string_view computer, std::string_view message, std::uint32_t timeout_s,
                                  bool force_apps_closed, bool reboot)
{
    std::wstring machine = unc_machine(computer);
    std::wstring text = wide(message);
    return InitiateSystemShutdownExW(machine.empty() ? nullptr : machine.data(), text.data(), timeout_s,
                                     force_apps_closed, reboot, SHTDN_REASON_FLAG_PLANNED)
               ? err::Success
               : last_error();
}

} // namespace tarvolo::platform::win32
