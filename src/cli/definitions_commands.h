#pragma once
// "tarvolo-cli definitions ..." and "tarvolo-cli exclude ...": the threat definitions of the store
// in the JSON interchange form (import, export, list, count) and the exclusion list.

#include <functional>
#include <memory>

#include <CLI/CLI.hpp>

#include "store/threads_database.h"

namespace tarvolo::cli {

struct StoreCommandContext
{
    // Opens the store of the program folder as every command does; nullptr (reported) when it
    // cannot be used.
    std::function<std::unique_ptr<store::TThreadsDatabaseDM>()> open_store;
    // Where the handlers leave their exit code (0 ok, 1 refused input or store failure, 2 usage).
    int* exit_code = nullptr;
};

// Adds the "definitions" and "exclude" commands.
void register_store_commands(CLI::App& app, StoreCommandContext context);

} // namespace tarvolo::cli
