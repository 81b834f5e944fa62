#include "app/app_start.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "engine/script_lint.h"
#include "settings/options.h"
#include "store/store_files.h"

namespace tarvolo::app {

namespace {

std::filesystem::path executable_folder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::filesystem::path builtin_definitions()
{
    std::vector<std::filesystem::path> candidates;
    if (const char* value = environment("TARVOLO_DATA")) {
        candidates.emplace_back(value);
    }
    const std::filesystem::path exe = executable_folder();
    for (const char* up : {"data", "../data", "../../data", "../../../data"}) {
        candidates.push_back(exe / up);
    }
    candidates.emplace_back(TARVOLO_SOURCE_DATA_DIR);
    for (const auto& folder : candidates) {
        std::error_code ec;
        const auto file = folder / "definitions" / "builtin.json";
        if (std::filesystem::is_regular_file(file, ec)) {
            return file.lexically_normal();
        }
    }
    return {};
}

} // namespace

std::filesystem::path program_folder()
{
    if (const char* value = environment("TARVOLO_HOME")) {
        return std::filesystem::absolute(value);
    }
    return executable_folder();
}

std::shared_ptr<platform::lab::LabPlatform> open_lab_from_environment()
{
    const char* dir = environment("TARVOLO_LAB");
    if (dir == nullptr) {
        return nullptr;
    }
    std::vector<platform::lab::Diagnostic> diags;
    return platform::lab::open_lab(dir, platform::lab::LabOptions{}, diags);
}

MessageRequest failed_to_open_database_message()
{
    return {"Failed to open one or more databases\rPlease contact your Tarvolo administrator for help.\r\r"
            "Reference Code: 1869",
            "Failed To Open Database", IconKind::Error, 5, false};
}

std::unique_ptr<store::TThreadsDatabaseDM> open_store(const std::filesystem::path& folder, DialogPresenter& dialogs)
{
    std::error_code ec;
    std::filesystem::create_directories(folder / "Quarantine" / "Signature Threats", ec);
    store::StoreOptions options;
    options.builtin_definitions = builtin_definitions();
    options.linter = &engine::definition_checker();
    auto dm = std::make_unique<store::TThreadsDatabaseDM>(folder, options);
    if (!dm->OpenDatabase(store::data_folder_of(folder), settings::Options::defaults().DatabasePassword)) {
        dialogs.message(failed_to_open_database_message());
    }
    return dm;
}

} // namespace tarvolo::app
