#include "dispatch/reapply.h"

#include "dispatch/machine_queue.h"
#include "platform/text.h"

namespace tarvolo::dispatch {

store::StoreResult<std::vector<FailedComputer>> read_failed_computers(store::Session& session)
{
    std::vector<FailedComputer> rows;
    const store::StoreStatus status = session.read_table(
        store::Table::FailedComputers, [&](std::span<const std::string>, std::span<const store::Cell> c) {
            if (c.size() < 7) {
                return false;
            }
            rows.push_back({c[0].to_integer().value_or(0), c[1].to_text(), c[2].to_text(), c[3].to_text(),
                            c[4].to_text(), c[5].to_text(), c[6].to_text()});
            return true;
        });
    if (!status.ok()) {
        return status;
    }
    return rows;
}

std::optional<ScanChoice> reapply_choice(std::string_view action, std::string_view scan_rule)
{
    if (!platform::iequals(scan_rule, "Afterwards")) {
        return std::nullopt;
    }
    const auto kind = engine::job_kind_from_text(action);
    if (!kind) {
        return std::nullopt;
    }
    switch (*kind) {
    case engine::JobKind::AllThreads:
        return ScanChoice::AvailableSignatures;
    case engine::JobKind::SingleThread:
        return ScanChoice::SelectedSignatures;
    case engine::JobKind::AllThreadsCustomQuery:
        return ScanChoice::AvailableCustomSignatures;
    case engine::JobKind::ThreadsSignatureUpdate:
        return ScanChoice::SpecificSignatureUpdate;
    case engine::JobKind::CustomScanningEntries:
    case engine::JobKind::RemoveDetectedMalware:
    case engine::JobKind::RestoreFromQuarantine:
        break;
    }
    return std::nullopt;
}

store::StoreResult<ReapplyPlan> move_failed_computers_to_queue(store::Session& session)
{
    ReapplyPlan plan;
    const store::StoreStatus status = session.write_transaction([&]() -> store::StoreStatus {
        // Read inside the transaction: the queue gets exactly the rows that are there now.
        auto failed = read_failed_computers(session);
        if (!failed.ok()) {
            return failed.status();
        }
        if (failed->empty()) {
            return {store::StoreErrc::NotFound, "there are no failed computers to re-apply"};
        }
        std::vector<QueueEntry> entries;
        entries.reserve(failed->size());
        for (const FailedComputer& row : *failed) {
            QueueEntry entry;
            entry.image_index = kReachable;
            entry.domain = row.domain;
            entry.machine = row.machine;
            entries.push_back(std::move(entry));
        }
        const std::string empty_queue =
            "DELETE FROM " + store::qualified_name(store::table_def(store::Table::MachineQueue));
        if (auto emptied = session.execute(empty_queue); !emptied.ok()) {
            return emptied.status();
        }
        const store::BatchOutcome appended = append_machine_queue(session, entries);
        if (!appended.status.ok()) {
            return appended.status;
        }
        if (!appended.rejected.empty()) {
            // A row the queue cannot hold would leave it short: the whole move is undone.
            return {store::StoreErrc::InvalidValue, "failed computer " +
                                                        std::to_string(appended.rejected[0].index + 1) +
                                                        " cannot be queued: " + appended.rejected[0].status.message()};
        }
        plan.queued = appended.written;
        plan.action = failed->front().action;
        plan.scan_rule = failed->front().scan_rule;
        plan.choice = reapply_choice(plan.action, plan.scan_rule);
        return {};
    });
    if (!status.ok()) {
        return status;
    }
    return plan;
}

} // namespace tarvolo::dispatch
