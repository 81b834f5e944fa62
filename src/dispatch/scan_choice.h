#pragma once
// The scan choices a scan wizard answers with: their names, the job each one starts, the "Scan
// Now" menu rebuilt from live counts (captions and which items are enabled), and the built-in
// threats the selection window offers for a scan of selected signatures.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/dispatcher.h"
#include "engine/job.h"
#include "store/session.h"

namespace tarvolo::dispatch {

enum class ScanChoice
{
    AvailableSignatures,
    SelectedSignatures,
    SpecificSignatureUpdate,
    AvailableCustomSignatures,
    CustomScanningEntries,
};

inline constexpr std::array<ScanChoice, 5> kScanChoices = {
    ScanChoice::AvailableSignatures, ScanChoice::SelectedSignatures, ScanChoice::SpecificSignatureUpdate,
    ScanChoice::AvailableCustomSignatures, ScanChoice::CustomScanningEntries};

// "AvailableSignatures", "SelectedSignatures", ...
std::string_view scan_choice_text(ScanChoice choice);
std::optional<ScanChoice> scan_choice_from_text(std::string_view text);
engine::JobKind job_kind_of(ScanChoice choice);
// The request the main window hands the dispatcher. A scan of selected signatures needs the
// names; a scan of a signature-update set needs the chosen sets.
ScanRequest scan_request_for(ScanChoice choice, std::vector<std::string> selected_names = {},
                             std::vector<engine::UpdateSet> selected_updates = {});

struct ScanMenuCounts
{
    std::int64_t threats = 0;        // Threads rows
    std::int64_t updates = 0;        // SignatureUpdates rows
    std::int64_t custom_threats = 0; // CThreads rows
    std::int64_t custom_entries = 0; // custom scanning rules of the three tables
};
// A table that cannot be counted counts as empty (its item is then disabled, never wrongly offered).
ScanMenuCounts read_scan_menu_counts(store::Session& session);

struct ScanMenuItem
{
    ScanChoice choice = ScanChoice::AvailableSignatures;
    std::string caption;
    bool enabled = true;
};
// The five items in menu order. `numbered` puts "1. " ... "5. " before the captions.
std::vector<ScanMenuItem> scan_menu_items(const ScanMenuCounts& counts, bool numbered = true);

// The status text of a queue window's "Scan Now" state.
std::string_view queue_scan_state_text(bool queue_has_rows);

struct ThreatListRow
{
    std::string name;
    std::string type;
};
// The built-in threats (name and type) in name order.
store::StoreResult<std::vector<ThreatListRow>> read_threat_list(store::Session& session);

} // namespace tarvolo::dispatch
