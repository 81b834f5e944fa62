#include "dispatch/worker_params.h"

#include "dispatch/job_texts.h"
#include "engine/removal.h"
#include "engine/restore.h"

namespace tarvolo::dispatch {

engine::WorkerParams make_worker_params(const WorkerSetup& setup, const WorkerItem& item, std::uint64_t worker_id,
                                        int line_index)
{
    using engine::JobKind;
    const settings::Options& options = *setup.options;
    engine::WorkerParams params;
    params.worker_id = worker_id;
    params.kind = setup.kind;
    params.domain = item.domain;
    params.machine = item.machine;
    params.item_text = item.item_text;
    params.item_type = item.item_type;
    params.action_text = setup.kind == JobKind::RemoveDetectedMalware ? "Remove" : "";
    params.start_text = std::string(start_text(setup.kind));
    params.custom_along = engine::is_scan_job(setup.kind) && setup.kind != JobKind::ThreadsSignatureUpdate &&
                          options.ScanCQAlongDefaultScan;
    params.scan_type_text = std::string(scan_type_text(setup.kind));
    params.removal_mode = setup.removal_mode;
    params.scan_only = setup.scan_only;
    params.signature_update = setup.signature_update;
    params.selected_names = setup.selected_names;
    params.selected_updates = setup.selected_updates;
    params.ping_first = options.AlwaysPing;
    params.check_remote_connection = options.EstablishRemoteConnection;
    params.ping_timeout_s = options.PingResponse;
    params.line_index = line_index;
    params.report_lines_by_message = options.SkipSynchronizeWhenWritingResults;
    params.start_pause_min_ms = setup.start_pause.lower_ms;
    params.start_pause_max_ms = setup.start_pause.upper_ms;
    params.local_computer_name = setup.local_computer;
    params.program_folder = setup.program_folder;
    params.quarantine_root = setup.program_folder / "Quarantine" / "Signature Threats";
    params.options = setup.options;
    params.shield_rules = setup.shield_rules;
    params.open_session = [dm = setup.store]() -> std::unique_ptr<store::Session> {
        if (dm == nullptr) {
            return nullptr;
        }
        auto session = dm->GetNewSession();
        if (!session.ok()) {
            return nullptr;
        }
        return std::move(session.value());
    };
    params.shared = setup.shared;
    params.secret_box = setup.secret_box;
    params.preview = setup.preview;
    params.removal_script = engine::make_removal_script_hook(setup.locks, setup.preview ? engine::RemovalMode::Preview
                                                                                        : engine::RemovalMode::Act);
    params.restore = engine::make_restore_hook();
    return params;
}

} // namespace tarvolo::dispatch
