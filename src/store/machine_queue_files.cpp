#include "store/machine_queue_files.h"

#include <fstream>
#include <sstream>

#include "platform/work_file.h"
#include "store/schema.h"
#include "store/session_access.h"
#include "store/sqlite_db.h"
#include "store/store_files.h"

namespace tarvolo::store {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndexMarker = "TARVOLO MACHINE QUEUE 1\n";

std::string column_list()
{
    std::string columns;
    for (const auto& column : table_def(Table::MachineQueue).columns) {
        columns += (columns.empty() ? "" : ", ") + quote_identifier(column.name);
    }
    return columns;
}

// A "file:" URI that opens `file` read-only; the characters URIs reserve are escaped.
std::string read_only_uri(const fs::path& file)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : file.generic_string()) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || c == '?' || c == '#' || byte <= 0x20 || byte >= 0x7F) {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0F];
        } else {
            uri += c;
        }
    }
    return uri + "?mode=ro";
}

bool has_marker(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str() == kIndexMarker;
}

} // namespace

StoreStatus ensure_machine_queue_index(const fs::path& folder)
{
    std::error_code ec;
    const fs::path index = folder / kMachineQueueIndexName;
    if (fs::exists(index, ec)) {
        return {};
    }
    return write_private_file(index, kIndexMarker);
}

StoreStatus save_machine_queue_files(Session& session, const fs::path& folder)
{
    if (auto status = ensure_private_folder(folder); !status.ok()) {
        return status;
    }
    const fs::path data = folder / kMachineQueueDataName;
    // VACUUM INTO fills an empty file that exists; the work file is made for it alone.
    platform::WorkFile work(data, platform::FileAccess::Private);
    if (!work.ok()) {
        return {StoreErrc::Io, "cannot write " + work.error_text()};
    }
    work.close();
    sqlite3* db = detail::SessionAccess::db(session);
    detail::Statement stmt;
    int rc = detail::Statement::prepare(db, "VACUUM mq INTO ?", stmt);
    if (rc == SQLITE_OK) {
        rc = stmt.bind(1, Cell(work.path().string()));
    }
    if (rc == SQLITE_OK) {
        rc = stmt.step();
    }
    if (rc != SQLITE_DONE) {
        return detail::make_status(db, rc, "cannot save the machine queue to " + folder.string());
    }
    if (!work.commit()) {
        return {StoreErrc::Io, "cannot write " + work.error_text()};
    }
    return write_private_file(folder / kMachineQueueIndexName, kIndexMarker);
}

StoreStatus load_machine_queue_files(Session& session, const fs::path& folder)
{
    std::error_code ec;
    const fs::path data = folder / kMachineQueueDataName;
    const fs::path index = folder / kMachineQueueIndexName;
    if (!fs::exists(data, ec)) {
        if (fs::exists(index, ec)) {
            return {StoreErrc::Corrupt, "Machine Queue files does not exists in " + folder.string()};
        }
        return {StoreErrc::NotFound, "no saved machine queue in " + folder.string()};
    }
    if (fs::exists(index, ec) && !has_marker(index)) {
        return {StoreErrc::Corrupt, index.string() + " is not a machine queue index"};
    }
    sqlite3* db = detail::SessionAccess::db(session);
    {
        detail::Statement attach;
        int rc = detail::Statement::prepare(db, "ATTACH DATABASE ? AS mqload", attach);
        if (rc == SQLITE_OK) {
            // Read-only: a saved queue is never changed by loading it.
            rc = attach.bind(1, Cell(read_only_uri(data)));
        }
        if (rc == SQLITE_OK) {
            rc = attach.step();
        }
        if (rc != SQLITE_DONE) {
            return detail::make_status(db, rc, "Failed to load machine queue from file");
        }
    }
    auto status = [&]() -> StoreStatus {
        auto columns = session.query_all("PRAGMA mqload.table_info(\"MachineQueue\")");
        if (!columns.ok()) {
            return {StoreErrc::Corrupt, "Failed to load machine queue from file: " + columns.status().message()};
        }
        std::string found;
        for (const auto& row : columns->rows) {
            found += (found.empty() ? "" : ", ") + row[1].to_text();
        }
        std::string expected;
        for (const auto& column : table_def(Table::MachineQueue).columns) {
            expected += (expected.empty() ? "" : ", ") + std::string(column.name);
        }
        if (found != expected) {
            return {StoreErrc::Corrupt,
                    "Failed to load machine queue from file: " + data.string() + " does not hold a machine queue"};
        }
        return session.write_transaction([&]() -> StoreStatus {
            if (auto deleted = session.execute("DELETE FROM mq.\"MachineQueue\""); !deleted.ok()) {
                return deleted.status();
            }
            const std::string columns_text = column_list();
            auto copied = session.execute("INSERT INTO mq.\"MachineQueue\" (" + columns_text + ") SELECT " +
                                          columns_text + " FROM mqload.\"MachineQueue\" ORDER BY \"ID\"");
            return copied.ok() ? StoreStatus{} : copied.status();
        });
    }();
    detail::exec(db, "DETACH DATABASE mqload");
    return status;
}

StoreResult<std::vector<std::vector<Cell>>> read_saved_machine_queue(const fs::path& folder)
{
    std::error_code ec;
    const fs::path data = folder / kMachineQueueDataName;
    if (!fs::exists(data, ec)) {
        return StoreStatus{StoreErrc::NotFound, "Machine Queue files does not exists in " + folder.string()};
    }
    detail::DbHandle db;
    // Read-only: looking at a saved queue never changes it.
    if (const int rc = detail::open_db(read_only_uri(data), false, std::chrono::milliseconds(2000), db);
        rc != SQLITE_OK) {
        return detail::make_status(db.get(), rc, "cannot read " + data.string());
    }
    detail::Statement stmt;
    int rc = detail::Statement::prepare(db.get(), "SELECT " + column_list() + " FROM \"MachineQueue\" ORDER BY \"ID\"",
                                        stmt);
    if (rc != SQLITE_OK) {
        return detail::make_status(db.get(), rc, data.string() + " does not hold a machine queue");
    }
    std::vector<std::vector<Cell>> rows;
    while ((rc = stmt.step()) == SQLITE_ROW) {
        std::vector<Cell> row;
        for (int i = 0; i < stmt.column_count(); ++i) {
            row.push_back(stmt.column(i));
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        return detail::make_status(db.get(), rc, "cannot read " + data.string());
    }
    return rows;
}

} // namespace tarvolo::store
