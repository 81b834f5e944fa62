#include "store/custom_signatures.h"

#include <optional>
#include <set>
#include <string>

#include "store/schema.h"

namespace tarvolo::store {

namespace {

std::string sql_table(Table table)
{
    return qualified_name(table_def(table));
}

// The rowid of the row at `position` in stored order.
StoreResult<std::optional<std::int64_t>> rowid_at(Session& session, Table table, std::size_t position)
{
    std::optional<std::int64_t> rowid;
    const std::vector<Cell> params{Cell(static_cast<std::int64_t>(position))};
    auto status = session.query("SELECT rowid FROM " + sql_table(table) + " ORDER BY rowid LIMIT 1 OFFSET ?", params,
                                [&](std::span<const std::string>, std::span<const Cell> cells) {
                                    rowid = cells[0].to_integer();
                                    return false;
                                });
    if (!status.ok()) {
        return status;
    }
    return rowid;
}

struct PairRows
{
    std::int64_t header = 0;
    std::int64_t scripts = 0;
};

StoreResult<PairRows> pair_at(Session& session, std::size_t position)
{
    auto header = rowid_at(session, Table::CThreads, position);
    if (!header.ok()) {
        return header.status();
    }
    auto scripts = rowid_at(session, Table::CThreadsActions, position);
    if (!scripts.ok()) {
        return scripts.status();
    }
    if (!*header || !*scripts) {
        return StoreStatus{StoreErrc::NotFound, "no custom signature at position " + std::to_string(position + 1)};
    }
    return PairRows{**header, **scripts};
}

} // namespace

StoreResult<std::vector<CustomDefinition>> read_custom_definitions(Session& session)
{
    std::vector<CustomDefinition> out;
    auto status = for_each_custom(session, [&](const CustomDefinition& definition) {
        out.push_back(definition);
        return true;
    });
    if (!status.ok()) {
        return status;
    }
    return out;
}

StoreStatus replace_custom_definition(Session& session, std::size_t position, const CustomDefinition& d)
{
    return session.write_transaction([&]() -> StoreStatus {
        auto pair = pair_at(session, position);
        if (!pair.ok()) {
            return pair.status();
        }
        auto header =
            session.execute("UPDATE " + sql_table(Table::CThreads) +
                                " SET \"ThreadName\" = ?, \"TypeName\" = ?, \"Descriptions\" = ?, "
                                "\"Action\" = ? WHERE rowid = ?",
                            std::vector<Cell>{d.ThreadName, d.TypeName, d.Descriptions, d.Action, Cell(pair->header)});
        if (!header.ok()) {
            return header.status();
        }
        auto scripts = session.execute(
            "UPDATE " + sql_table(Table::CThreadsActions) +
                " SET \"ThreadName\" = ?, \"ExistsList\" = ?, \"ActionList\" = ?, "
                "\"Descriptions\" = ? WHERE rowid = ?",
            std::vector<Cell>{d.ThreadName, d.ExistsList, d.ActionList, d.Descriptions, Cell(pair->scripts)});
        return scripts.ok() ? StoreStatus{} : scripts.status();
    });
}

StoreStatus delete_custom_definitions(Session& session, std::span<const std::size_t> positions)
{
    const std::set<std::size_t> unique(positions.begin(), positions.end());
    return session.write_transaction([&]() -> StoreStatus {
        // Find every pair first: positions refer to the list before anything goes.
        std::vector<PairRows> pairs;
        for (const std::size_t position : unique) {
            auto pair = pair_at(session, position);
            if (!pair.ok()) {
                return pair.status();
            }
            pairs.push_back(*pair);
        }
        for (const PairRows& pair : pairs) {
            for (const auto& [table, rowid] :
                 {std::pair{Table::CThreads, pair.header}, std::pair{Table::CThreadsActions, pair.scripts}}) {
                auto removed = session.execute("DELETE FROM " + sql_table(table) + " WHERE rowid = ?",
                                               std::vector<Cell>{Cell(rowid)});
                if (!removed.ok()) {
                    return removed.status();
                }
            }
        }
        return {};
    });
}

StoreStatus clear_custom_definitions(Session& session)
{
    return session.write_transaction([&]() -> StoreStatus {
        for (const Table table : {Table::CThreads, Table::CThreadsActions}) {
            auto removed = session.execute("DELETE FROM " + sql_table(table));
            if (!removed.ok()) {
                return removed.status();
            }
        }
        return {};
    });
}

} // namespace tarvolo::store
