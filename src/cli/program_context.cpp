#include "cli/program_context.h"

#include <array>
#include <cstdlib>
#include <iostream>
#include <system_error>
#include <vector>

#include "engine/script_lint.h"
#include "settings/options.h"
#include "store/store_files.h"

namespace tarvolo::cli {

namespace {

constexpr std::string_view kBuiltinFile = "definitions/builtin.json";

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

bool has_builtin(const std::filesystem::path& data_folder)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(data_folder / kBuiltinFile, ec);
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

std::filesystem::path ProgramContext::home() const
{
    if (!home_option.empty()) {
        return std::filesystem::absolute(home_option);
    }
    if (const auto value = environment("TARVOLO_HOME")) {
        return std::filesystem::absolute(*value);
    }
    return executable_folder();
}

std::optional<std::filesystem::path> ProgramContext::lab_dir() const
{
    if (!lab_option.empty()) {
        return std::filesystem::path(lab_option);
    }
    if (const auto value = environment("TARVOLO_LAB")) {
        return std::filesystem::path(*value);
    }
    return std::nullopt;
}

std::filesystem::path ProgramContext::builtin_definitions() const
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
        if (has_builtin(folder)) {
            return (folder / kBuiltinFile).lexically_normal();
        }
    }
    return {};
}

std::unique_ptr<store::TThreadsDatabaseDM> ProgramContext::open_store() const
{
    const std::filesystem::path folder = home();
    std::error_code ec;
    std::filesystem::create_directories(folder / "Quarantine" / "Signature Threats", ec);
    if (ec) {
        std::cerr << "error: cannot create " << (folder / "Quarantine" / "Signature Threats").string() << ": "
                  << ec.message() << "\n";
        return nullptr;
    }
    store::StoreOptions options;
    options.builtin_definitions = builtin_definitions();
    options.linter = &engine::definition_checker();
    auto dm = std::make_unique<store::TThreadsDatabaseDM>(folder, options);
    if (!dm->OpenDatabase(store::data_folder_of(folder), settings::Options::defaults().DatabasePassword)) {
        for (const auto& failure : dm->open_failures()) {
            std::cerr << "warning: " << failure.step << ": " << failure.status.message() << "\n";
        }
    }
    if (!dm->is_open()) {
        std::cerr << "error: the store in " << store::data_folder_of(folder).string() << " cannot be opened\n";
        return nullptr;
    }
    return dm;
}

std::shared_ptr<platform::lab::LabPlatform> ProgramContext::open_lab() const
{
    const auto dir = lab_dir();
    if (!dir) {
        std::cerr << "error: no lab: give --lab DIR or set TARVOLO_LAB\n";
        return nullptr;
    }
    std::vector<platform::lab::Diagnostic> diags;
    auto lab = platform::lab::open_lab(*dir, platform::lab::LabOptions{}, diags);
    for (const auto& d : diags) {
        std::cerr << "warning: " << d.text() << "\n";
    }
    if (!lab) {
        std::cerr << "error: the lab in " << dir->string() << " cannot be opened\n";
    }
    return lab;
}

} // namespace tarvolo::cli
