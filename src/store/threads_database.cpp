#include "store/threads_database.h"

#include <set>

#include "settings/shield_masks.h"
#include "store/interchange.h"
#include "store/machine_queue_files.h"
#include "store/risk_level.h"
#include "store/session_access.h"
#include "store/sqlite_db.h"
#include "store/store_plans.h"

namespace tarvolo::store {

namespace {

constexpr std::string_view kMainSessionName = "MainSession";
constexpr std::string_view kWorkerSessionPrefix = "AccountSession";
constexpr int kOpenSteps = 34;
constexpr int kEmptySteps = 27;
// A new store's schema version (PRAGMA user_version); 0 means "not yet seeded".
constexpr int kSchemaVersion = 1;

std::string total_lines_sql()
{
    // Per row: the CR LF pairs of ActionList, plus one unless it ends with CR LF.
    return "SELECT COALESCE(SUM(CASE WHEN substr(a, -2) = char(13, 10) THEN n ELSE n + 1 END), 0) FROM "
           "(SELECT COALESCE(ActionList, '') AS a, "
           "(length(COALESCE(ActionList, '')) - length(replace(COALESCE(ActionList, ''), char(13, 10), ''))) / 2 "
           "AS n FROM \"main\".\"ThreadsActions\")";
}

} // namespace

TThreadsDatabaseDM::TThreadsDatabaseDM(std::filesystem::path program_folder, StoreOptions options)
    : m_program_folder(std::move(program_folder)), m_options(std::move(options)), m_random(std::random_device{}())
{
    m_paths.data_folder = data_folder_of(m_program_folder);
    m_paths.set_folder = m_paths.data_folder;
}

TThreadsDatabaseDM::~TThreadsDatabaseDM() = default;

StoreStatus TThreadsDatabaseDM::connect()
{
    m_session.reset();
    if (auto status = ensure_private_folder(m_paths.data_folder); !status.ok()) {
        return status;
    }
    if (auto status = ensure_machine_queue_index(m_paths.data_folder); !status.ok()) {
        return status;
    }
    auto opened = Session::open(std::string(kMainSessionName), m_paths, m_options);
    if (!opened.ok()) {
        // A set folder that went away falls back to the working set rather than failing the store.
        if (m_paths.set_folder != m_paths.data_folder) {
            m_paths.set_folder = m_paths.data_folder;
            opened = Session::open(std::string(kMainSessionName), m_paths, m_options);
        }
        if (!opened.ok()) {
            return opened.status();
        }
    }
    m_session = std::move(*opened);
    return {};
}

StoreStatus TThreadsDatabaseDM::open_table(Table table)
{
    if (!m_session) {
        return {StoreErrc::NotOpen, "the store is not connected"};
    }
    const TableDef& def = table_def(table);
    const std::string schema(schema_name(def.file));
    const std::string name(def.name);

    auto columns =
        m_session->query_all("PRAGMA " + quote_identifier(schema) + ".table_info(" + quote_identifier(name) + ")");
    if (!columns.ok()) {
        return columns.status();
    }
    if (columns->rows.empty()) {
        if (auto created = m_session->execute(create_table_sql(def, schema)); !created.ok()) {
            return created.status();
        }
    } else {
        std::string found;
        std::string expected;
        for (const auto& row : columns->rows) {
            found += (found.empty() ? "" : ", ") + row[1].to_text();
        }
        for (const auto& column : def.columns) {
            expected += (expected.empty() ? "" : ", ") + std::string(column.name);
        }
        if (found != expected) {
            return {StoreErrc::SchemaMismatch,
                    name + " has the columns (" + found + ") where (" + expected + ") are expected"};
        }
    }
    // Create only the indexes that are missing: creating is a write, and a store that another
    // program holds must still open for reading.
    auto indexes = m_session->query_all("SELECT name FROM " + quote_identifier(schema) +
                                            ".sqlite_master WHERE type = 'index' AND tbl_name = ?",
                                        std::vector<Cell>{Cell(name)});
    if (!indexes.ok()) {
        return indexes.status();
    }
    std::set<std::string> present;
    for (const auto& row : indexes->rows) {
        present.insert(row[0].to_text());
    }
    for (const auto& index : def.indexes) {
        const std::string index_name =
            std::string(index.unique ? "ux_" : "ix_") + name + "_" + std::string(index.column);
        if (present.contains(index_name)) {
            continue;
        }
        for (const auto& sql : create_index_sql(def, schema)) {
            if (sql.find(quote_identifier(index_name)) == std::string::npos) {
                continue;
            }
            if (auto created = m_session->execute(sql); !created.ok()) {
                return created.status();
            }
        }
    }
    // Reading every row's page is what tells a damaged table from a sound one.
    auto rows = m_session->count(table);
    return rows.ok() ? StoreStatus{} : rows.status();
}

StoreStatus TThreadsDatabaseDM::seed_new_store()
{
    auto version = m_session->query_all("PRAGMA main.user_version");
    if (!version.ok()) {
        return version.status();
    }
    if (!version->rows.empty() && version->rows[0][0].to_integer().value_or(0) >= kSchemaVersion) {
        return {};
    }
    auto masks = m_session->count(Table::ShieldProductsSearchCriteria);
    if (!masks.ok()) {
        return masks.status();
    }
    if (*masks == 0) {
        RowBatch batch;
        for (const auto mask : settings::default_shield_masks()) {
            batch.add(Table::ShieldProductsSearchCriteria, {Cell(mask), Cell(mask)});
        }
        if (auto outcome = m_session->append_batch(batch); !outcome.status.ok()) {
            return outcome.status;
        }
    }
    if (!m_options.builtin_definitions.empty()) {
        auto threads = m_session->count(Table::Threads);
        if (!threads.ok()) {
            return threads.status();
        }
        if (*threads == 0) {
            if (m_options.linter == nullptr) {
                return {StoreErrc::InvalidValue, "the built-in definitions were not loaded: no script checker"};
            }
            const ImportReport report = import_definitions_file(*m_session, DefinitionSet::BuiltIn,
                                                                m_options.builtin_definitions, *m_options.linter);
            if (!report.ok()) {
                // Not marked as seeded: the next start tries again.
                return {StoreErrc::InvalidValue, "the built-in definitions were not loaded: " + report.summary()};
            }
        }
    }
    auto marked = m_session->execute("PRAGMA main.user_version = " + std::to_string(kSchemaVersion));
    return marked.ok() ? StoreStatus{} : marked.status();
}

bool TThreadsDatabaseDM::OpenDatabase(const std::filesystem::path& directory, const settings::Secret& password,
                                      const StepSink& sink)
{
    m_open_failures.clear();
    auto fail = [&](std::string_view step, StoreStatus status) {
        m_open_failures.push_back({std::string(step), std::move(status)});
    };
    int position = 0;

    constexpr std::string_view kSettingsText = "Reading Database Settings, Please be patient...";
    sink.report(++position, kOpenSteps, kSettingsText);
    if (directory != m_paths.data_folder) {
        m_paths.data_folder = directory;
        m_paths.set_folder = directory;
    }
    if (auto status = connect(); !status.ok()) {
        fail(kSettingsText, status);
    }

    sink.report(++position, kOpenSteps, "Assigning Database Password, Please be patient...");
    m_password = password;

    std::size_t opened = 0;
    for (const auto& step : open_plan()) {
        if (opened++ == kOpenMemoryTablesAfter) {
            sink.report(position, kOpenSteps, kOpenMemoryTablesText);
        }
        sink.report(++position, kOpenSteps, step.text);
        if (auto status = open_table(step.table); !status.ok()) {
            fail(step.text, status);
        }
    }
    // Not steps of their own: the detections table and the working set's two tables.
    for (const Table table : {Table::DetectedInfections, Table::ThreadsSignUpdate, Table::ThreadsActionsSignUpdate}) {
        if (auto status = open_table(table); !status.ok()) {
            fail(table_name(table), status);
        }
    }
    if (m_session && m_open_failures.empty()) {
        if (auto status = seed_new_store(); !status.ok()) {
            fail("Loading built-in definitions", status);
        }
    }

    sink.report(position, kOpenSteps, "Reading Available Signatures, Please be patient...");
    m_available_signatures = GetAvailableSignatureCount();
    (void)GetTotalDefinitions();

    sink.report(0, kOpenSteps, "Opening Application Databases Completed...");
    return m_open_failures.empty();
}

void TThreadsDatabaseDM::open_silently(std::vector<StepFailure>& failures)
{
    if (auto status = connect(); !status.ok()) {
        failures.push_back({"Connecting to tables", status});
        return;
    }
    for (const auto& table : all_tables()) {
        if (auto status = open_table(table.id); !status.ok()) {
            failures.push_back({std::string(table.name), status});
        }
    }
    m_available_signatures = GetAvailableSignatureCount();
    (void)GetTotalDefinitions();
}

StoreStatus TThreadsDatabaseDM::EmptyTable(Table table)
{
    if (!m_session) {
        return {StoreErrc::NotOpen, "the store is not open"};
    }
    const TableDef& def = table_def(table);
    if (m_listener) {
        m_listener(table, TableEvent::Suspend);
    }
    const std::string schema(schema_name(def.file));
    StoreStatus status = m_session->write_transaction(
        [&]() -> StoreStatus {
            if (auto deleted = m_session->execute("DELETE FROM " + qualified_name(def)); !deleted.ok()) {
                return deleted.status();
            }
            if (def.has_auto_increment()) {
                // The numbers start again at 1, as for an emptied table they always did.
                auto reset =
                    m_session->execute("DELETE FROM " + quote_identifier(schema) + ".sqlite_sequence WHERE name = ?",
                                       std::vector<Cell>{Cell(def.name)});
                if (!reset.ok()) {
                    return reset.status();
                }
            }
            return {};
        },
        m_options.empty_retry_budget);
    if (m_listener) {
        m_listener(table, TableEvent::Resume);
    }
    if (status.code() == StoreErrc::Locked) {
        return {StoreErrc::Locked,
                std::string(def.name) + " is locked by another program or session: " + status.message()};
    }
    return status;
}

StoreStatus TThreadsDatabaseDM::EmptyCustomThreats()
{
    if (!m_session) {
        return {StoreErrc::NotOpen, "the store is not open"};
    }
    for (const Table table : {Table::CThreads, Table::CThreadsActions}) {
        if (m_listener) {
            m_listener(table, TableEvent::Suspend);
        }
    }
    StoreStatus status = m_session->write_transaction(
        [&]() -> StoreStatus {
            for (const Table table : {Table::CThreads, Table::CThreadsActions}) {
                if (auto deleted = m_session->execute("DELETE FROM " + qualified_name(table_def(table)));
                    !deleted.ok()) {
                    return deleted.status();
                }
            }
            return {};
        },
        m_options.empty_retry_budget);
    for (const Table table : {Table::CThreads, Table::CThreadsActions}) {
        if (m_listener) {
            m_listener(table, TableEvent::Resume);
        }
    }
    return status;
}

bool TThreadsDatabaseDM::EmptyAllTables(std::chrono::milliseconds delay, const StepSink& sink,
                                        std::vector<StepFailure>* failures)
{
    bool ok = true;
    int position = 0;
    for (const auto& step : empty_plan()) {
        const std::string text = "Empty table (" + std::string(step.label) + ")";
        sink.report(position, kEmptySteps, text);
        sink.wait(delay);
        if (auto status = EmptyTable(step.table); !status.ok()) {
            ok = false;
            if (failures != nullptr) {
                failures->push_back({text, status});
            }
        }
        sink.report(++position, kEmptySteps, text);
    }
    sink.report(kEmptySteps, kEmptySteps, "");
    return ok;
}

std::int64_t TThreadsDatabaseDM::GetAvailableSignatureCount()
{
    if (!m_session) {
        return 0;
    }
    auto rows = m_session->count(Table::Threads);
    return rows.ok() ? *rows : 0;
}

std::int64_t TThreadsDatabaseDM::GetAvailableCustomSignatureCount()
{
    if (!m_session) {
        return 0;
    }
    auto rows = m_session->count(Table::CThreads);
    return rows.ok() ? *rows : 0;
}

std::optional<std::int64_t> TThreadsDatabaseDM::GetTotalDefinitions()
{
    if (!m_session) {
        return std::nullopt;
    }
    auto result = m_session->query_all(total_lines_sql());
    if (!result.ok() || result->rows.empty()) {
        return std::nullopt;
    }
    const auto total = result->rows[0][0].to_integer();
    if (!total) {
        return std::nullopt;
    }
    m_total_definitions = *total;
    return total;
}

int TThreadsDatabaseDM::GetRandomRiskLevel()
{
    std::lock_guard lock(m_random_mutex);
    return store::GetRandomRiskLevel(m_random);
}

StoreResult<std::unique_ptr<Session>> TThreadsDatabaseDM::GetNewSession()
{
    std::string name;
    {
        std::lock_guard lock(m_session_mutex);
        name = std::string(kWorkerSessionPrefix) + std::to_string(++m_session_counter);
    }
    // Workers read the working set unless they point their own session at a chosen set.
    StorePaths paths;
    paths.data_folder = m_paths.data_folder;
    paths.set_folder = m_paths.data_folder;
    return Session::open(std::move(name), paths, m_options);
}

StoreStatus TThreadsDatabaseDM::point_set_tables(const std::filesystem::path& folder)
{
    if (!m_session) {
        return {StoreErrc::NotOpen, "the store is not open"};
    }
    if (auto status = m_session->attach_set(folder, true); !status.ok()) {
        return status;
    }
    m_paths.set_folder = folder;
    return {};
}

} // namespace tarvolo::store
