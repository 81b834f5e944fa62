#pragma once
// The restore job's work on one computer: what a removal saved to quarantine for one threat is
// put back — the saved files onto the share of the computer's system drive, the saved
// registration files into the computer's registry (HKEY_CURRENT_USER items into the hive of the
// user logged on now) — and the rows that tell so. Restore reads the quarantine folder through
// restore_reader.h, so nothing in it can make restore write outside that computer's system-drive
// share or outside the registry items it was saved from.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job.h"
#include "engine/reports.h"

namespace tarvolo::engine {

struct RestoreTarget
{
    std::string_view machine;
    std::string_view domain;
    std::string_view threat_name;
    std::string_view user_sid; // the interactive user's SID text; empty: HKCU items stay saved
    std::filesystem::path quarantine_root;
    bool log_history = false;
    std::stop_token stop;
};

struct RestoreSummary
{
    bool found = false; // the threat folder exists
    std::size_t files_restored = 0;
    std::size_t registry_files_applied = 0;
    // Copy and import errors and refused items; none of them stops the restore, each is reported.
    std::vector<std::string> errors;
};

using RowReport = std::function<void(Msg, ReportBody)>;

// The worker's restore step: "Malware does not exists in Quarantine" when the threat folder is
// missing; otherwise files, then registry, then "Malware Restored from Quarantine", the history
// row "Restored from Quarantine" (when history is logged) and one restored item counted (1036).
// When any item could not be put back, each is named in a row "Item Not Restored from
// Quarantine" and the last row says "Malware Not Fully Restored from Quarantine" instead: no
// history row, nothing counted.
RestoreSummary restore_from_quarantine(const RestoreTarget& target, const RowReport& report);

// What the dispatcher puts into WorkerParams::restore.
RestoreHook make_restore_hook();

} // namespace tarvolo::engine
