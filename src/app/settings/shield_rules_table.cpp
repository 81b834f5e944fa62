/*
 * Wraps the ShieldProductsSearchCriteria table in plain functions over a store::Session. Each
 * function builds its SQL with the table's qualified name and returns the store's status or
 * result. Reads come back in rowid order. Edits are matched by rowid, and deletes by the first row
 * with a given name.
 */
#include "app/settings/shield_rules_table.h"

#include <algorithm>

#include "settings/shield_masks.h"
#include "store/schema.h"

namespace tarvolo::app {

namespace {

std::string table_sql()
{
    // Returns the table name in the form that is spliced into every statement below.
    return store::qualified_name(store::table_def(store::Table::ShieldProductsSearchCriteria));
}

} // namespace

store::StoreResult<std::vector<ShieldRuleRow>> read_shield_rules(store::Session& session)
{
    // Ordering by rowid gives a stable order that the page keeps as its grid order.
    auto result = session.query_all("SELECT rowid, \"RuleName\", \"RuleMask\" FROM " + table_sql() + " ORDER BY rowid");
    if (!result.ok()) {
        return result.status();
    }
    std::vector<ShieldRuleRow> rows;
    rows.reserve(result->rows.size());
    for (const auto& cells : result->rows) {
        // A row with fewer than three cells is skipped. An unreadable rowid becomes 0.
        if (cells.size() < 3) {
            continue;
        }
        rows.push_back({cells[0].to_integer().value_or(0), cells[1].to_text(), cells[2].to_text()});
    }
    return rows;
}

bool shield_rule_name_exists(const std::vector<ShieldRuleRow>& rows, std::string_view name)
{
    // The comparison is exact and byte for byte: "Trend" and "trend" count as different names.
    return std::any_of(rows.begin(), rows.end(), [&](const ShieldRuleRow& row) { return row.name == name; });
}

store::StoreStatus add_shield_rule(store::Session& session, std::string_view name, std::string_view mask)
{
    // Passes the name and mask as the two cells, in that order; no rowid is given.
    return session.append(store::Table::ShieldProductsSearchCriteria, {store::Cell(name), store::Cell(mask)});
}

store::StoreStatus edit_shield_rule(store::Session& session, std::int64_t rowid, std::string_view name,
                                    std::string_view mask)
{
    const std::vector<store::Cell> params = {store::Cell(name), store::Cell(mask), store::Cell(rowid)};
    auto changed =
        session.execute("UPDATE " + table_sql() + " SET \"RuleName\" = ?, \"RuleMask\" = ? WHERE rowid = ?", params);
    if (!changed.ok()) {
        return changed.status();
    }
    // Zero changed rows means no row had that rowid, for example because it was deleted after the
    // page loaded. This is reported as NotFound.
    if (*changed == 0) {
        return {store::StoreErrc::NotFound, "the rule to edit is no longer in ShieldProductsSearchCriteria"};
    }
    return {};
}

store::StoreStatus delete_shield_rule_named(store::Session& session, std::string_view name)
{
    const std::vector<store::Cell> params = {store::Cell(name)};
    // The subquery picks the lowest rowid with the name, so at most one row goes. A name with no
    // row deletes nothing and still returns success.
    auto removed = session.execute("DELETE FROM " + table_sql() + " WHERE rowid = (SELECT rowid FROM " + table_sql() +
                                       " WHERE \"RuleName\" = ? ORDER BY rowid LIMIT 1)",
                                   params);
    return removed.ok() ? store::StoreStatus{} : removed.status();
}

store::StoreStatus reset_default_shield_rules(store::Session& session)
{
    // The status returned by the lambda is what write_transaction receives.
    return session.write_transaction([&]() -> store::StoreStatus {
        auto emptied = session.execute("DELETE FROM " + table_sql());
        if (!emptied.ok()) {
            return emptied.status();
        }
        for (const auto mask : settings::default_shield_masks()) {
            // Each default mask is used as both the rule name and the rule mask. The first failed
            // append ends the loop with its status.
            if (auto status = add_shield_rule(session, mask, mask); !status.ok()) {
                return status;
            }
        }
        return {};
    });
}

} // namespace tarvolo::app
