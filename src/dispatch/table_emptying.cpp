#include "dispatch/table_emptying.h"

#include <initializer_list>

namespace tarvolo::dispatch {

namespace {

using store::Table;

void empty_into(store::TThreadsDatabaseDM& dm, Table table, EmptyResult& result)
{
    const store::StoreStatus status = dm.EmptyTable(table);
    if (!status.ok()) {
        result.ok = false;
        result.failures.push_back({std::string(store::table_name(table)), status});
    }
}

void empty_all(store::TThreadsDatabaseDM& dm, std::initializer_list<Table> tables, EmptyResult& result)
{
    for (const Table table : tables) {
        empty_into(dm, table, result);
    }
}

} // namespace

EmptyResult empty_custom_scanning_tables(store::TThreadsDatabaseDM& dm, const settings::Options& options)
{
    EmptyResult result;
    if (options.ClearAllCustomScanning) {
        empty_all(dm,
                  {Table::CustomServiceScanningResults, Table::CustomRegistryScanningResults,
                   Table::CustomFileScanningResults},
                  result);
    }
    return result;
}

EmptyResult empty_scan_start_tables(store::TThreadsDatabaseDM& dm, const settings::Options& options)
{
    EmptyResult result;
    empty_all(dm, {Table::FailedComputers, Table::DetectedInfections, Table::ScanStatistics}, result);
    const EmptyResult custom = empty_custom_scanning_tables(dm, options);
    result.ok = result.ok && custom.ok;
    result.failures.insert(result.failures.end(), custom.failures.begin(), custom.failures.end());
    return result;
}

EmptyResult try_empty_table_before_scan(store::TThreadsDatabaseDM& dm, const settings::Options& options)
{
    EmptyResult result;
    empty_into(dm, Table::FoundMalware, result);
    if (options.ClearMainResultGrid) {
        empty_into(dm, Table::Status, result);
    }
    if (options.ScanCQAlongDefaultScan) {
        empty_into(dm, Table::StatusCustom, result);
    }
    // The custom scanning results were dealt with at the job's start, by their own setting.
    empty_all(dm, {Table::ShieldProducts, Table::RunningProcesses, Table::StartupPrograms}, result);
    return result;
}

EmptyResult try_empty_status_tables(store::TThreadsDatabaseDM& dm, const settings::Options& options)
{
    EmptyResult result;
    if (options.ClearMainResultGrid) {
        empty_into(dm, Table::Status, result);
    }
    if (options.ScanCQAlongDefaultScan) {
        empty_into(dm, Table::StatusCustom, result);
    }
    return result;
}

EmptyResult try_empty_found_malware_table(store::TThreadsDatabaseDM& dm)
{
    EmptyResult result;
    empty_into(dm, Table::FoundMalware, result);
    return result;
}

EmptyResult delete_found_malware_rows(store::TThreadsDatabaseDM& dm, std::span<const std::int64_t> ids)
{
    EmptyResult result;
    store::Session* session = dm.session();
    if (session == nullptr) {
        result.ok = false;
        return result;
    }
    const std::string sql =
        "DELETE FROM " + store::qualified_name(store::table_def(Table::FoundMalware)) + " WHERE \"ID\" = ?";
    const store::StoreStatus status = session->write_transaction([&]() -> store::StoreStatus {
        for (const std::int64_t id : ids) {
            const store::Cell param(id);
            if (auto deleted = session->execute(sql, std::span<const store::Cell>(&param, 1)); !deleted.ok()) {
                return deleted.status();
            }
        }
        return {};
    });
    if (!status.ok()) {
        result.ok = false;
        result.failures.push_back({std::string(store::table_name(Table::FoundMalware)), status});
    }
    return result;
}

} // namespace tarvolo::dispatch
