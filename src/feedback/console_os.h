#pragma once
// The console's own operating system for problem reports: its product name and a line with the
// version and build, or the "Failed to fetch ..." texts when they cannot be read.

#include <filesystem>
#include <string>

namespace tarvolo::feedback {

struct ConsoleOs
{
    std::string os;          // "Debian GNU/Linux 12 (bookworm)"
    std::string environment; // product + " " + kernel release + " " + machine
};

// `os_release` is the os-release file to read (tests give their own).
ConsoleOs console_os(const std::filesystem::path& os_release = "/etc/os-release");

} // namespace tarvolo::feedback
