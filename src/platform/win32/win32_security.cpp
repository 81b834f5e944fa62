// The security port on LookupAccountNameW/LookupAccountSidW and the LSA policy.

// The system headers depend on their order: windows.h (after winsock2.h) comes first.
// clang-format off
#include <windows.h>
#include <ntsecapi.h>
// clang-format on

#include "platform/win32/win32_ports.h"
#include "platform/win32/win32_text.h"

namespace tarvolo::platform::win32 {

namespace {

// An empty name becomes null, which the lookup calls take as the local computer.
const wchar_t* system_or_null(const std::wstring& name)
{
    return name.empty() ? nullptr : name.c_str();
}

// The result borrows text's buffer, so text must outlive it; lengths are in bytes and exclude a
// terminator.
LSA_UNICODE_STRING lsa_string(std::wstring& text)
{
    LSA_UNICODE_STRING out{};
    out.Buffer = text.data();
    out.Length = static_cast<USHORT>(text.size() * sizeof(wchar_t));
    out.MaximumLength = out.Length;
    return out;
}

} // namespace

Error Win32Security::lookup_account_name(std::string_view system, std::string_view account, Sid& sid,
                                         std::string& referenced_domain, SidUse& use)
{
    sid.clear();
    referenced_domain.clear();
    const std::wstring machine = unc_machine(system);
    const std::wstring name = wide(account);
    DWORD sid_size = 0, domain_size = 0;
    SID_NAME_USE type{};
    // A sizing call with no buffers that must fail with ERROR_INSUFFICIENT_BUFFER; any other
    // outcome is returned as the last error.
    LookupAccountNameW(system_or_null(machine), name.c_str(), nullptr, &sid_size, nullptr, &domain_size, &type);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return last_error();
    }
    std::vector<std::uint8_t> sid_buffer(sid_size);
    // One spare character beyond the size the first call reported.
    std::wstring domain(domain_size + 1, L'\0');
    if (!LookupAccountNameW(system_or_null(machine), name.c_str(), sid_buffer.data(), &sid_size, domain.data(),
                            &domain_size, &type)) {
        return last_error();
    }
    // Trimmed to the SID's own length in case the buffer came out larger.
    sid_buffer.resize(GetLengthSid(sid_buffer.data()));
    sid = std::move(sid_buffer);
    referenced_domain = narrow_z(domain.c_str());
    use = static_cast<SidUse>(type);
    return err::Success;
}

Error Win32Security::lookup_account_sid(std::string_view system, const Sid& sid, std::string& name, std::string& domain,
                                        SidUse& use)
{
    name.clear();
    domain.clear();
    // The caller's bytes are checked before the API reads a SID out of them.
    std::vector<std::uint8_t> copy(sid);
    // Shorter than 8 bytes, not a valid SID, or a stated length beyond the bytes given: each gives
    // InvalidSid without calling the lookup.
    if (copy.size() < 8 || !IsValidSid(copy.data()) || GetLengthSid(copy.data()) > copy.size()) {
        return err::InvalidSid;
    }
    const std::wstring machine = unc_machine(system);
    DWORD name_size = 0, domain_size = 0;
    SID_NAME_USE type{};
    // The same sizing call as in lookup_account_name.
    LookupAccountSidW(system_or_null(machine), copy.data(), nullptr, &name_size, nullptr, &domain_size, &type);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return last_error();
    }
    std::wstring wname(name_size + 1, L'\0');
    std::wstring wdomain(domain_size + 1, L'\0');
    if (!LookupAccountSidW(system_or_null(machine), copy.data(), wname.data(), &name_size, wdomain.data(), &domain_size,
                           &type)) {
        return last_error();
    }
    name = narrow_z(wname.c_str());
    domain = narrow_z(wdomain.c_str());
    use = static_cast<SidUse>(type);
    return err::Success;
}

Error Win32Security::query_primary_domain(std::string_view computer, PrimaryDomainInfo& info)
{
    info = {};
    // Not const because lsa_string points the LSA string at its buffer.
    std::wstring machine = unc_machine(computer);
    LSA_UNICODE_STRING system = lsa_string(machine);
    LSA_OBJECT_ATTRIBUTES attributes{};
    LSA_HANDLE policy = nullptr;
    // An empty computer opens the local policy.
    NTSTATUS status =
        LsaOpenPolicy(machine.empty() ? nullptr : &system, &attributes, POLICY_VIEW_LOCAL_INFORMATION, &policy);
    if (status != 0) {
        return static_cast<Error>(LsaNtStatusToWinError(status));
    }
    void* buffer = nullptr;
    status = LsaQueryInformationPolicy(policy, PolicyPrimaryDomainInformation, &buffer);
    // The policy is closed before the query result is checked, so both paths release it.
    LsaClose(policy);
    if (status != 0) {
        return static_cast<Error>(LsaNtStatusToWinError(status));
    }
    const auto* domain = static_cast<const POLICY_PRIMARY_DOMAIN_INFO*>(buffer);
    // Name.Length counts bytes, so it is halved to wide characters: 12 bytes for a 6-character
    // name.
    info.name = narrow(std::wstring_view(domain->Name.Buffer, domain->Name.Length / sizeof(wchar_t)));
    // When Sid is null, info.sid stays empty.
    if (domain->Sid != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(domain->Sid);
        info.sid = Sid(bytes, bytes + GetLengthSid(domain->Sid));
    }
    // Freed only after every field is copied out.
    LsaFreeMemory(buffer);
    return err::Success;
}

} // namespace tarvolo::platform::win32
