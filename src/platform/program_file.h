#pragma once
// Where the running program's own file is.

#include <filesystem>

namespace tarvolo::platform {

// The path of the running program file; empty when it cannot be found.
std::filesystem::path program_file_path();

} // namespace tarvolo::platform
