#pragma once
// How patient the store is with locks, and where a new store takes its built-in definitions.

#include <chrono>
#include <filesystem>

namespace tarvolo::store {

class DefinitionLinter;

struct StoreOptions
{
    // How long SQLite itself waits for a lock before answering "busy".
    std::chrono::milliseconds busy_timeout{2000};
    // How long a write keeps retrying (with growing pauses) before it reports the table locked.
    std::chrono::milliseconds retry_budget{20000};
    // How long emptying a table keeps trying before it reports the table locked (the user is
    // then asked whether to go on).
    std::chrono::milliseconds empty_retry_budget{3000};
    // A new store loads these definitions (the JSON interchange form) into Threads and
    // ThreadsActions. Empty: the store starts without built-in definitions.
    std::filesystem::path builtin_definitions;
    // Checks the scripts of those definitions as every import does; without one they are not
    // loaded. Outlives the store object.
    const DefinitionLinter* linter = nullptr;
};

} // namespace tarvolo::store
