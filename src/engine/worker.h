#pragma once
// The body of TNetworkCleanThread: one computer taken through the stages of its job, from the
// reachability checks to the final summary, every result handed to the ReportSink. Each stage runs
// only while the task is ok; a failing stage reports the failure rows and the walk goes straight
// to the summary. A stop request ends the work at the next stage boundary or port call. Nothing
// throws out of execute().

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/detection.h"
#include "engine/job.h"
#include "engine/path_variables.h"
#include "engine/remote_registry.h"
#include "engine/reports.h"
#include "engine/stage_context.h"
#include "settings/options.h"
#include "settings/secret.h"
#include "store/definitions.h"
#include "store/exclusions.h"
#include "store/session.h"

namespace tarvolo::engine {

// What the thread object reads of its worker from the front end's thread.
struct WorkerShared
{
    std::atomic<bool>& share_connected;
    std::atomic<int>& last_percent;
};

class Worker final
{
public:
    Worker(const WorkerParams& params, ReportSink& sink, std::stop_token stop, WorkerShared shared);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Stages 1 to 22. Returns early, without the summary, when the worker is stopped.
    void execute();

private:
    // One definition as every walk sees it.
    struct Item
    {
        std::string_view type;
        std::string_view name;
        std::string_view risk;
        std::string_view exists_list;
    };
    enum class Walk
    {
        BuiltIn,
        Selected,
        Custom,
        SignatureUpdate,
    };

    bool stopped() const { return m_stop.stop_requested(); }
    const settings::Options& options() const { return *m_options; }
    bool custom_status() const { return m_params.kind == JobKind::AllThreadsCustomQuery; }

    // Reports.
    int report(Msg msg, ReportBody body);
    void post(Msg msg, std::uint32_t value);
    void show(int percent, const std::string& text, int icon = 0);
    void status(const std::string& description, std::string_view type, std::string_view name,
                const std::string& scan_status, bool custom);
    void history(std::string_view name, std::string_view type, const std::string& action);
    // The stage-failure procedure; `status_text` and `failed_text` differ only for the domain check.
    void fail(const std::string& text, const std::string& type = {}, std::optional<std::string> status_text = {},
              std::optional<std::string> failed_text = {});
    // The computer's Failures and FailedComputers rows with the reason, and the failed count.
    void report_failed_computer(const std::string& failure_text, const std::string& reason);

    // Runs a stage; an exception fails it with `failure` when the stage has a failure text.
    void guarded(const std::function<void()>& stage, const std::optional<std::string>& failure = std::nullopt);

    // Stages.
    void start_pause();
    void initialize();
    void ping();
    void alternate_credentials();
    void remote_connection();
    void hklm_connection();
    void admin_share();
    void domain_membership();
    void fetch_variables();
    void interactive_logon();
    void current_user();
    void bitness();
    void system_drive();
    void connect_registry();
    void make_context();
    void inventory_before_registry();
    void inventory_after_registry();
    void walks();
    void custom_queries();
    void summary();

    // Walks.
    void walk_builtin();
    void walk_selected();
    void walk_custom();
    void walk_signature_updates();
    void walk_removal();
    void removal_failed(const std::string& name, const std::string& type, bool custom, const std::string& why);
    void preview_removal(const std::string& name, const std::string& type, bool custom, const LineOutcome& found,
                         const std::string& action_list);
    bool definition(const Item& item, Walk walk);
    void after_walk(bool custom);
    LineOutcome detect(std::string_view exists_list);
    std::string risk_level(std::string_view stored);

    const WorkerParams& m_params;
    ReportSink& m_sink;
    std::stop_token m_stop;
    WorkerShared m_shared;
    std::shared_ptr<const settings::Options> m_options;

    bool m_ok = true;
    std::string m_last_error = "No Error";
    // Set when the system drive's share cannot be reached: no file or folder line was tested, so
    // nothing may be called clean.
    std::string m_file_checks_error;
    std::chrono::steady_clock::time_point m_started;
    LiveLine m_live;

    std::string m_alt_domain;
    std::string m_alt_user;
    settings::Secret m_alt_password;
    std::string m_user_sid;
    bool m_remote_64bit = false;
    bool m_local_64bit = false;
    PathVariables m_variables;

    std::unique_ptr<store::Session> m_session;
    std::optional<store::ExclusionSet> m_exclusions;
    std::optional<store::TypeFilter> m_types;
    std::unique_ptr<RemoteRegistry> m_registry;
    DetectedItems m_reported;
    std::optional<StageContext> m_context;
    std::mt19937 m_random;

    bool m_built_in_walked = false;
    bool m_builtin_detected = false;
    bool m_custom_detected = false;
    bool m_any_walked = false;
    std::string m_last_type;
    std::string m_last_name;
    bool m_last_detected = false;
    std::vector<std::string> m_detected_names;
    std::int64_t m_infections = 0;
};

} // namespace tarvolo::engine
