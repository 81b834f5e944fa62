/*
 * Adds, edits and deletes alternate credentials inside one store write transaction per call. Each
 * operation reads every stored (rowid, domain) pair and finds its row through row_of, which
 * matches the exact spelling first and then without case. A refusal sets the captured
 * CredentialResult and returns refuse(), so the transaction rolls back. Afterwards the outcome
 * wins over the status, and only a failing status with outcome Done becomes WriteFailed with the
 * store's message.
 */
#include "dispatch/alt_credential_edits.h"

#include <optional>
#include <vector>

#include "platform/text.h"
#include "store/schema.h"

namespace tarvolo::dispatch {

namespace {

// One stored row cut down to what the matching needs: the rowid addresses the row in DELETE and
// UPDATE statements, and the domain is compared.
struct StoredRow
{
    std::int64_t rowid = 0;
    std::string domain;
};

std::string table_sql()
{
    return store::qualified_name(store::table_def(store::Table::AltCredentials));
}

store::StoreResult<std::vector<StoredRow>> stored_rows(store::Session& session)
{
    // A rowid that does not read as an integer becomes 0.
    auto rows = session.query_all("SELECT rowid, \"Domain\" FROM " + table_sql() + " ORDER BY rowid");
    if (!rows.ok()) {
        return rows.status();
    }
    std::vector<StoredRow> out;
    for (const auto& row : rows->rows) {
        out.push_back({row[0].to_integer().value_or(0), row[1].to_text()});
    }
    return out;
}

// The row of `domain`: its exact spelling first, else one that differs only in case.
std::optional<StoredRow> row_of(const std::vector<StoredRow>& rows, std::string_view domain)
{
    // Two passes so an exact match wins over an earlier case-only match: with rows "Lab" then
    // "lab", looking up "lab" yields the second row.
    for (const auto& row : rows) {
        if (row.domain == domain) {
            return row;
        }
    }
    for (const auto& row : rows) {
        if (platform::iequals(row.domain, domain)) {
            return row;
        }
    }
    return std::nullopt;
}

CredentialResult failed(const store::StoreStatus& status)
{
    return {CredentialOutcome::WriteFailed, status.message()};
}

// Carries an outcome out of a write transaction that must roll back.
store::StoreStatus refuse()
{
    // The message is never shown, because callers check result.outcome before they look at the
    // status.
    return {store::StoreErrc::InvalidValue, "refused"};
}

} // namespace

CredentialField last_missing_field(const store::AltCredential& credential)
{
    // The checks run from password back to domain, so with all three empty the answer is Password.
    if (credential.Password.empty()) {
        return CredentialField::Password;
    }
    if (credential.UserName.empty()) {
        return CredentialField::UserName;
    }
    if (credential.Domain.empty()) {
        return CredentialField::Domain;
    }
    return CredentialField::None;
}

CredentialResult add_alt_credential(store::Session& session, const settings::SecretBox& box,
                                    const store::AltCredential& credential)
{
    // Checked before any transaction, so a missing field never touches the store.
    if (last_missing_field(credential) != CredentialField::None) {
        return {CredentialOutcome::MissingField, {}};
    }
    CredentialResult result;
    const store::StoreStatus status = session.write_transaction([&]() -> store::StoreStatus {
        auto rows = stored_rows(session);
        if (!rows.ok()) {
            return rows.status();
        }
        // Because row_of also matches without case, "LAB" is refused when "lab" is stored.
        if (row_of(*rows, credential.Domain)) {
            result.outcome = CredentialOutcome::DomainExists;
            return refuse();
        }
        return store::put_alt_credential(session, box, credential);
    });
    // The outcome is tested first: a refusal also leaves a failing status, and testing the status
    // first would report it as WriteFailed.
    if (result.outcome != CredentialOutcome::Done) {
        return result;
    }
    return status.ok() ? result : failed(status);
}

CredentialResult edit_alt_credential(store::Session& session, const settings::SecretBox& box,
                                     std::string_view current_domain, const store::AltCredential& credential)
{
    if (last_missing_field(credential) != CredentialField::None) {
        return {CredentialOutcome::MissingField, {}};
    }
    CredentialResult result;
    const std::string table = table_sql();
    const store::StoreStatus status = session.write_transaction([&]() -> store::StoreStatus {
        auto rows = stored_rows(session);
        if (!rows.ok()) {
            return rows.status();
        }
        const auto current = row_of(*rows, current_domain);
        if (!current) {
            result.outcome = CredentialOutcome::NotFound;
            return refuse();
        }
        // The current row is skipped, so an edit may change only the case of its own domain, for
        // example "lab" to "LAB".
        for (const auto& row : *rows) {
            if (row.rowid != current->rowid && platform::iequals(row.domain, credential.Domain)) {
                result.outcome = CredentialOutcome::DomainExists;
                return refuse();
            }
        }
        const std::vector<store::Cell> old_row{store::Cell(current->rowid)};
        // The old row is deleted before the put, so a put that keeps the same domain never meets
        // the row it replaces.
        if (auto removed = session.execute("DELETE FROM " + table + " WHERE rowid = ?", old_row); !removed.ok()) {
            return removed.status();
        }
        // The store seals the password; the new row then takes the old one's place.
        if (auto put = store::put_alt_credential(session, box, credential); !put.ok()) {
            return put;
        }
        // The row with the highest rowid, taken to be the one just put, gets the old rowid, which
        // is free after the delete. For example, with rows 3, 5 and 8, editing row 5 deletes it,
        // the put yields 9, and 9 becomes 5.
        auto moved = session.execute(
            "UPDATE " + table + " SET rowid = ? WHERE rowid = (SELECT max(rowid) FROM " + table + ")", old_row);
        // Any failing step returns its status, so the transaction rolls back the delete as well.
        return moved.ok() ? store::StoreStatus{} : moved.status();
    });
    if (result.outcome != CredentialOutcome::Done) {
        return result;
    }
    return status.ok() ? result : failed(status);
}

CredentialResult delete_alt_credential(store::Session& session, std::string_view domain)
{
    CredentialResult result;
    const store::StoreStatus status = session.write_transaction([&]() -> store::StoreStatus {
        auto rows = stored_rows(session);
        if (!rows.ok()) {
            return rows.status();
        }
        // Unlike add and edit, no field check runs here: only the domain is needed to find the
        // row.
        const auto row = row_of(*rows, domain);
        if (!row) {
            result.outcome = CredentialOutcome::NotFound;
            return refuse();
        }
        const std::vector<store::Cell> id{store::Cell(row->rowid)};
        auto removed = session.execute("DELETE FROM " + table_sql() + " WHERE rowid = ?", id);
        return removed.ok() ? store::StoreStatus{} : removed.status();
    });
    if (result.outcome != CredentialOutcome::Done) {
        return result;
    }
    return status.ok() ? result : failed(status);
}

} // namespace tarvolo::dispatch
