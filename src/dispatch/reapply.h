#pragma once
// Re-Apply of the failed computers of the last job (table FailedComputers): the machine queue is
// replaced by one entry per failed row in one transaction (the old queue stays when that fails),
// and the first row's job kind and removal mode say which scan, if any, runs over it again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/scan_choice.h"
#include "engine/job.h"
#include "store/session.h"

namespace tarvolo::dispatch {

struct FailedComputer
{
    std::int64_t id = 0;
    std::string network_provider;
    std::string domain;
    std::string machine;
    std::string fail_reason;
    std::string action;    // the job kind's text
    std::string scan_rule; // the removal mode ("Afterwards")
};

// Every row in table order.
store::StoreResult<std::vector<FailedComputer>> read_failed_computers(store::Session& session);

struct ReapplyPlan
{
    std::size_t queued = 0;
    std::string action;    // of the first row
    std::string scan_rule; // of the first row
    // The scan to start over the new queue; nothing for the jobs that only fill it (custom
    // scanning entries, removal, restore, a removal mode other than "Afterwards").
    std::optional<ScanChoice> choice;
};

// The scan that re-runs a failed job, as the first failed row names it.
std::optional<ScanChoice> reapply_choice(std::string_view action, std::string_view scan_rule);

// Empties the machine queue and appends one entry per FailedComputers row (ImageIndex 0, domain
// and machine, every other field empty), all in one transaction: on failure the queue keeps what
// it held. An empty FailedComputers table changes nothing and answers NotFound.
store::StoreResult<ReapplyPlan> move_failed_computers_to_queue(store::Session& session);

} // namespace tarvolo::dispatch
