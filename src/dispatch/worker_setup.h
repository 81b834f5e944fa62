#pragma once
// One way to build a worker's parameters, for every front end: what a job fixes for all its
// workers (kind, flags, the options snapshot, the shield rules, the key of the secrets, the
// removal and restore hooks), and the computer one worker takes. The dispatcher builds its
// workers from it, and so do "tarvolo-cli scan-one" and the removal preview.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/job.h"
#include "settings/derived.h"
#include "settings/options.h"
#include "store/threads_database.h"

namespace tarvolo::engine {
class ComputerLocks;
}
namespace tarvolo::settings {
class SecretBox;
}

namespace tarvolo::dispatch {

struct JobSetup
{
    engine::JobKind kind = engine::JobKind::AllThreads;
    std::string removal_mode = "Afterwards";
    bool scan_only = true;
    bool signature_update = false;
    std::vector<std::string> selected_names;
    std::vector<engine::UpdateSet> selected_updates;
    std::shared_ptr<const settings::Options> options;
    std::shared_ptr<const engine::ShieldRules> shield_rules;
    std::shared_ptr<const settings::SecretBox> secret_box;
    std::shared_ptr<engine::ComputerLocks> computer_locks;
    settings::StartPauseRange start_pause;
    std::string local_computer;
    std::filesystem::path program_folder;
    store::TThreadsDatabaseDM* store = nullptr;
    engine::JobShared* shared = nullptr;
    bool preview = false; // a removal that changes nothing and says what it would do
    bool read_through = false;
};

// The computer (and, in a removal job, the threat) one worker takes.
struct WorkTarget
{
    std::string domain;
    std::string machine;
    std::string item_text;
    std::string item_type;
};

// A job of `kind` as a front end starts it: the options snapshot and the shield rules of the
// store, the key, the start pause by MaxScan (or `start_pause` when given), this computer's name.
JobSetup make_job_setup(engine::JobKind kind, const settings::Options& options, const settings::SecretBox& box,
                        store::TThreadsDatabaseDM& store, const std::filesystem::path& program_folder,
                        engine::JobShared& shared);

engine::WorkerParams make_worker_params(const JobSetup& job, const WorkTarget& target, std::uint64_t worker_id,
                                        int line_index);

// The rules of ShieldProductsSearchCriteria in table order; none when the table cannot be read.
std::shared_ptr<const engine::ShieldRules> read_shield_rules(store::Session* session);

} // namespace tarvolo::dispatch
