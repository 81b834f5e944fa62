#pragma once
// Worker reports: what a worker hands to the front end, numbered as the program's window messages
// (1026-1234). A block report carries the row it becomes; the sink's send() returns only after the
// row was written (the worker waits), post() does not wait. Reports of one worker are handled in the
// order it made them.

#include <cstdint>
#include <string>
#include <variant>

#include "store/result_rows.h"

namespace tarvolo::engine {

enum class Msg : std::uint32_t
{
    PercentComplete = 1026,        // posted; value = completion count
    ThreadComplete = 1029,         // posted by the worker's end (the dispatcher completes it)
    AddInfectedCount = 1031,       // sent
    ThreadRestoreComplete = 1035,  // posted
    AddRestoreMalwareCount = 1036, // sent
    History = 1042,
    FoundMalware = 1043,
    DetectedInfections = 1044,
    RunningProcesses = 1045,
    InstalledShieldApps = 1046,
    StartupPrograms = 1047,
    Quarantined = 1048,
    CustomServiceScanning = 1049,
    CustomRegistryScanning = 1050,
    CustomFileScanning = 1051,
    AddToListView = 1052, // live line
    SignatureUpdateReport = 1127,
    ScanningStatistics = 1153,
    Status = 1154,
    StatusCustom = 1164,
    AbortCurrentJobComplete = 1184,
    FailedPC = 1224,
    FailedComputersReApply = 1234,
    FailedPCCount = 1300, // the worker's failed-computer count, handled on the front end's thread
};

// The worker's line in the live-results list.
struct LiveLine
{
    std::string description;
    int icon = 0; // 0 normal, 1 error
    int percent = 0;
    int line_index = 0;
};

struct NoBody
{};

using ReportBody =
    std::variant<NoBody, LiveLine, store::StatusRow, store::StatusCustomRow, store::FailuresRow,
                 store::FailedComputersRow, store::HistoryRow, store::FoundMalwareRow, store::DetectedInfectionsRow,
                 store::RunningProcessesRow, store::ShieldProductsRow, store::StartupProgramsRow, store::QuarantinedRow,
                 store::CustomServiceScanningResultsRow, store::CustomRegistryScanningResultsRow,
                 store::CustomFileScanningResultsRow, store::ScanStatisticsRow>;

struct Report
{
    Msg msg = Msg::Status;
    std::uint64_t worker = 0; // the worker's id within its job
    std::uint32_t value = 0;  // wParam-like number (completion count, ...)
    ReportBody body;
};

// The one narrow interface from workers back to a front end.
class ReportSink
{
public:
    virtual ~ReportSink() = default;
    // Block report: returns after the handler ran; 1 when the row was written, 0 when it was lost.
    virtual int send(Report report) = 0;
    // Progress and completion: queued, no wait.
    virtual void post(Report report) = 0;
};

} // namespace tarvolo::engine
