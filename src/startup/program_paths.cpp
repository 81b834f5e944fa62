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

std::filesystem::path executable_file()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

std::filesystem::path executable_folder()
{
    const std::filesystem::path exe = executable_file();
    if (exe.empty()) {
        std::error_code ec;
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

std::filesystem::path companion_program(std::string_view name)
{
    const std::filesystem::path folder = executable_folder();
    for (const std::filesystem::path& candidate :
         {folder / name, folder.parent_path() / "app" / name, folder.parent_path() / "cli" / name}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            return std::filesystem::weakly_canonical(candidate, ec);
        }
    }
    return {};
}

std::string real_path(const std::filesystem::path& path)
{
    if (path.empty()) {
        return {};
    }
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) {
        return path.string();
    }
    const std::filesystem::path real = std::filesystem::weakly_canonical(absolute, ec);
    return (ec ? absolute : real).string();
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
