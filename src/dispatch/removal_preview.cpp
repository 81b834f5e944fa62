#include "dispatch/removal_preview.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "dispatch/network_clean_worker.h"
#include "dispatch/worker_setup.h"
#include "engine/computer_locks.h"
#include "platform/platform.h"
#include "settings/secret_box.h"

namespace tarvolo::dispatch {

namespace {

using engine::Msg;

// What the preview's workers report: the "Removal Preview" status rows and the reasons a
// computer failed become lines of their threat; every other report is dropped.
class CollectingSink final : public engine::ReportSink
{
public:
    explicit CollectingSink(std::vector<ThreatPreview>& threats) : m_threats(threats) {}

    void watch(std::uint64_t worker, std::size_t index)
    {
        const std::lock_guard lock(m_mutex);
        m_index[worker] = index;
    }

    int send(engine::Report report) override
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_index.find(report.worker);
        if (found == m_index.end()) {
            return 1;
        }
        ThreatPreview& threat = m_threats[found->second];
        if (const auto* status = std::get_if<store::StatusRow>(&report.body); status && is_preview(*status)) {
            threat.lines.push_back(status->ScanStatus);
        } else if (const auto* custom = std::get_if<store::StatusCustomRow>(&report.body); custom) {
            if (custom->Status == "Removal Preview") {
                threat.lines.push_back(custom->ScanStatus);
            }
        } else if (const auto* failed = std::get_if<store::FailuresRow>(&report.body); failed) {
            threat.lines.push_back(failed->FailureDescr);
        }
        return 1;
    }

    void post(engine::Report report) override
    {
        if (report.msg != Msg::ThreadComplete && report.msg != Msg::ThreadRestoreComplete) {
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_completed.push_back(report.worker);
        }
        m_changed.notify_all();
    }

    // Waits a moment for a worker to complete; answers its id.
    std::optional<std::uint64_t> next_completed()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return !m_completed.empty(); });
        if (m_completed.empty()) {
            return std::nullopt;
        }
        const std::uint64_t id = m_completed.front();
        m_completed.erase(m_completed.begin());
        return id;
    }

private:
    static bool is_preview(const store::StatusRow& row) { return row.Status == "Removal Preview"; }

    std::vector<ThreatPreview>& m_threats;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::uint64_t, std::size_t> m_index;
    std::vector<std::uint64_t> m_completed;
};

} // namespace

RemovalPreview preview_removal(const PreviewContext& context, std::stop_token stop)
{
    RemovalPreview preview;
    // A session of its own: the caller's thread may be any, and the store's main session belongs
    // to the front end's.
    auto opened = context.store.GetNewSession();
    if (!opened.ok() || !*opened) {
        preview.error = "the store is not open";
        return preview;
    }
    store::Session& session = **opened;
    const store::StoreStatus read = session.read_table(
        store::Table::FoundMalware, [&](std::span<const std::string> columns, std::span<const store::Cell> cells) {
            ThreatPreview threat;
            for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
                if (columns[i] == "DomainName") {
                    threat.domain = cells[i].to_text();
                } else if (columns[i] == "MachineName") {
                    threat.machine = cells[i].to_text();
                } else if (columns[i] == "ThreadName") {
                    threat.threat = cells[i].to_text();
                } else if (columns[i] == "TypeName") {
                    threat.type = cells[i].to_text();
                }
            }
            preview.threats.push_back(std::move(threat));
            return true;
        });
    if (!read.ok()) {
        preview.error = "the detected threats cannot be read: " + read.message();
        return preview;
    }

    const settings::Options options = context.settings.snapshot();
    // Built as the removal job's own (make_job_setup() reads the main session, which is not ours).
    JobSetup setup;
    setup.kind = engine::JobKind::RemoveDetectedMalware;
    setup.options = std::make_shared<const settings::Options>(options);
    setup.shield_rules = std::make_shared<const engine::ShieldRules>();
    setup.secret_box = std::make_shared<const settings::SecretBox>(context.settings.secret_box());
    setup.computer_locks = std::make_shared<engine::ComputerLocks>();
    setup.store = &context.store;
    setup.local_computer = platform::has_current() ? platform::current().local().computer_name() : std::string();
    setup.program_folder = context.program_folder;
    const int max_scan = std::clamp(options.MaxScan, 1, 100);
    setup.start_pause = context.start_pause ? *context.start_pause : settings::start_pause_bounds(max_scan);
    setup.scan_only = false;
    setup.preview = true;

    CollectingSink sink(preview.threats);
    const WorkerFactory make_worker = network_clean_worker_factory();
    std::map<std::uint64_t, std::unique_ptr<Worker>> running;
    std::size_t next = 0;
    std::size_t done = 0;
    std::uint64_t next_id = 0;
    bool stopping = false;
    while (done < preview.threats.size()) {
        while (!stopping && next < preview.threats.size() && running.size() < static_cast<std::size_t>(max_scan)) {
            const ThreatPreview& threat = preview.threats[next];
            const std::uint64_t id = ++next_id;
            sink.watch(id, next);
            auto worker =
                make_worker(make_worker_params(setup, {threat.domain, threat.machine, threat.threat, threat.type}, id,
                                               static_cast<int>(next)),
                            sink);
            ++next;
            worker->start();
            running.emplace(id, std::move(worker));
        }
        if (stop.stop_requested() && !stopping) {
            stopping = true;
            for (auto& [id, worker] : running) {
                worker->request_stop();
            }
        }
        if (stopping && running.empty()) {
            break;
        }
        const auto completed = sink.next_completed();
        if (!completed) {
            continue;
        }
        const auto found = running.find(*completed);
        if (found != running.end()) {
            found->second->finalize();
            found->second->join();
            running.erase(found);
        }
        ++done;
        if (context.progress) {
            context.progress(done, preview.threats.size());
        }
    }
    if (stopping) {
        preview.threats.resize(std::min(preview.threats.size(), next));
    }
    return preview;
}

} // namespace tarvolo::dispatch
