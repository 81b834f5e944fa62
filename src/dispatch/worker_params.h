#pragma once
// The construction parameters of one worker, from what every worker of its job shares: the
// dispatcher's jobs and the removal preview make their workers the same way.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/job.h"
#include "settings/derived.h"
#include "settings/options.h"
#include "store/threads_database.h"

namespace tarvolo::settings {
class SecretBox;
}
namespace tarvolo::engine {
class ComputerLocks;
}

namespace tarvolo::dispatch {

struct WorkerSetup
{
    engine::JobKind kind = engine::JobKind::AllThreads;
    std::shared_ptr<const settings::Options> options;
    std::shared_ptr<const engine::ShieldRules> shield_rules;
    std::shared_ptr<const settings::SecretBox> secret_box;
    std::shared_ptr<engine::ComputerLocks> locks;
    engine::JobShared* shared = nullptr;
    store::TThreadsDatabaseDM* store = nullptr;
    std::string local_computer;
    std::filesystem::path program_folder;
    settings::StartPauseRange start_pause;
    std::string removal_mode = "Afterwards";
    bool scan_only = true;
    bool signature_update = false;
    std::vector<std::string> selected_names;
    std::vector<engine::UpdateSet> selected_updates;
    bool preview = false; // a removal that changes nothing and says what it would do
};

// One work item: the computer, and for a removal or restore the threat.
struct WorkerItem
{
    std::string domain;
    std::string machine;
    std::string item_text;
    std::string item_type;
};

engine::WorkerParams make_worker_params(const WorkerSetup& setup, const WorkerItem& item, std::uint64_t worker_id,
                                        int line_index);

} // namespace tarvolo::dispatch
