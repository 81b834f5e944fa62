#include "store/named_queues.h"

#include "platform/text.h"

namespace tarvolo::store {

namespace {

StoreStatus not_a_named_queue_table(Table table)
{
    return {StoreErrc::InvalidValue, std::string(table_def(table).name) + " holds no named machine queues"};
}

std::string qualified(Table table)
{
    return qualified_name(table_def(table));
}

// "Name" = ?, "<detail>" = ?, "Path" = ?
std::string assignments(Table table)
{
    std::string text;
    for (const auto& column : table_def(table).columns) {
        text += (text.empty() ? "" : ", ") + quote_identifier(column.name) + " = ?";
    }
    return text;
}

std::string name_column(Table table)
{
    return quote_identifier(table_def(table).columns[0].name);
}

// The rowid of the first row named `name`, ignoring case.
StoreResult<std::optional<std::int64_t>> find_rowid(Session& session, Table table, std::string_view name)
{
    auto rows =
        session.query_all("SELECT rowid, " + name_column(table) + " FROM " + qualified(table) + " ORDER BY rowid");
    if (!rows.ok()) {
        return rows.status();
    }
    for (const auto& row : rows->rows) {
        if (platform::iequals(row[1].to_text(), name)) {
            return std::optional<std::int64_t>(row[0].to_integer().value_or(0));
        }
    }
    return std::optional<std::int64_t>();
}

std::vector<Cell> cells_of(const NamedQueueRow& row)
{
    return {row.name, row.detail, row.path};
}

} // namespace

bool is_named_queue_table(Table table)
{
    return table == Table::MachineQueueDatabase || table == Table::CmdLineActions;
}

StoreResult<std::vector<NamedQueueRow>> read_named_queues(Session& session, Table table)
{
    if (!is_named_queue_table(table)) {
        return not_a_named_queue_table(table);
    }
    std::vector<NamedQueueRow> out;
    const StoreStatus status =
        session.read_table(table, [&](std::span<const std::string>, std::span<const Cell> cells) {
            out.push_back({cells[0].to_text(), cells[1].to_text(), cells[2].to_text()});
            return true;
        });
    if (!status.ok()) {
        return status;
    }
    return out;
}

StoreResult<std::optional<NamedQueueRow>> find_named_queue(Session& session, Table table, std::string_view name)
{
    auto rows = read_named_queues(session, table);
    if (!rows.ok()) {
        return rows.status();
    }
    for (auto& row : *rows) {
        if (platform::iequals(row.name, name)) {
            return std::optional<NamedQueueRow>(std::move(row));
        }
    }
    return std::optional<NamedQueueRow>();
}

StoreStatus insert_named_queue(Session& session, Table table, const NamedQueueRow& row)
{
    if (!is_named_queue_table(table)) {
        return not_a_named_queue_table(table);
    }
    const std::vector<Cell> cells = cells_of(row);
    return session.append(table, std::span<const Cell>(cells));
}

StoreStatus update_named_queue(Session& session, Table table, std::string_view old_name, const NamedQueueRow& row)
{
    if (!is_named_queue_table(table)) {
        return not_a_named_queue_table(table);
    }
    return session.write_transaction([&]() -> StoreStatus {
        auto rowid = find_rowid(session, table, old_name);
        if (!rowid.ok()) {
            return rowid.status();
        }
        if (!*rowid) {
            return {StoreErrc::NotFound,
                    "no row named " + std::string(old_name) + " in " + std::string(table_def(table).name)};
        }
        std::vector<Cell> params = cells_of(row);
        params.emplace_back(**rowid);
        auto changed =
            session.execute("UPDATE " + qualified(table) + " SET " + assignments(table) + " WHERE rowid = ?", params);
        return changed.ok() ? StoreStatus{} : changed.status();
    });
}

StoreStatus delete_named_queue(Session& session, Table table, std::string_view name)
{
    if (!is_named_queue_table(table)) {
        return not_a_named_queue_table(table);
    }
    return session.write_transaction([&]() -> StoreStatus {
        auto rowid = find_rowid(session, table, name);
        if (!rowid.ok()) {
            return rowid.status();
        }
        if (!*rowid) {
            return {StoreErrc::NotFound,
                    "no row named " + std::string(name) + " in " + std::string(table_def(table).name)};
        }
        auto removed =
            session.execute("DELETE FROM " + qualified(table) + " WHERE rowid = ?", std::vector<Cell>{Cell(**rowid)});
        return removed.ok() ? StoreStatus{} : removed.status();
    });
}

} // namespace tarvolo::store
