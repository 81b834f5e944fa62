#pragma once
// Emptying result tables before a job. Each table goes through the store's one way of clearing
// (grids suspended, emptied, resumed); a table that fails makes the whole answer false, but the
// tables after it are still tried.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "settings/options.h"
#include "store/threads_database.h"

namespace tarvolo::dispatch {

struct EmptyResult
{
    bool ok = true;
    std::vector<store::StepFailure> failures;
};

// EmptyCustomScanningTable: the three custom scanning result tables, only when "Clear all custom
// scanning results before new scanning occurs" is on; off, earlier results stay and new rows
// follow them.
EmptyResult empty_custom_scanning_tables(store::TThreadsDatabaseDM& dm, const settings::Options& options);
// The tables every scan job start clears before it asks anything: FailedComputers,
// DetectedInfections, ScanStatistics, then the custom scanning results as above.
EmptyResult empty_scan_start_tables(store::TThreadsDatabaseDM& dm, const settings::Options& options);
// TryEmptyTableBeforeScan: FoundMalware; Status when "Always clear Built-in Signatures grid" is
// on; StatusCustom when custom definitions are scanned along; then the inventory tables.
EmptyResult try_empty_table_before_scan(store::TThreadsDatabaseDM& dm, const settings::Options& options);
// TryEmptyStatusTables: Status and StatusCustom under the same two options.
EmptyResult try_empty_status_tables(store::TThreadsDatabaseDM& dm, const settings::Options& options);
// TryEmptyFoundMalwareTable.
EmptyResult try_empty_found_malware_table(store::TThreadsDatabaseDM& dm);
// The end of a removal job that could not remove every threat: only the FoundMalware rows of the
// removed threats (their IDs) go, the others stay detected.
EmptyResult delete_found_malware_rows(store::TThreadsDatabaseDM& dm, std::span<const std::int64_t> ids);

} // namespace tarvolo::dispatch
