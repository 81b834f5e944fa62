#include "review/grid_rows.h"

#include <string>

namespace tarvolo::review {

DeleteOutcome delete_rows(store::Session& session, store::Table table, std::span<const std::int64_t> ids)
{
    DeleteOutcome outcome;
    const std::string sql = "DELETE FROM " + store::qualified_name(store::table_def(table)) + " WHERE \"ID\" = ?";
    // One transaction for the whole selection (one commit, not one per row); a failing row only
    // counts as failed.
    const auto status = session.write_transaction([&] {
        outcome = {};
        for (const std::int64_t id : ids) {
            const store::Cell param(id);
            const auto changed = session.execute(sql, std::span<const store::Cell>(&param, 1));
            if (changed.ok() && changed.value() > 0) {
                ++outcome.deleted;
            } else {
                ++outcome.failed;
            }
        }
        return store::StoreStatus{};
    });
    if (!status.ok()) {
        outcome.failed = ids.size();
        outcome.deleted = 0;
    }
    return outcome;
}

} // namespace tarvolo::review
