#pragma once
// How the engine names a port error in its rows: the system's message without its closing full
// stop, then the code ("Access is denied (5)").

#include <string>

#include "platform/error.h"

namespace tarvolo::engine {

std::string error_text(platform::Error code);

} // namespace tarvolo::engine
