#pragma once
// The grids of the look-back windows: "Application History" (History), "Failed Tasks"
// (FailedComputers), "Restore From Quarantine" (Quarantined) and "Excluded Malware Signatures"
// (Exclude). "Failed Scanning Tasks" (Failures) is the result grid FailedTasks. The windows and
// their exports read through these layouts.

#include "review/grid_layout.h"

namespace tarvolo::review {

const GridLayout& history_layout();
const GridLayout& failed_computers_layout();
const GridLayout& quarantine_layout();
const GridLayout& exclusions_layout();

} // namespace tarvolo::review
