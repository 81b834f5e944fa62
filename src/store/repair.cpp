// RepairAllTables: check every table, rebuild the files that hold damaged ones.
//
// A damaged file is never repaired in place. Its readable rows are copied into a fresh file
// (VACUUM INTO when the whole file still reads, else table by table, row by row from both ends
// of every table), the fresh file takes its place, and the damaged one is kept beside it.

#include <array>
#include <ctime>
#include <map>

#include "platform/work_file.h"
#include "store/machine_queue_files.h"
#include "store/sqlite_db.h"
#include "store/store_plans.h"
#include "store/threads_database.h"

namespace tarvolo::store {

namespace {

namespace fs = std::filesystem;

constexpr int kRepairSteps = 38;

struct FileState
{
    StoreFile file = StoreFile::Main;
    fs::path path;
    detail::DbHandle db;
    bool exists = false;
    bool locked = false;
    bool damaged = false;
    std::string problem;
};

std::string stamp_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    std::array<char, 32> buffer{};
    return std::string(buffer.data(), std::strftime(buffer.data(), buffer.size(), "%Y%m%d-%H%M%S", &local));
}

std::vector<std::string> pragma_lines(sqlite3* db, const std::string& sql, int& rc)
{
    std::vector<std::string> lines;
    detail::Statement stmt;
    rc = detail::Statement::prepare(db, sql, stmt);
    if (rc != SQLITE_OK) {
        return lines;
    }
    while ((rc = stmt.step()) == SQLITE_ROW) {
        lines.push_back(stmt.column(stmt.column_count() > 1 ? 1 : 0).to_text());
    }
    if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    return lines;
}

// Ok, NotFound (missing), SchemaMismatch, or Corrupt with what the check found.
StoreStatus check_table(sqlite3* db, const TableDef& def)
{
    int rc = SQLITE_OK;
    const std::string name = quote_identifier(def.name);
    const auto columns = pragma_lines(db, "PRAGMA main.table_info(" + name + ")", rc);
    if (rc != SQLITE_OK) {
        return detail::make_status(db, rc, std::string(def.name));
    }
    if (columns.empty()) {
        return {StoreErrc::NotFound, std::string(def.name) + " is missing"};
    }
    std::size_t i = 0;
    for (const auto& column : def.columns) {
        if (i >= columns.size() || columns[i++] != column.name) {
            return {StoreErrc::SchemaMismatch, std::string(def.name) + " has other columns than expected"};
        }
    }
    const auto result = pragma_lines(db, "PRAGMA main.integrity_check(" + name + ")", rc);
    if (rc != SQLITE_OK) {
        return detail::make_status(db, rc, std::string(def.name));
    }
    if (result.size() == 1 && result[0] == "ok") {
        return {};
    }
    return {StoreErrc::Corrupt, std::string(def.name) + ": " + (result.empty() ? "damaged" : result.front())};
}

bool integrity_ok(const fs::path& file)
{
    detail::DbHandle db;
    if (detail::open_db(file, false, std::chrono::milliseconds(0), db) != SQLITE_OK) {
        return false;
    }
    int rc = SQLITE_OK;
    const auto lines = pragma_lines(db.get(), "PRAGMA integrity_check", rc);
    return rc == SQLITE_OK && lines.size() == 1 && lines[0] == "ok";
}

std::vector<const TableDef*> tables_in(StoreFile file)
{
    std::vector<const TableDef*> out;
    for (const auto& table : all_tables()) {
        if (table.file == file) {
            out.push_back(&table);
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& names, std::string_view prefix = {})
{
    std::string out;
    for (const auto& name : names) {
        out += (out.empty() ? "" : ", ") + std::string(prefix) + quote_identifier(name);
    }
    return out;
}

// Copies every row of `def` that can be read from "old" into "main" of `db`; answers how many.
std::int64_t salvage_table(sqlite3* db, const TableDef& def, std::vector<std::string>& notes)
{
    int rc = SQLITE_OK;
    const auto old_columns = pragma_lines(db, "PRAGMA old.table_info(" + quote_identifier(def.name) + ")", rc);
    if (rc != SQLITE_OK || old_columns.empty()) {
        notes.push_back(std::string(def.name) + ": nothing readable was left");
        return 0;
    }
    std::vector<std::string> common;
    for (const auto& column : def.columns) {
        for (const auto& old : old_columns) {
            if (old == column.name) {
                common.emplace_back(column.name);
            }
        }
    }
    if (common.empty()) {
        return 0;
    }
    // Tables without an ID keep their row numbers too: custom threats pair their two tables by
    // stored order.
    const std::string targets = def.has_auto_increment() ? joined(common) : "rowid, " + joined(common);
    const std::string target_table = "main." + quote_identifier(def.name);
    const std::string source_table = "old." + quote_identifier(def.name);

    detail::exec(db, "BEGIN");
    rc = detail::exec(db, "INSERT OR IGNORE INTO " + target_table + " (" + targets + ") SELECT " + targets + " FROM " +
                              source_table + " ORDER BY rowid");
    if (rc == SQLITE_OK) {
        const auto copied = sqlite3_changes64(db);
        if (detail::exec(db, "COMMIT") == SQLITE_OK) {
            return copied;
        }
    }
    if (sqlite3_get_autocommit(db) == 0) {
        detail::exec(db, "ROLLBACK");
    }

    // The table does not read whole: take rows one by one from the front until the damage, then
    // from the back until the damage. They are collected first and written afterwards: an
    // error while reading may roll back a transaction that is open at that moment.
    std::vector<std::vector<Cell>> found;
    std::int64_t last_rowid = 0;
    bool have_last = false;
    auto read_rows = [&](const std::string& sql, bool forward) {
        detail::Statement read;
        if (detail::Statement::prepare(db, sql, read) != SQLITE_OK) {
            return;
        }
        if (!forward && have_last) {
            read.bind(1, Cell(last_rowid));
        }
        while (read.step() == SQLITE_ROW) {
            std::vector<Cell> row;
            for (int i = 0; i < read.column_count(); ++i) {
                row.push_back(read.column(i));
            }
            if (forward) {
                last_rowid = row[0].to_integer().value_or(last_rowid);
                have_last = true;
            }
            found.push_back(std::move(row));
        }
    };
    read_rows("SELECT rowid, " + joined(common) + " FROM " + source_table + " ORDER BY rowid", true);
    read_rows("SELECT rowid, " + joined(common) + " FROM " + source_table + (have_last ? " WHERE rowid > ?" : "") +
                  " ORDER BY rowid DESC",
              false);

    // Column 0 is the row number; with an ID column it is the ID again and is left out.
    const int offset = def.has_auto_increment() ? 1 : 0;
    const std::size_t width = common.size() + static_cast<std::size_t>(1 - offset);
    std::string marks;
    for (std::size_t i = 0; i < width; ++i) {
        marks += i == 0 ? "?" : ", ?";
    }
    std::int64_t copied = 0;
    detail::exec(db, "BEGIN");
    detail::Statement insert;
    if (detail::Statement::prepare(
            db, "INSERT OR IGNORE INTO " + target_table + " (" + targets + ") VALUES (" + marks + ")", insert) ==
        SQLITE_OK) {
        for (const auto& row : found) {
            for (std::size_t i = 0; i < width; ++i) {
                insert.bind(static_cast<int>(i + 1), row[i + static_cast<std::size_t>(offset)]);
            }
            if (insert.step() == SQLITE_DONE) {
                copied += sqlite3_changes64(db);
            }
            insert.reset();
        }
    }
    insert = detail::Statement();
    if (detail::exec(db, "COMMIT") != SQLITE_OK) {
        detail::exec(db, "ROLLBACK");
        copied = 0;
    }
    notes.push_back(std::string(def.name) + ": " + std::to_string(copied) + " readable rows kept");
    return copied;
}

// Runs `sql` with `values` bound in order; SQLite's result code.
int run_bound(sqlite3* db, std::string_view sql, std::initializer_list<Cell> values)
{
    detail::Statement stmt;
    int rc = detail::Statement::prepare(db, sql, stmt);
    int index = 0;
    for (const Cell& value : values) {
        if (rc == SQLITE_OK) {
            rc = stmt.bind(++index, value);
        }
    }
    return rc == SQLITE_OK ? stmt.step() : rc;
}

void carry_sequences(sqlite3* db, StoreFile file)
{
    for (const TableDef* def : tables_in(file)) {
        if (!def->has_auto_increment()) {
            continue;
        }
        detail::Statement read;
        if (detail::Statement::prepare(db, "SELECT seq FROM old.sqlite_sequence WHERE name = ?", read) != SQLITE_OK ||
            read.bind(1, Cell(def->name)) != SQLITE_OK || read.step() != SQLITE_ROW) {
            continue;
        }
        const auto seq = read.column(0).to_integer();
        read = detail::Statement();
        if (!seq) {
            continue;
        }
        // Numbers already given out are not given out again.
        run_bound(db, "UPDATE main.sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?",
                  {Cell(*seq), Cell(def->name), Cell(*seq)});
        run_bound(db,
                  "INSERT INTO main.sqlite_sequence (name, seq) SELECT ?, ? WHERE NOT EXISTS "
                  "(SELECT 1 FROM main.sqlite_sequence WHERE name = ?)",
                  {Cell(def->name), Cell(*seq), Cell(def->name)});
    }
}

StoreStatus salvage_file(FileState& state, const fs::path& fresh, std::vector<std::string>& notes)
{
    detail::DbHandle db;
    int rc = detail::open_db(fresh, true, std::chrono::milliseconds(0), db);
    if (rc != SQLITE_OK) {
        return detail::make_status(db.get(), rc, "cannot create " + fresh.string());
    }
    for (const TableDef* def : tables_in(state.file)) {
        rc = detail::exec(db.get(), create_table_sql(*def, "main"));
        for (const auto& sql : create_index_sql(*def, "main")) {
            if (rc == SQLITE_OK) {
                rc = detail::exec(db.get(), sql);
            }
        }
        if (rc != SQLITE_OK) {
            return detail::make_status(db.get(), rc,
                                       "cannot create " + std::string(def->name) + " in " + fresh.string());
        }
    }
    // A file cut short still says how long it was; with this SQLite reads the pages that are
    // there instead of refusing the whole file.
    detail::exec(db.get(), "PRAGMA writable_schema = ON");
    detail::Statement attach;
    rc = detail::Statement::prepare(db.get(), "ATTACH DATABASE ? AS old", attach);
    if (rc == SQLITE_OK) {
        rc = attach.bind(1, Cell(state.path.string()));
    }
    if (rc == SQLITE_OK) {
        rc = attach.step();
    }
    attach = detail::Statement();
    if (rc != SQLITE_DONE) {
        notes.push_back(state.path.string() + " cannot be read at all; a fresh file replaces it");
        return {};
    }
    for (const TableDef* def : tables_in(state.file)) {
        salvage_table(db.get(), *def, notes);
    }
    carry_sequences(db.get(), state.file);
    if (const auto version = detail::query_value(db.get(), "PRAGMA old.user_version")) {
        detail::exec(db.get(), "PRAGMA main.user_version = " + std::to_string(version->to_integer().value_or(0)));
    }
    detail::exec(db.get(), "DETACH DATABASE old");
    detail::exec(db.get(), "PRAGMA writable_schema = OFF");
    return {};
}

StoreStatus rebuild_file(FileState& state, RepairReport& report)
{
    // An empty file of its own beside the damaged one, for VACUUM INTO to fill.
    const auto reserved = platform::reserve_work_file(state.path, platform::FileAccess::Private);
    if (!reserved) {
        return {StoreErrc::Io, "cannot create a file to rebuild " + state.path.string() + " in"};
    }
    const fs::path fresh = *reserved;
    std::error_code ec;
    bool copied = false;
    if (state.db) {
        detail::Statement vacuum;
        if (detail::Statement::prepare(state.db.get(), "VACUUM main INTO ?", vacuum) == SQLITE_OK &&
            vacuum.bind(1, Cell(fresh.string())) == SQLITE_OK && vacuum.step() == SQLITE_DONE) {
            copied = integrity_ok(fresh);
        }
    }
    if (copied) {
        report.notes.push_back(state.path.string() + ": rebuilt whole into a fresh file");
    } else {
        fs::remove(fresh, ec);
        if (auto status = ensure_private_file(fresh); !status.ok()) {
            return status;
        }
        if (auto status = salvage_file(state, fresh, report.notes); !status.ok()) {
            fs::remove(fresh, ec);
            return status;
        }
    }
    state.db.reset();

    // Swap: the damaged file (and its log) is kept under a dated name, the fresh one takes its place.
    const fs::path kept = state.path.string() + ".damaged-" + stamp_now();
    fs::rename(state.path, kept, ec);
    if (ec) {
        fs::remove(fresh, ec);
        return {StoreErrc::Io, "cannot set " + state.path.string() + " aside: " + ec.message()};
    }
    const fs::path wal = state.path.string() + "-wal";
    if (fs::exists(wal, ec)) {
        fs::rename(wal, kept.string() + "-wal", ec);
    }
    fs::remove(state.path.string() + "-shm", ec);
    fs::rename(fresh, state.path, ec);
    if (ec) {
        fs::rename(kept, state.path, ec); // put the damaged file back rather than leave none
        return {StoreErrc::Io, "cannot put the rebuilt " + state.path.string() + " in place: " + ec.message()};
    }
    report.kept_files.push_back(kept);
    return {};
}

FileState open_for_repair(StoreFile file, const fs::path& path, std::chrono::milliseconds busy_timeout)
{
    FileState state;
    state.file = file;
    state.path = path;
    std::error_code ec;
    state.exists = fs::exists(path, ec);
    if (!state.exists) {
        return state; // created fresh when the tables connect again
    }
    int rc = detail::open_db(path, false, busy_timeout, state.db);
    if (rc != SQLITE_OK) {
        state.damaged = true;
        state.problem = detail::make_status(state.db.get(), rc, path.string()).message();
        return state;
    }
    // Fold the log into the file first: the checks and the copy then see every committed row.
    detail::exec(state.db.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
    // A file that someone else is writing cannot be rebuilt under them.
    rc = detail::exec(state.db.get(), "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK) {
        detail::exec(state.db.get(), "ROLLBACK");
    } else if (detail::is_busy(rc)) {
        state.locked = true;
        state.problem =
            detail::make_status(state.db.get(), rc, path.string() + " is held by another program").message();
    } else {
        state.damaged = true;
        state.problem = detail::make_status(state.db.get(), rc, path.string()).message();
    }
    return state;
}

} // namespace

RepairReport TThreadsDatabaseDM::RepairAllTables(std::chrono::milliseconds delay, const StepSink& sink)
{
    RepairReport report;
    int position = 0;
    sink.report(position, kRepairSteps, "Closing all active tables");
    m_session.reset();
    ++position;

    std::map<StoreFile, FileState> files;
    files[StoreFile::Main] = open_for_repair(StoreFile::Main, m_paths.main_file(), m_options.busy_timeout);
    files[StoreFile::MachineQueue] =
        open_for_repair(StoreFile::MachineQueue, m_paths.machine_queue_file(), m_options.busy_timeout);
    files[StoreFile::SignatureSet] =
        open_for_repair(StoreFile::SignatureSet, m_paths.set_file(), m_options.busy_timeout);

    for (const auto& step : repair_plan()) {
        const std::string text = "Repair table (" + std::string(step.label) + ")";
        sink.report(position, kRepairSteps, text);
        sink.wait(delay);
        const TableDef& def = table_def(step.table);
        FileState& state = files[def.file];
        if (state.locked) {
            report.failures.push_back({text, {StoreErrc::Locked, state.problem}});
        } else if (state.exists && (state.damaged || !state.db)) {
            report.damaged.push_back(step.table);
            state.damaged = true;
        } else if (state.exists) {
            StoreStatus status = check_table(state.db.get(), def);
            if (status.code() == StoreErrc::Corrupt) {
                // Damaged indexes are rebuilt in place; damaged rows need a fresh file.
                detail::exec(state.db.get(), "REINDEX main." + quote_identifier(def.name));
                status = check_table(state.db.get(), def);
                if (status.ok()) {
                    report.notes.push_back(std::string(def.name) + ": indexes rebuilt");
                }
            }
            if (status.code() == StoreErrc::Corrupt || status.code() == StoreErrc::Failed) {
                report.damaged.push_back(step.table);
                state.damaged = true;
                report.notes.push_back(status.message());
            } else if (status.code() == StoreErrc::NotFound) {
                report.notes.push_back(status.message() + "; it is created again");
            } else if (!status.ok()) {
                report.failures.push_back({text, status});
            }
        }
        sink.report(++position, kRepairSteps, text);
    }

    for (auto& [file, state] : files) {
        if (state.damaged && !state.locked) {
            if (auto status = rebuild_file(state, report); !status.ok()) {
                report.failures.push_back({"Rebuilding " + state.path.string(), status});
            }
        }
        state.db.reset();
    }

    sink.report(position, kRepairSteps, "Connecting to tables, please be patient!");
    if (auto status = ensure_machine_queue_index(m_paths.data_folder); !status.ok()) {
        report.failures.push_back({"Machine queue index", status});
    }
    open_silently(report.failures);
    sink.report(kRepairSteps, kRepairSteps, "");
    report.ok = report.failures.empty();
    return report;
}

} // namespace tarvolo::store
