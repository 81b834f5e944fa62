#include "platform/win32/win32_text.h"

#include <windows.h>

#include "platform/text.h"

namespace tarvolo::platform::win32 {

// wchar_t is a UTF-16 code unit on Windows, so the port's converters serve as they are.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring wide(std::string_view text)
{
    const std::u16string u16 = utf8_to_utf16(text);
    return {u16.begin(), u16.end()};
}

std::string narrow(std::wstring_view text)
{
    const std::u16string u16(text.begin(), text.end());
    return utf16_to_utf8(u16);
}

Error last_error()
{
    return static_cast<Error>(GetLastError());
}

std::string narrow_z(const wchar_t* text)
{
    return text == nullptr ? std::string() : narrow(std::wstring_view(text));
}

std::wstring unc_machine(std::string_view machine)
{
    while (!machine.empty() && machine.front() == '\\') {
        machine.remove_prefix(1);
    }
    return machine.empty() ? std::wstring() : L"\\\\" + wide(machine);
}

Error error_from_hresult(long hr)
{
    const auto code = static_cast<std::uint32_t>(hr);
    if (code == 0) {
        return err::Success;
    }
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32) {
        return HRESULT_CODE(hr);
    }
    switch (code) {
    case 0x80041003u: // WBEM_E_ACCESS_DENIED
    case 0x80070005u:
        return err::AccessDenied;
    case 0x8004100Eu: // WBEM_E_INVALID_NAMESPACE
    case 0x80041010u: // WBEM_E_INVALID_CLASS
        return err::NotSupported;
    case 0x80041002u: // WBEM_E_NOT_FOUND
        return err::NotFound;
    case 0x8007000Eu: // E_OUTOFMEMORY
        return err::NotEnoughMemory;
    case 0x80070057u: // E_INVALIDARG
        return err::InvalidParameter;
    default:
        return err::InvalidFunction;
    }
}

} // namespace tarvolo::platform::win32
