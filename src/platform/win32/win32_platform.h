#pragma once
// The real Windows API as a Platform: what the program uses on Windows.

#include <memory>

#include "platform/platform.h"

namespace tarvolo::platform::win32 {

std::shared_ptr<Platform> make_win32_platform();
// The program runs on Wine rather than Windows (for tests that know Wine's gaps).
bool running_under_wine();

} // namespace tarvolo::platform::win32
