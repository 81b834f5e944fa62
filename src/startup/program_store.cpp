#include "startup/program_store.h"

#include <system_error>

#include "startup/program_paths.h"
#include "store/store_files.h"

namespace tarvolo::startup {

ProgramStore open_program_store(const std::filesystem::path& program_folder, const settings::Secret& password)
{
    ProgramStore out;
    const auto quarantine = program_folder / "Quarantine" / "Signature Threats";
    std::error_code ec;
    std::filesystem::create_directories(quarantine, ec);
    if (ec) {
        out.quarantine_error = "cannot create " + quarantine.string() + ": " + ec.message();
    }
    store::StoreOptions options;
    options.builtin_definitions = builtin_definitions();
    out.store = std::make_unique<store::TThreadsDatabaseDM>(program_folder, options);
    out.opened = out.store->OpenDatabase(store::data_folder_of(program_folder), password);
    return out;
}

} // namespace tarvolo::startup
