#pragma once
// The port's edge on Windows: UTF-8 inside the program, UTF-16 in every call of the API.

#include <string>
#include <string_view>

#include "platform/error.h"

namespace tarvolo::platform::win32 {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);
// A text the API wrote into a buffer, up to its first zero.
std::string narrow_z(const wchar_t* text);
// "\\NAME" for a computer given with or without its backslashes; empty for the local computer.
std::wstring unc_machine(std::string_view machine);
// The calling thread's last Win32 error, as the port's code.
Error last_error();
// An HRESULT as a Win32 error code: the code of FACILITY_WIN32 results, well-known COM and WMI
// failures mapped, anything else InvalidFunction.
Error error_from_hresult(long hr);

} // namespace tarvolo::platform::win32
