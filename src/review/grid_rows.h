#pragma once
// Deleting chosen rows of a result table by their IDs, and clearing a table. A row that cannot be
// deleted is skipped and the others still go, but it is counted: a command that did not delete
// every row never says it completed successfully.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "store/schema.h"
#include "store/session.h"
#include "store/threads_database.h"

namespace tarvolo::review {

struct DeleteOutcome
{
    std::size_t deleted = 0;
    std::size_t failed = 0;
    // Not ok when the whole transaction failed (a locked store): then nothing was deleted.
    store::StoreStatus status;
    bool ok() const { return failed == 0 && status.ok(); }
};

DeleteOutcome delete_rows(store::Session& session, store::Table table, std::span<const std::int64_t> ids);

// The status-bar text after "Delete Selected" or "Clear All" (`command`): "... - Operation
// Completed Successfully" only when every row went.
std::string change_status_text(std::string_view command, const DeleteOutcome& outcome);
// The message for a change that failed: the store's locked-tables notice when a lock stopped it,
// else how many rows could not be changed and why. Empty when nothing failed.
std::string change_failure_text(const std::filesystem::path& program_folder, std::string_view command,
                                const DeleteOutcome& outcome);
// "Clear All" through the store's one way of emptying a table, as an outcome of the same kind.
DeleteOutcome clear_table(store::TThreadsDatabaseDM& dm, store::Table table);

} // namespace tarvolo::review
