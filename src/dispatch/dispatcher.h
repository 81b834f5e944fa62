#pragma once
// The dispatcher: starts a job over its work list (the machine queue, the detected threats for a
// removal, or the chosen quarantined rows for a restore), keeps at most MaxScan workers running,
// completes them in the order their completion reports arrive, ends the job, and aborts it.
// A job holds the store's job lock (DATA/Job.lock) from its start to its end: a second process
// (or a second dispatcher) on the same program folder cannot start one meanwhile.
// Workers report through the dispatcher's ReportSink; reports wait in a thread-safe queue until
// the front end drains it on its own thread with process_pending() (the GUI from its event loop,
// the command line from its main loop). Rows of a drain are written in one transaction, and a
// worker that sent a block report waits until the transaction holding its row committed.
//
// Everything but the ReportSink calls, wake() and wait_for_reports() belongs to the thread that
// created the dispatcher.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dispatch/front_end.h"
#include "dispatch/job_state.h"
#include "dispatch/machine_queue.h"
#include "dispatch/quarantined_rows.h"
#include "dispatch/report_queue.h"
#include "dispatch/table_emptying.h"
#include "dispatch/worker.h"
#include "dispatch/worker_setup.h"
#include "engine/job.h"
#include "engine/reports.h"
#include "platform/file_lock.h"
#include "settings/derived.h"
#include "settings/settings.h"
#include "store/row_batch.h"
#include "store/threads_database.h"

namespace tarvolo::dispatch {

struct DispatcherContext
{
    store::TThreadsDatabaseDM& store;
    settings::Settings& settings;
    FrontEnd& front_end;
    // Where DATA and "Quarantine\Signature Threats" live.
    std::filesystem::path program_folder;
    // Replaces the start pause that MaxScan gives (tests and benchmarks use no pause).
    std::optional<settings::StartPauseRange> start_pause;
    // Scans ask the computers every question again instead of answering repeats from what they
    // read (benchmarks compare the two).
    bool read_through = false;
};

// A scan job as a scan wizard would start it; the selections replace the selection windows.
struct ScanRequest
{
    engine::JobKind kind = engine::JobKind::AllThreads;
    std::vector<std::string> selected_names{};         // SINGLE_THREAD
    std::vector<engine::UpdateSet> selected_updates{}; // THREADS_SIGNATURE_UPDATE
};

enum class StartResult
{
    Started,
    EndedAtOnce,     // the work list was empty: the end-of-job steps ran at once
    AlreadyRunning,  // a job runs; nothing changed
    NothingSelected, // no definitions / no updates chosen; nothing changed
    NoUpdates,       // no downloaded signature updates; nothing changed
    TablesLocked,    // the tables-locked question was answered No
    JobLocked,       // another process (or dispatcher) runs a job on the same store; nothing changed
    NotAScanJob,     // start_scan with a removal or restore kind
    StoreClosed,
};
const char* to_string(StartResult result);

class Dispatcher final : private engine::ReportSink
{
public:
    // With NetworkCleanThread workers.
    explicit Dispatcher(DispatcherContext context);
    Dispatcher(DispatcherContext context, WorkerFactory make_worker);
    // Stops every running worker and waits for it; waiting senders are released.
    ~Dispatcher() override;
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // The five scan jobs.
    StartResult start_scan(const ScanRequest& request);
    // "REMOVEDETECTEDMALWARE_THREAT": one worker per FoundMalware row.
    StartResult start_removal();
    // "RESTORE_MALWARE_FROM_QUARANTINE": one worker per chosen Quarantined row, in the given
    // order. The machine queue is left as it is.
    StartResult start_restore(std::span<const QuarantineEntry> rows);

    // Abort all: no further worker starts, every running one is asked to stop. False (and the
    // "no active scanning threads" message) when none runs.
    bool abort_all();
    // Abort the workers of the selected live lines (every started worker of those machines); the
    // others run to their end, but no further worker starts.
    bool abort_selected(std::span<const int> line_indexes);

    // Handles every queued report; answers how many.
    std::size_t process_pending();
    // Drains until the job has ended and nothing is queued; false when `limit` passed first.
    bool run_until_idle(std::chrono::milliseconds limit = std::chrono::hours(24 * 365));
    // Any thread: waits until a report is queued (or wake() was called, or `timeout` passed).
    bool wait_for_reports(std::chrono::milliseconds timeout);
    void wake();

    bool job_running() const { return m_job.active; }
    const JobState& job() const { return m_job; }
    std::chrono::milliseconds total_scan_time() const;
    const std::vector<LiveLineState>& live_lines() const { return m_lines; }
    const std::string& panel(Panel panel) const { return m_panels[static_cast<std::size_t>(panel)]; }
    const std::string& main_status() const { return m_main_status; }
    std::int64_t rows_written(store::Table table) const;
    std::size_t running_workers() const { return m_running.size(); }
    // The most workers that ran at once since the dispatcher was made.
    std::size_t peak_running_workers() const { return m_peak_running; }
    int max_scan() const { return m_max_scan; }
    // Why the last start answered JobLocked (it names the process that holds the store).
    const std::string& refusal() const { return m_refusal; }
    settings::StartPauseRange start_pause() const { return m_start_pause; }

    engine::ReportSink& sink() { return *this; }

private:
    struct WorkItem
    {
        std::string domain;
        std::string machine;
        std::string item_text;
        std::string item_type;
        std::optional<std::int64_t> row_id{}; // a removal's FoundMalware row
    };

    // engine::ReportSink
    int send(engine::Report report) override;
    void post(engine::Report report) override;

    bool on_owner_thread() const { return std::this_thread::get_id() == m_owner; }
    void handle(engine::Report& report, std::uint64_t ticket);
    void flush();
    void complete(std::uint64_t worker_id);
    void dispatch_more();
    void end_of_job();
    void fill_counts(JobSummary& summary) const;
    EmptyResult end_removal_found_rows();
    void take_options();
    engine::WorkerParams make_params(const WorkItem& item, int line_index);
    void set_panel(Panel panel, std::string text);
    void set_main_status(std::string text);
    // Progress total, panels and detections button as every job start leaves them.
    void announce_start(std::string infections_or_restored, std::string scanned);
    void begin_job(engine::JobKind kind);
    bool ask_tables_locked(bool system_box, const std::string& caption);
    // The store's job lock for the job about to start; refused: the front end is told who holds it.
    std::optional<platform::FileLock> take_job_lock();
    StartResult run_first_workers(platform::FileLock lock);
    void stop_workers(std::vector<std::shared_ptr<Worker>> targets);
    std::int64_t count_rows(store::Table table);

    DispatcherContext m_context;
    WorkerFactory m_make_worker;
    std::thread::id m_owner;

    JobState m_job;
    // Held from a job's start to its end, so that no other process starts a job on the store.
    std::optional<platform::FileLock> m_job_lock;
    std::string m_refusal;
    std::unique_ptr<engine::JobShared> m_shared;
    // What the running job fixes for its workers (its options are updated by take_options()).
    JobSetup m_setup;
    std::vector<WorkItem> m_work;
    std::size_t m_cursor = 0;
    int m_max_scan = 5;
    settings::StartPauseRange m_start_pause;
    std::uint64_t m_next_worker_id = 0;

    // Started and not yet completed, in start order.
    std::vector<std::shared_ptr<Worker>> m_running;
    std::size_t m_peak_running = 0;
    // Started-worker names and ids, at the same index; cleared at a job start.
    std::vector<std::string> m_started_names;
    std::vector<std::uint64_t> m_started_ids;
    std::map<std::uint64_t, int> m_line_of_worker;

    std::vector<LiveLineState> m_lines;
    std::array<std::string, 5> m_panels;
    std::string m_main_status;

    store::RowBatch m_batch;
    std::vector<std::uint64_t> m_batch_tickets; // per batch entry
    std::vector<std::pair<std::uint64_t, int>> m_resolved;
    std::map<store::Table, std::int64_t> m_rows;
    bool m_draining = false;

    ReportQueue m_queue;
    // Abort threads; declared last so that they end before anything they post to goes away.
    std::vector<std::jthread> m_abort_threads;
};

} // namespace tarvolo::dispatch
