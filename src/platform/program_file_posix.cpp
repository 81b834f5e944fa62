/*
 * Finds the running program's path through the /proc/self/exe link, or an empty path on error.
 */
#include "platform/program_file.h"

namespace tarvolo::platform {

std::filesystem::path program_file_path()
{
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return path;
}

} // namespace tarvolo::platform
