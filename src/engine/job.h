#pragma once
// What a job hands its workers: the job kind, the job state that every worker of the job shares
// (kept atomic: many workers finish or fail at the same moment), and one worker's construction
// parameters.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/path_variables.h"
#include "settings/options.h"

namespace tarvolo::store {
class Session;
}
namespace tarvolo::settings {
class SecretBox;
}

namespace tarvolo::engine {

enum class JobKind
{
    AllThreads,             // "ALL_THREADS"
    SingleThread,           // "SINGLE_THREAD"
    AllThreadsCustomQuery,  // "ALL_THREADS_CUSTOM_QUERY"
    ThreadsSignatureUpdate, // "THREADS_SIGNATURE_UPDATE"
    CustomScanningEntries,  // "CUSTOM_SCANNING_ENTRIES"
    RemoveDetectedMalware,  // "REMOVEDETECTEDMALWARE_THREAT"
    RestoreFromQuarantine,  // "RESTORE_MALWARE_FROM_QUARANTINE"
};
std::string_view job_kind_text(JobKind kind);
std::optional<JobKind> job_kind_from_text(std::string_view text);
bool is_scan_job(JobKind kind); // the first five
// Whether a worker's elapsed time counts towards the job's total scan time: a span of a day or
// more is no time of day and adds nothing.
bool adds_to_total_scan_time(std::chrono::milliseconds elapsed);

// A downloaded signature-update set chosen for a scan.
struct UpdateSet
{
    std::string name;             // "signatures12"
    std::filesystem::path folder; // its own store folder
};

// The shield-product rules, loaded once per job (rule names and masks in table order).
struct ShieldRules
{
    std::vector<std::string> names;
    std::vector<std::string> masks;
};

struct StageContext;
// What the removal and restore code plugs into the worker. Without them the worker still walks its
// stages and reports every row that does not depend on removing or restoring.

// What one threat's removal script did on a computer (or, in a preview, would do).
struct RemovalRun
{
    bool removed = false;             // every line was done or had nothing to do
    std::vector<std::string> reports; // the action texts of what was done, in line order
    std::string failure;              // not removed: which line was refused or failed, and what was rolled back
    std::vector<std::string> preview; // a preview: each line with what it would do
};
// The removal script of one threat run against the computer.
using RemovalScriptHook =
    std::function<RemovalRun(StageContext& context, std::string_view action_list, std::string_view threat_name)>;
// The restore job's work on the computer (its rows go through the context).
using RestoreHook = std::function<void(StageContext& context)>;

// Job state written by all workers of a job.
struct JobShared
{
    std::atomic<bool> detected{false};
    std::atomic<bool> custom_detected{false};
    std::atomic<int> completion_count{0};
    std::atomic<int> failed_count{0};
    std::atomic<std::int64_t> total_scan_ms{0};

    // A removal job's threats that were not removed (computer, threat): they stay detected.
    void keep_detected(std::string machine, std::string threat);
    std::vector<std::pair<std::string, std::string>> kept_detected() const;

private:
    mutable std::mutex m_kept_mutex;
    std::vector<std::pair<std::string, std::string>> m_kept;
};

// Everything one worker is constructed with. Text parameters are copies; the options are a
// snapshot taken when the job started.
struct WorkerParams
{
    std::uint64_t worker_id = 0;
    JobKind kind = JobKind::AllThreads;
    std::string domain;
    std::string machine;
    std::string item_text;   // CustomData1 of the queue entry; the threat name in a removal job
    std::string item_type;   // the threat's type in a removal job
    std::string action_text; // "Remove" in a removal job
    std::string start_text;  // "Scanning Malware Engine Started", ...
    bool custom_along = false;
    std::string scan_type_text; // "Built-In Signatures", ...
    std::string removal_mode = "Afterwards";
    bool scan_only = true;
    bool signature_update = false;
    std::vector<std::string> selected_names; // "SINGLE_THREAD"
    std::vector<UpdateSet> selected_updates; // "THREADS_SIGNATURE_UPDATE"
    bool ping_first = false;
    bool check_remote_connection = true;
    int ping_timeout_s = 3;
    int line_index = 0;
    bool report_lines_by_message = true;
    std::uint32_t start_pause_min_ms = 1000;
    std::uint32_t start_pause_max_ms = 10000;
    std::string local_computer_name;
    std::filesystem::path program_folder;  // DATA and Quarantine live below it
    std::filesystem::path quarantine_root; // program folder + "Quarantine\Signature Threats"
    std::shared_ptr<const settings::Options> options;
    std::shared_ptr<const ShieldRules> shield_rules;
    // Opens the worker's own store session ("AccountSession" + counter); nullptr on failure.
    std::function<std::unique_ptr<store::Session>()> open_session;
    JobShared* shared = nullptr;
    RemovalScriptHook removal_script;
    // A removal job that changes nothing: each threat's lines are reported with what they would do.
    bool preview = false;
    RestoreHook restore;
    // Opens the sealed passwords of the alternate credentials; nullptr: the user's default key file.
    std::shared_ptr<const settings::SecretBox> secret_box;
    // Every question of a scan goes to the computer, none is answered from what the worker already
    // read (benchmarks compare the two).
    bool read_through = false;
};

} // namespace tarvolo::engine
