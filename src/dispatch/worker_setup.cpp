#include "dispatch/worker_setup.h"

#include <algorithm>

#include "dispatch/job_texts.h"
#include "engine/computer_locks.h"
#include "engine/removal.h"
#include "engine/restore.h"
#include "platform/platform.h"
#include "settings/secret_box.h"

namespace tarvolo::dispatch {

namespace {

constexpr int kMaxScanLowest = 1;
constexpr int kMaxScanHighest = 100;

} // namespace

std::shared_ptr<const engine::ShieldRules> read_shield_rules(store::Session* session)
{
    auto rules = std::make_shared<engine::ShieldRules>();
    if (session != nullptr) {
        session->read_table(store::Table::ShieldProductsSearchCriteria,
                            [&](std::span<const std::string>, std::span<const store::Cell> cells) {
                                if (cells.size() >= 2) {
                                    rules->names.push_back(cells[0].to_text());
                                    rules->masks.push_back(cells[1].to_text());
                                }
                                return true;
                            });
    }
    return rules;
}

JobSetup make_job_setup(engine::JobKind kind, const settings::Options& options, const settings::SecretBox& box,
                        store::TThreadsDatabaseDM& store, const std::filesystem::path& program_folder,
                        engine::JobShared& shared)
{
    JobSetup job;
    job.kind = kind;
    job.scan_only = engine::is_scan_job(kind);
    job.signature_update = kind == engine::JobKind::ThreadsSignatureUpdate;
    job.options = std::make_shared<const settings::Options>(options);
    job.shield_rules = read_shield_rules(store.session());
    job.secret_box = std::make_shared<const settings::SecretBox>(box);
    // Workers of one job that act on the same computer take turns on its restart entries.
    job.computer_locks = std::make_shared<engine::ComputerLocks>();
    job.start_pause = settings::start_pause_bounds(std::clamp(options.MaxScan, kMaxScanLowest, kMaxScanHighest));
    job.local_computer = platform::has_current() ? platform::current().local().computer_name() : std::string();
    job.program_folder = program_folder;
    job.store = &store;
    job.shared = &shared;
    return job;
}

engine::WorkerParams make_worker_params(const JobSetup& job, const WorkTarget& target, std::uint64_t worker_id,
                                        int line_index)
{
    const settings::Options& options = *job.options;
    engine::WorkerParams params;
    params.worker_id = worker_id;
    params.kind = job.kind;
    params.domain = target.domain;
    params.machine = target.machine;
    params.item_text = target.item_text;
    params.item_type = target.item_type;
    params.action_text = job.kind == engine::JobKind::RemoveDetectedMalware ? "Remove" : "";
    params.start_text = std::string(start_text(job.kind));
    params.custom_along = engine::is_scan_job(job.kind) && job.kind != engine::JobKind::ThreadsSignatureUpdate &&
                          options.ScanCQAlongDefaultScan;
    params.scan_type_text = std::string(scan_type_text(job.kind));
    params.removal_mode = job.removal_mode;
    params.scan_only = job.scan_only;
    params.signature_update = job.signature_update;
    params.selected_names = job.selected_names;
    params.selected_updates = job.selected_updates;
    params.ping_first = options.AlwaysPing;
    params.check_remote_connection = options.EstablishRemoteConnection;
    params.ping_timeout_s = options.PingResponse;
    params.line_index = line_index;
    params.report_lines_by_message = options.SkipSynchronizeWhenWritingResults;
    params.start_pause_min_ms = job.start_pause.lower_ms;
    params.start_pause_max_ms = job.start_pause.upper_ms;
    params.read_through = job.read_through;
    params.local_computer_name = job.local_computer;
    params.program_folder = job.program_folder;
    params.quarantine_root = job.program_folder / "Quarantine" / "Signature Threats";
    params.options = job.options;
    params.shield_rules = job.shield_rules;
    params.open_session = [dm = job.store]() -> std::unique_ptr<store::Session> {
        if (dm == nullptr) {
            return nullptr;
        }
        auto session = dm->GetNewSession();
        if (!session.ok()) {
            return nullptr;
        }
        return std::move(session.value());
    };
    params.shared = job.shared;
    params.secret_box = job.secret_box;
    params.preview = job.preview;
    params.removal_script = engine::make_removal_script_hook(
        job.computer_locks, job.preview ? engine::RemovalMode::Preview : engine::RemovalMode::Act);
    params.restore = engine::make_restore_hook();
    return params;
}

} // namespace tarvolo::dispatch
