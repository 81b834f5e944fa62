#include "startup/program_paths.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace tarvolo::startup {

namespace {

constexpr std::string_view kBuiltinFile = "definitions/builtin.json";

// A variable that is set and not empty.
std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace

std::filesystem::path executable_folder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

std::filesystem::path program_folder(std::string_view home)
{
    if (!home.empty()) {
        return std::filesystem::absolute(home);
    }
    if (const auto value = environment("TARVOLO_HOME")) {
        return std::filesystem::absolute(*value);
    }
    return executable_folder();
}

std::optional<std::filesystem::path> lab_folder(std::string_view lab)
{
    if (!lab.empty()) {
        return std::filesystem::path(lab);
    }
    if (const auto value = environment("TARVOLO_LAB")) {
        return std::filesystem::path(*value);
    }
    return std::nullopt;
}

namespace {

// `relative` in the first data folder that has it: TARVOLO_DATA, data/ beside or above the
// executable, then the source tree.
std::filesystem::path data_file(std::string_view relative)
{
    std::vector<std::filesystem::path> candidates;
    if (const auto value = environment("TARVOLO_DATA")) {
        candidates.emplace_back(*value);
    }
    const std::filesystem::path exe = executable_folder();
    for (const char* up : {"data", "../data", "../../data", "../../../data"}) {
        candidates.push_back(exe / up);
    }
#ifdef TARVOLO_SOURCE_DATA_DIR
    candidates.emplace_back(TARVOLO_SOURCE_DATA_DIR);
#endif
    for (const auto& folder : candidates) {
        std::error_code ec;
        const auto file = folder / relative;
        if (std::filesystem::is_regular_file(file, ec)) {
            return file.lexically_normal();
        }
    }
    return {};
}

} // namespace

std::filesystem::path builtin_definitions()
{
    return data_file(kBuiltinFile);
}

std::filesystem::path help_folder()
{
    const auto contents = data_file("help/index.html");
    return contents.empty() ? std::filesystem::path() : contents.parent_path();
}

} // namespace tarvolo::startup
