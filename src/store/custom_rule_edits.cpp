#include "store/custom_rule_edits.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvolo::store {

namespace {

std::string sql_table(Table table)
{
    return qualified_name(table_def(table));
}

StoreResult<std::optional<std::int64_t>> rowid_at(Session& session, Table table, std::size_t position)
{
    std::optional<std::int64_t> rowid;
    auto status = session.query("SELECT rowid FROM " + sql_table(table) + " ORDER BY rowid LIMIT 1 OFFSET ?",
                                std::vector<Cell>{Cell(static_cast<std::int64_t>(position))},
                                [&](std::span<const std::string>, std::span<const Cell> cells) {
                                    rowid = cells[0].to_integer();
                                    return false;
                                });
    if (!status.ok()) {
        return status;
    }
    return rowid;
}

// Whether a row other than `except` holds the name (exact comparison).
StoreResult<bool> name_taken(Session& session, Table table, const std::string& name, std::int64_t except)
{
    bool taken = false;
    auto status = session.query("SELECT 1 FROM " + sql_table(table) + " WHERE \"RuleName\" = ? AND rowid <> ?",
                                std::vector<Cell>{Cell(name), Cell(except)},
                                [&](std::span<const std::string>, std::span<const Cell>) {
                                    taken = true;
                                    return false;
                                });
    if (!status.ok()) {
        return status;
    }
    return taken;
}

// Adds (position empty) or replaces a rule given as its cells in table order, name first.
StoreStatus write_rule(Session& session, Table table, std::optional<std::size_t> position,
                       const std::vector<Cell>& cells, bool fields_filled)
{
    if (!fields_filled) {
        return {StoreErrc::InvalidValue, std::string(kFillRequiredFields)};
    }
    return session.write_transaction([&]() -> StoreStatus {
        std::int64_t rowid = -1;
        if (position) {
            auto found = rowid_at(session, table, *position);
            if (!found.ok()) {
                return found.status();
            }
            if (!*found) {
                return {StoreErrc::NotFound, "no rule at position " + std::to_string(*position + 1)};
            }
            rowid = **found;
        }
        auto taken = name_taken(session, table, cells[0].to_text(), rowid);
        if (!taken.ok()) {
            return taken.status();
        }
        if (*taken) {
            return {StoreErrc::InvalidValue, std::string(kRuleNameExists)};
        }
        if (!position) {
            return session.append(table, cells);
        }
        const TableDef& def = table_def(table);
        std::string sql = "UPDATE " + sql_table(table) + " SET ";
        for (std::size_t i = 0; i < def.columns.size(); ++i) {
            sql += (i == 0 ? "" : ", ") + quote_identifier(def.columns[i].name) + " = ?";
        }
        sql += " WHERE rowid = ?";
        std::vector<Cell> params = cells;
        params.emplace_back(rowid);
        auto updated = session.execute(sql, params);
        return updated.ok() ? StoreStatus{} : updated.status();
    });
}

std::vector<Cell> cells_of(const CustomServiceRule& r)
{
    return {r.RuleName, r.ServiceName, r.Active};
}
std::vector<Cell> cells_of(const CustomRegistryRule& r)
{
    return {r.RuleName, r.RegistryRoot, r.RegistryKey, r.RegistryValue, r.Active};
}
std::vector<Cell> cells_of(const CustomFileRule& r)
{
    return {r.RuleName, r.FileName, r.Active};
}
bool filled(const CustomServiceRule& r)
{
    return !r.RuleName.empty() && !r.ServiceName.empty();
}
bool filled(const CustomRegistryRule& r)
{
    return !r.RuleName.empty() && !r.RegistryKey.empty() && !r.RegistryValue.empty();
}
bool filled(const CustomFileRule& r)
{
    return !r.RuleName.empty() && !r.FileName.empty();
}

} // namespace

Table rule_table(RuleKind kind)
{
    switch (kind) {
    case RuleKind::Service:
        return Table::CustomServiceScanning;
    case RuleKind::Registry:
        return Table::CustomRegistryScanning;
    case RuleKind::File:
        break;
    }
    return Table::CustomFileScanning;
}

StoreStatus add_rule(Session& session, const CustomServiceRule& rule)
{
    return write_rule(session, Table::CustomServiceScanning, std::nullopt, cells_of(rule), filled(rule));
}
StoreStatus add_rule(Session& session, const CustomRegistryRule& rule)
{
    return write_rule(session, Table::CustomRegistryScanning, std::nullopt, cells_of(rule), filled(rule));
}
StoreStatus add_rule(Session& session, const CustomFileRule& rule)
{
    return write_rule(session, Table::CustomFileScanning, std::nullopt, cells_of(rule), filled(rule));
}

StoreStatus replace_rule(Session& session, std::size_t position, const CustomServiceRule& rule)
{
    return write_rule(session, Table::CustomServiceScanning, position, cells_of(rule), filled(rule));
}
StoreStatus replace_rule(Session& session, std::size_t position, const CustomRegistryRule& rule)
{
    return write_rule(session, Table::CustomRegistryScanning, position, cells_of(rule), filled(rule));
}
StoreStatus replace_rule(Session& session, std::size_t position, const CustomFileRule& rule)
{
    return write_rule(session, Table::CustomFileScanning, position, cells_of(rule), filled(rule));
}

StoreStatus delete_rules(Session& session, RuleKind kind, std::span<const std::size_t> positions)
{
    const Table table = rule_table(kind);
    const std::set<std::size_t> unique(positions.begin(), positions.end());
    return session.write_transaction([&]() -> StoreStatus {
        std::vector<std::int64_t> rowids;
        for (const std::size_t position : unique) {
            auto found = rowid_at(session, table, position);
            if (!found.ok()) {
                return found.status();
            }
            if (!*found) {
                return {StoreErrc::NotFound, "no rule at position " + std::to_string(position + 1)};
            }
            rowids.push_back(**found);
        }
        for (const std::int64_t rowid : rowids) {
            auto removed =
                session.execute("DELETE FROM " + sql_table(table) + " WHERE rowid = ?", std::vector<Cell>{Cell(rowid)});
            if (!removed.ok()) {
                return removed.status();
            }
        }
        return {};
    });
}

StoreStatus clear_rules(Session& session, RuleKind kind)
{
    auto removed = session.execute("DELETE FROM " + sql_table(rule_table(kind)));
    return removed.ok() ? StoreStatus{} : removed.status();
}

} // namespace tarvolo::store
