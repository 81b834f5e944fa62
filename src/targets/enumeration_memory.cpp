/*
 * Keeps the scan tree in the NetworkEnumerationMemory table as flat rows linked by name: a row's
 * ComputerName is its key and its LocationName names its parent. There is one root row, one row
 * per upper-cased group, and computer rows that carry a unit Id. The grid table mirrors the
 * computer rows. Writers run inside write transactions on the given session. read_tree turns rows
 * back into TreeRow values, which the queue builders then convert into dispatch entries, following
 * the parent links by name when nodes are dragged.
 */
#include "targets/enumeration_memory.h"

#include <algorithm>
#include <set>

#include "platform/text.h"
#include "store/schema.h"

namespace tarvolo::targets {

namespace {

using store::Cell;
using store::Table;

std::string sql_table(Table table)
{
    return store::qualified_name(store::table_def(table));
}

// Tree columns in table order.
std::vector<Cell> tree_cells(std::optional<int> id, std::string_view computer, std::string_view location,
                             std::string_view ip, std::string_view method, std::string_view ou, int image_index)
{
    // The four columns between the method and the OU are always written as a dash; root and group
    // rows pass no Id and get a NULL cell.
    const Cell dash("-");
    return {id ? Cell(*id) : Cell(),
            Cell(computer),
            Cell(location),
            Cell(ip),
            Cell(method),
            dash,
            dash,
            dash,
            dash,
            Cell(ou),
            Cell(image_index)};
}

store::StoreResult<bool> has_row_named(store::Session& session, std::string_view name, bool computer_row)
{
    // A NULL Id marks a root or group row, so a computer row with the same name as a group does
    // not count as that group's row.
    const std::string sql = "SELECT count(*) FROM " + sql_table(Table::NetworkEnumerationMemory) +
                            " WHERE \"ComputerName\" = ? AND \"ID\" IS " + (computer_row ? "NOT NULL" : "NULL");
    const std::vector<Cell> params{Cell(name)};
    auto result = session.query_all(sql, params);
    if (!result.ok()) {
        return result.status();
    }
    // An empty result or a NULL count reads as not found.
    return !result->rows.empty() && result->rows.front().front().to_integer().value_or(0) > 0;
}

std::string group_of(const TEnumerationResult& unit)
{
    // Upper-casing merges "Work" and "WORK" into one group row; a unit with no group goes under
    // UNKNOWN.
    return unit.group.empty() ? std::string(kUnknownGroup) : platform::to_upper(unit.group);
}

dispatch::QueueEntry entry_of(const TreeRow& row, std::string domain)
{
    dispatch::QueueEntry entry;
    entry.image_index = dispatch::kUndetermined;
    entry.domain = std::move(domain);
    entry.machine = row.computer_name;
    entry.ip = row.ip_address;
    entry.custom_data2 = row.location_ou;
    return entry;
}

} // namespace

store::StoreStatus clear_enumeration_memory(store::Session& session)
{
    return session.write_transaction([&]() -> store::StoreStatus {
        for (const Table table : {Table::NetworkEnumerationMemory, Table::NetworkEnumerationMemoryGrid}) {
            if (auto deleted = session.execute("DELETE FROM " + sql_table(table)); !deleted.ok()) {
                return deleted.status();
            }
        }
        return {};
    });
}

store::StoreStatus record_unit(store::Session& session, const TEnumerationResult& unit)
{
    const std::string group = group_of(unit);
    return session.write_transaction([&]() -> store::StoreStatus {
        // The root and group rows are created on first use, in the same transaction as the unit's
        // own rows.
        auto root = has_row_named(session, kEntireNetwork, false);
        if (!root.ok()) {
            return root.status();
        }
        if (!*root) {
            if (auto s = session.append(Table::NetworkEnumerationMemory,
                                        tree_cells(std::nullopt, kEntireNetwork, "", "", "", "", 2));
                !s.ok()) {
                return s;
            }
        }
        auto group_row = has_row_named(session, group, false);
        if (!group_row.ok()) {
            return group_row.status();
        }
        if (!*group_row) {
            if (auto s = session.append(Table::NetworkEnumerationMemory,
                                        tree_cells(std::nullopt, group, kEntireNetwork, "", "", "", 0));
                !s.ok()) {
                return s;
            }
        }
        const std::string method = method_text(unit.method);
        // A confirmed report first edits the row already written for its unit Id. Only when no row
        // has that Id (an update count of 0) does it fall through and append a new row, which is
        // what an announced report always does.
        if (unit.state == UnitState::Confirmed) {
            const std::string sql = "UPDATE " + sql_table(Table::NetworkEnumerationMemory) +
                                    " SET \"ComputerName\" = ?, \"LocationName\" = ?, \"IPAddress\" = ?, "
                                    "\"SearchMethod\" = ?, \"LocationOU\" = ? WHERE \"ID\" = ?";
            const std::vector<Cell> params{Cell(unit.name),         Cell(group),
                                           Cell(unit.address_text), Cell(method),
                                           Cell(unit.location_ou),  Cell(unit.unit_id)};
            auto updated = session.execute(sql, params);
            if (!updated.ok()) {
                return updated.status();
            }
            if (*updated > 0) {
                // The grid has no Id column, so its row is found by name and group and only the
                // address changes.
                const std::string grid = "UPDATE " + sql_table(Table::NetworkEnumerationMemoryGrid) +
                                         " SET \"IPAddress\" = ? WHERE \"ComputerName\" = ? AND \"LocationName\" = ?";
                const std::vector<Cell> grid_params{Cell(unit.address_text), Cell(unit.name), Cell(group)};
                auto grid_updated = session.execute(grid, grid_params);
                return grid_updated.ok() ? store::StoreStatus{} : grid_updated.status();
            }
        }
        // Computer rows use image 1 and hang under the upper-cased group, matching the group row
        // written above.
        if (auto s = session.append(
                Table::NetworkEnumerationMemory,
                tree_cells(unit.unit_id, unit.name, group, unit.address_text, method, unit.location_ou, 1));
            !s.ok()) {
            return s;
        }
        return session.append(Table::NetworkEnumerationMemoryGrid,
                              {Cell(unit.name), Cell(group), Cell(unit.address_text), Cell(1)});
    });
}

store::StoreResult<std::vector<TreeRow>> read_tree(store::Session& session)
{
    // rowid is read so that deletes and drags can name rows, and ORDER BY rowid returns them in
    // insertion order.
    const std::string sql = "SELECT rowid, \"ID\", \"ComputerName\", \"LocationName\", \"IPAddress\", "
                            "\"SearchMethod\", \"LocationOU\", \"ImageIndex\" FROM " +
                            sql_table(Table::NetworkEnumerationMemory) + " ORDER BY rowid";
    auto result = session.query_all(sql);
    if (!result.ok()) {
        return result.status();
    }
    std::vector<TreeRow> rows;
    for (const auto& cells : result->rows) {
        TreeRow row;
        row.row = cells[0].to_integer().value_or(0);
        // A NULL Id leaves id empty, which is_computer reads as a root or group row.
        if (const auto id = cells[1].to_integer()) {
            row.id = static_cast<int>(*id);
        }
        row.computer_name = cells[2].to_text();
        row.location_name = cells[3].to_text();
        row.ip_address = cells[4].to_text();
        row.search_method = cells[5].to_text();
        row.location_ou = cells[6].to_text();
        row.image_index = static_cast<int>(cells[7].to_integer().value_or(0));
        rows.push_back(std::move(row));
    }
    return rows;
}

store::StoreStatus rebuild_grid(store::Session& session)
{
    const std::string grid = sql_table(Table::NetworkEnumerationMemoryGrid);
    return session.write_transaction([&]() -> store::StoreStatus {
        if (auto deleted = session.execute("DELETE FROM " + grid); !deleted.ok()) {
            return deleted.status();
        }
        // ID >= 1 is the same test as TreeRow::is_computer, and a NULL Id fails it, so root and
        // group rows never reach the grid.
        auto copied = session.execute("INSERT INTO " + grid +
                                      " (\"ComputerName\", \"LocationName\", \"IPAddress\", \"ImageIndex\") "
                                      "SELECT \"ComputerName\", \"LocationName\", \"IPAddress\", \"ImageIndex\" FROM " +
                                      sql_table(Table::NetworkEnumerationMemory) + " WHERE \"ID\" >= 1 ORDER BY rowid");
        return copied.ok() ? store::StoreStatus{} : copied.status();
    });
}

store::StoreStatus delete_tree_rows(store::Session& session, std::span<const std::int64_t> rows)
{
    // Only the named rows go. The children of a deleted group row stay in the table.
    const std::string sql = "DELETE FROM " + sql_table(Table::NetworkEnumerationMemory) + " WHERE rowid = ?";
    const store::StoreStatus deleted = session.write_transaction([&]() -> store::StoreStatus {
        for (const std::int64_t row : rows) {
            const std::vector<Cell> params{Cell(row)};
            if (auto d = session.execute(sql, params); !d.ok()) {
                return d.status();
            }
        }
        return {};
    });
    // The grid is rebuilt, in its own transaction, only when every delete succeeded.
    return deleted.ok() ? rebuild_grid(session) : deleted;
}

std::vector<dispatch::QueueEntry> all_unit_entries(std::span<const TreeRow> tree)
{
    std::vector<dispatch::QueueEntry> out;
    for (const TreeRow& row : tree) {
        if (row.is_computer()) {
            dispatch::QueueEntry entry = entry_of(row, row.location_name);
            entry.set_system_fields("Unknown");
            out.push_back(std::move(entry));
        }
    }
    return out;
}

std::vector<dispatch::QueueEntry> dragged_entries(std::span<const TreeRow> tree, std::span<const std::int64_t> selected)
{
    // Children of a node: computer rows by their group, group rows by the root.
    const auto children_of = [&](const TreeRow& node) {
        std::vector<const TreeRow*> out;
        if (node.is_computer()) {
            return out;
        }
        for (const TreeRow& row : tree) {
            if (&row != &node && platform::iequals(row.location_name, node.computer_name)) {
                out.push_back(&row);
            }
        }
        return out;
    };
    std::vector<dispatch::QueueEntry> out;
    std::set<std::int64_t> taken;
    std::vector<const TreeRow*> pending;
    // Selected identities that match no tree row are skipped.
    for (const std::int64_t row : selected) {
        const auto it = std::find_if(tree.begin(), tree.end(), [&](const TreeRow& r) { return r.row == row; });
        if (it != tree.end()) {
            pending.push_back(&*it);
        }
    }
    // Depth-first walk on an explicit stack, with children pushed in reverse so they pop in tree
    // order. For example, selecting the root pushes its groups, each group then pushes its
    // computers, and each computer becomes one entry.
    while (!pending.empty()) {
        const TreeRow* node = pending.back();
        pending.pop_back();
        const auto children = children_of(*node);
        if (children.empty()) {
            // A childless group yields nothing. taken keeps a computer that is reached twice (for
            // example, when both it and its group are selected) to a single entry.
            if (node->is_computer() && taken.insert(node->row).second) {
                out.push_back(entry_of(*node, node->location_name));
            }
            continue;
        }
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return out;
}

} // namespace tarvolo::targets
