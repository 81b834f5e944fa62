#pragma once
// "tarvolo-cli definitions ..." and "tarvolo-cli exclude ...": the threat definitions of the store
// in the JSON interchange form (import, lint, export, list, count) and the exclusion list.

#include <filesystem>
#include <functional>

#include <CLI/CLI.hpp>

#include "settings/secret.h"

namespace tarvolo::cli {

struct StoreCommandContext
{
    // The program folder whose DATA holds the store (TARVOLO_HOME or the executable's folder).
    std::function<std::filesystem::path()> home_folder;
    // The shipped built-in definitions that a new store loads; may answer an empty path.
    std::function<std::filesystem::path()> builtin_definitions;
    // The store password from the settings; without it the default one is used.
    std::function<settings::Secret()> store_password;
    // Where the handlers leave their exit code (0 ok, 1 refused input or store failure, 2 usage).
    int* exit_code = nullptr;
};

// Adds the "definitions" and "exclude" commands.
void register_store_commands(CLI::App& app, StoreCommandContext context);

} // namespace tarvolo::cli
