#pragma once
// The store of the program folder as both front ends open it: "Quarantine\Signature Threats" made
// beside it, the shipped built-in definitions for a new store, every table of DATA opened with
// the store password of the options.

#include <filesystem>
#include <memory>
#include <string>

#include "settings/secret.h"
#include "store/threads_database.h"

namespace tarvolo::startup {

struct ProgramStore
{
    // Made in every case; its open_failures() say what did not open.
    std::unique_ptr<store::TThreadsDatabaseDM> store;
    // OpenDatabase answered true.
    bool opened = false;
    // Why the quarantine folder could not be made; empty when it is there.
    std::string quarantine_error;
};

ProgramStore open_program_store(const std::filesystem::path& program_folder, const settings::Secret& password);

} // namespace tarvolo::startup
