#include "store/definition_edits.h"

#include <algorithm>
#include <vector>

#include "store/schema.h"

namespace tarvolo::store {

namespace {

struct SetTables
{
    Table header;
    Table scripts;
};

SetTables tables_of(DefinitionSet set)
{
    if (set == DefinitionSet::SignatureUpdate) {
        return {Table::ThreadsSignUpdate, Table::ThreadsActionsSignUpdate};
    }
    return {Table::Threads, Table::ThreadsActions};
}

bool blank(std::string_view name)
{
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return c <= ' '; });
}

// Whether a definition of this exact name exists; `status` takes a read failure.
bool exists(Session& session, DefinitionSet set, std::string_view name, StoreStatus& status)
{
    auto found = find_definition(session, set, name);
    if (found.ok()) {
        return true;
    }
    if (found.status().code() != StoreErrc::NotFound) {
        status = found.status();
    }
    return false;
}

ImportReport refused(std::string text)
{
    ImportReport report;
    report.status = {StoreErrc::InvalidValue, std::move(text)};
    return report;
}

// Runs `change` (which enters the definition) inside one transaction with the checks before it.
ImportReport enter_checked(Session& session, DefinitionSet set, const Definition& definition,
                           const DefinitionLinter& linter, const std::function<StoreStatus()>& before)
{
    if (set == DefinitionSet::Custom) {
        return refused("custom definitions have their own editor");
    }
    if (blank(definition.ThreadName)) {
        return refused("the definition name is empty");
    }
    ImportReport report;
    const StoreStatus status = session.write_transaction([&]() -> StoreStatus {
        if (auto checked = before(); !checked.ok()) {
            return checked;
        }
        report = enter_definitions(session, set, std::span(&definition, 1), linter, definition.ThreadName);
        if (!report.problems.empty()) {
            return {StoreErrc::InvalidValue, "the checker refused the definition"};
        }
        return report.status;
    });
    if (report.problems.empty() && report.status.ok() && !status.ok()) {
        report.status = status;
    }
    return report;
}

} // namespace

ImportReport add_definition(Session& session, DefinitionSet set, const Definition& definition,
                            const DefinitionLinter& linter)
{
    return enter_checked(session, set, definition, linter, [&]() -> StoreStatus {
        StoreStatus status;
        if (exists(session, set, definition.ThreadName, status)) {
            return {StoreErrc::InvalidValue, "a definition named \"" + definition.ThreadName + "\" already exists"};
        }
        return status;
    });
}

ImportReport modify_definition(Session& session, DefinitionSet set, std::string_view old_name,
                               const Definition& definition, const DefinitionLinter& linter)
{
    return enter_checked(session, set, definition, linter, [&]() -> StoreStatus {
        StoreStatus status;
        if (!exists(session, set, old_name, status)) {
            return status.ok() ? StoreStatus{StoreErrc::NotFound,
                                             "the definition \"" + std::string(old_name) + "\" no longer exists"}
                               : status;
        }
        if (definition.ThreadName == old_name) {
            return {};
        }
        if (exists(session, set, definition.ThreadName, status)) {
            return {StoreErrc::InvalidValue, "a definition named \"" + definition.ThreadName + "\" already exists"};
        }
        if (!status.ok()) {
            return status;
        }
        // A rename takes both rows of the old name along.
        auto gone = delete_definition(session, set, old_name);
        return gone.ok() ? StoreStatus{} : gone.status();
    });
}

StoreResult<std::size_t> delete_definitions(Session& session, DefinitionSet set, std::span<const std::string> names)
{
    if (set == DefinitionSet::Custom) {
        return StoreStatus{StoreErrc::InvalidValue, "custom definitions are deleted by position"};
    }
    std::size_t deleted = 0;
    auto status = session.write_transaction([&]() -> StoreStatus {
        deleted = 0;
        for (const auto& name : names) {
            auto gone = delete_definition(session, set, name);
            if (!gone.ok()) {
                return gone.status();
            }
            deleted += *gone ? 1 : 0;
        }
        return {};
    });
    if (!status.ok()) {
        return status;
    }
    return deleted;
}

StoreStatus empty_definition_set(Session& session, DefinitionSet set)
{
    if (set == DefinitionSet::Custom) {
        return {StoreErrc::InvalidValue, "custom definitions are cleared with clear_custom_definitions"};
    }
    const SetTables tables = tables_of(set);
    return session.write_transaction([&]() -> StoreStatus {
        for (const Table table : {tables.header, tables.scripts}) {
            if (auto gone = session.execute("DELETE FROM " + qualified_name(table_def(table))); !gone.ok()) {
                return gone.status();
            }
        }
        return {};
    });
}

StoreResult<std::size_t> assign_random_risk_levels(Session& session, DefinitionSet set,
                                                   std::span<const std::string> names,
                                                   const std::function<int()>& level)
{
    if (set == DefinitionSet::Custom) {
        return StoreStatus{StoreErrc::InvalidValue, "custom definitions have no risk level"};
    }
    const std::string header = qualified_name(table_def(tables_of(set).header));
    std::size_t changed = 0;
    auto status = session.write_transaction([&]() -> StoreStatus {
        changed = 0;
        std::vector<std::int64_t> rowids;
        const std::string select = "SELECT rowid FROM " + header;
        auto collect = [&](std::string_view where, std::span<const Cell> params) -> StoreStatus {
            auto read = session.query_all(select + std::string(where), params);
            if (!read.ok()) {
                return read.status();
            }
            for (const auto& row : read->rows) {
                rowids.push_back(row[0].to_integer().value_or(0));
            }
            return {};
        };
        if (names.empty()) {
            if (auto status = collect(" ORDER BY \"ThreadName\"", {}); !status.ok()) {
                return status;
            }
        }
        for (const auto& name : names) {
            const std::vector<Cell> params{Cell(name)};
            if (auto status = collect(" WHERE \"ThreadName\" = ?", params); !status.ok()) {
                return status;
            }
        }
        for (const std::int64_t rowid : rowids) {
            const std::vector<Cell> values{Cell(std::to_string(level())), Cell(rowid)};
            auto set_level = session.execute("UPDATE " + header + " SET \"RiskLevel\" = ? WHERE rowid = ?", values);
            if (!set_level.ok()) {
                return set_level.status();
            }
            changed += static_cast<std::size_t>(*set_level);
        }
        return {};
    });
    if (!status.ok()) {
        return status;
    }
    return changed;
}

} // namespace tarvolo::store
