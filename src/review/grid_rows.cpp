/*
 * Removes chosen rows of one table by ID inside a single write transaction, or empties a table
 * through the store's data module. Either result becomes a DeleteOutcome, which the status-bar and
 * message texts read.
 */
#include "review/grid_rows.h"

#include <string>

#include "store/store_messages.h"

namespace tarvolo::review {

DeleteOutcome delete_rows(store::Session& session, store::Table table, std::span<const std::int64_t> ids)
{
    DeleteOutcome outcome;
    const std::string sql = "DELETE FROM " + store::qualified_name(store::table_def(table)) + " WHERE \"ID\" = ?";
    // One transaction for the whole selection (one commit, not one per row); a failing row only
    // counts as failed.
    const auto status = session.write_transaction([&] {
        // Counts restart at zero whenever the body runs, so they never add to the counts of an
        // earlier run.
        outcome = {};
        for (const std::int64_t id : ids) {
            const store::Cell param(id);
            const auto changed = session.execute(sql, std::span<const store::Cell>(&param, 1));
            // A statement that changed no row, such as one for an ID already removed, counts as
            // failed just like an error.
            if (changed.ok() && changed.value() > 0) {
                ++outcome.deleted;
            } else {
                ++outcome.failed;
            }
        }
        // The body always answers ok, so failed rows do not undo the rows already deleted.
        return store::StoreStatus{};
    });
    if (!status.ok()) {
        // When the transaction itself failed, nothing was deleted, so every ID counts as failed
        // and none as deleted.
        outcome.failed = ids.size();
        outcome.deleted = 0;
        outcome.status = status;
    }
    return outcome;
}

DeleteOutcome clear_table(store::TThreadsDatabaseDM& dm, store::Table table)
{
    DeleteOutcome outcome;
    outcome.status = dm.EmptyTable(table);
    if (!outcome.status.ok()) {
        // Clearing has no row count, so one failure is enough to make ok() false.
        outcome.failed = 1;
    }
    return outcome;
}

std::string change_status_text(std::string_view command, const DeleteOutcome& outcome)
{
    if (outcome.ok()) {
        return std::string(command) + " - Operation Completed Successfully";
    }
    if (!outcome.status.ok()) {
        return std::string(command) + " - Operation Failed";
    }
    return std::string(command) + " - " + std::to_string(outcome.failed) + " Item(s) Could Not Be Removed";
}

std::string change_failure_text(const std::filesystem::path& program_folder, std::string_view command,
                                const DeleteOutcome& outcome)
{
    if (outcome.ok()) {
        return {};
    }
    // A lock is checked before other failures, so the store's locked-tables notice takes the place
    // of the raw error.
    if (outcome.status.code() == store::StoreErrc::Locked) {
        return store::tables_locked_notice(program_folder);
    }
    if (!outcome.status.ok()) {
        return std::string(command) + " failed:\r" + outcome.status.message() + "\r";
    }
    return std::string(command) + ": " + std::to_string(outcome.failed) +
           " item(s) could not be removed (they may have been removed already).\r";
}

} // namespace tarvolo::review
