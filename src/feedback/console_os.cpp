/*
 * Reads the PRETTY_NAME value from an os-release file and joins it with the kernel release and
 * machine name from uname to fill both fields of a problem report.
 */
#include "feedback/console_os.h"

#include <fstream>

#include <sys/utsname.h>

namespace tarvolo::feedback {

namespace {

std::string pretty_name(const std::filesystem::path& os_release)
{
    // A missing or unreadable file yields no lines, so the result is empty.
    std::ifstream in(os_release);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("PRETTY_NAME=")) {
            // 12 is the length of "PRETTY_NAME=".
            std::string value = line.substr(12);
            // Quotes are stripped only as a matching pair: "\"Debian\"" becomes Debian, while a
            // lone quote character stays as it is.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    return {};
}

} // namespace

ConsoleOs console_os(const std::filesystem::path& os_release)
{
    const std::string product = pretty_name(os_release);
    utsname system{};
    // If either source fails, both fields get the failure texts, so the report never carries only
    // half of the information.
    if (product.empty() || ::uname(&system) != 0) {
        return {"Failed to fetch OS info", "Failed to fetch environment info"};
    }
    return {product, product + " " + system.release + " " + system.machine};
}

} // namespace tarvolo::feedback
