#pragma once
// The real Windows API as a Platform: what the program uses on Windows.

#include <memory>

#include "platform/platform.h"

namespace tarvolo::platform::win32 {

std::shared_ptr<Platform> make_win32_platform();

} // namespace tarvolo::platform::win32
