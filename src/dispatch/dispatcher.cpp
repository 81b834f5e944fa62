/*
 * Runs scan, removal and restore jobs for the front end. Each start method checks its
 * preconditions, takes the job lock, empties result tables, builds a work list and starts as many
 * workers as MaxScan allows. Workers report through send and post into a ReportQueue, and
 * process_pending drains that queue on the owner thread. handle either batches result rows, which
 * flush writes to the store before resolving each sender's ticket with 1 if written or 0 if lost,
 * or updates counters, panels and live lines. A thread-complete report joins its worker and starts
 * the next item. When no worker is left, end_of_job releases the lock and hands a JobSummary to
 * the front end.
 */
#include "dispatch/dispatcher.h"

#include <algorithm>
#include <exception>

#include "dispatch/job_lock.h"
#include "dispatch/job_texts.h"
#include "dispatch/row_reports.h"
#include "dispatch/status_texts.h"
#include "dispatch/table_emptying.h"
#include "platform/text.h"
#include "store/store_messages.h"

namespace tarvolo::dispatch {

namespace {

using engine::JobKind;
using engine::Msg;

// MaxScan is clamped to these bounds: a stored 0 runs one worker, and 250 runs 100.
constexpr int kMaxScanLowest = 1;
constexpr int kMaxScanHighest = 100;

// Gives "step: message; step: message", with no separator before the first entry.
std::string failures_text(const EmptyResult& result)
{
    std::string text;
    for (const auto& failure : result.failures) {
        text += (text.empty() ? "" : "; ") + failure.step + ": " + failure.status.message();
    }
    return text;
}

// The operating system's own warning box asks for these kinds; the program's dialog for the rest.
bool asks_in_system_box(JobKind kind)
{
    return kind == JobKind::AllThreads || kind == JobKind::SingleThread || kind == JobKind::CustomScanningEntries;
}

} // namespace

// Fixed texts for logging a start result; "?" is returned only for a value outside the enum.
const char* to_string(StartResult result)
{
    switch (result) {
    case StartResult::Started:
        return "started";
    case StartResult::EndedAtOnce:
        return "ended at once (empty work list)";
    case StartResult::AlreadyRunning:
        return "a job is already running";
    case StartResult::NothingSelected:
        return "nothing selected";
    case StartResult::NoUpdates:
        return "no downloaded signature updates";
    case StartResult::TablesLocked:
        return "tables locked";
    case StartResult::JobLocked:
        return "another job runs on this program folder";
    case StartResult::NotAScanJob:
        return "not a scan job";
    case StartResult::StoreClosed:
        return "the store is not open";
    }
    return "?";
}

// The constructing thread becomes the owner thread that send and post compare against. The queue's
// callback only tells the front end that reports wait; the drain happens in process_pending.
Dispatcher::Dispatcher(DispatcherContext context, WorkerFactory make_worker)
    : m_context(std::move(context)), m_make_worker(std::move(make_worker)), m_owner(std::this_thread::get_id()),
      m_queue([front_end = &m_context.front_end] { front_end->reports_pending(); })
{
    m_panels[static_cast<std::size_t>(Panel::Scanned)] = scanned_start_text(0);
    m_panels[static_cast<std::size_t>(Panel::Failed)] = failed_text(0);
    m_panels[static_cast<std::size_t>(Panel::Infections)] = infections_text(0);
    m_panels[static_cast<std::size_t>(Panel::TotalTime)] = total_time_text(std::chrono::milliseconds(0));
    // Reads MaxScan and the start pause now, so they are set before any job starts.
    take_options();
}

Dispatcher::~Dispatcher()
{
    m_queue.close();
    m_abort_threads.clear();
    // Every worker is asked to stop, last-started first, before any is joined, so they wind down
    // together instead of one after another.
    for (auto it = m_running.rbegin(); it != m_running.rend(); ++it) {
        (*it)->request_stop();
    }
    for (const auto& worker : m_running) {
        worker->join();
    }
}

// ---- worker side -------------------------------------------------------------------------------

int Dispatcher::send(engine::Report report)
{
    if (!on_owner_thread()) {
        // On a worker thread the call goes to the queue and returns the value resolved for its
        // ticket: 1 once the report is handled or its row is written, 0 if its row was lost.
        return m_queue.send(std::move(report));
    }
    // The front end's own thread (a worker's finalize at completion) cannot wait for itself.
    handle(report, 0);
    // While process_pending drains, it flushes once at its end, so a nested send only adds to the
    // batch.
    if (!m_draining) {
        flush();
    }
    return 1;
}

void Dispatcher::post(engine::Report report)
{
    // A live line from the front end's own thread (a worker's finalize writing "Scan Aborted")
    // takes effect at once, before its worker's line is shown as finished.
    if (report.msg == engine::Msg::AddToListView && on_owner_thread()) {
        handle(report, 0);
        return;
    }
    m_queue.post(std::move(report));
}

// ---- draining ----------------------------------------------------------------------------------

std::size_t Dispatcher::process_pending()
{
    std::vector<ReportQueue::Item> items = m_queue.take();
    // The flag stops sends made on the owner thread during handling, such as a worker's finalize,
    // from flushing halfway through the drained items.
    m_draining = true;
    for (auto& item : items) {
        handle(item.report, item.ticket);
    }
    flush();
    m_draining = false;
    return items.size();
}

// Returns true once no job is active and the queue is empty, or false at the deadline. Each wait
// lasts at most 100 ms, so a 250 ms limit waits about 100, 100 and 50 ms between drains.
bool Dispatcher::run_until_idle(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        process_pending();
        if (!m_job.active && m_queue.empty()) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        m_queue.wait(std::min<std::chrono::milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now), std::chrono::milliseconds(100)));
    }
}

bool Dispatcher::wait_for_reports(std::chrono::milliseconds timeout)
{
    return m_queue.wait(timeout);
}

void Dispatcher::wake()
{
    m_queue.wake();
}

void Dispatcher::handle(engine::Report& report, std::uint64_t ticket)
{
    // A report that add_report_row takes as a result row joins the batch, with its ticket at the
    // same index, and is resolved only in flush.
    if (const auto table = add_report_row(report, m_batch, std::chrono::system_clock::now())) {
        m_batch_tickets.push_back(ticket);
        return;
    }
    switch (report.msg) {
    case Msg::AddToListView:
        if (const auto* line = std::get_if<engine::LiveLine>(&report.body)) {
            // Indexes outside the live lines are ignored, and the percentage is clamped to 0 to
            // 100.
            if (line->line_index >= 0 && static_cast<std::size_t>(line->line_index) < m_lines.size()) {
                LiveLineState& state = m_lines[static_cast<std::size_t>(line->line_index)];
                state.description = line->description;
                state.icon = line->icon;
                state.percent = std::clamp(line->percent, 0, 100);
                m_context.front_end.live_line_changed(line->line_index, state);
            }
        }
        break;
    case Msg::AddInfectedCount:
        ++m_job.counters.infections;
        set_panel(Panel::Infections, infections_text(m_job.counters.infections));
        m_context.front_end.current_detections(true, current_detections_caption(m_job.counters.infections));
        break;
    case Msg::AddRestoreMalwareCount:
        ++m_job.counters.restored;
        set_panel(Panel::Infections, restored_text(m_job.counters.restored));
        break;
    case Msg::FailedPCCount:
        // The worker's new count travels in `value`; a report without one counts one more.
        m_job.counters.failed =
            report.value == 0 ? m_job.counters.failed + 1 : std::max<std::int64_t>(m_job.counters.failed, report.value);
        set_panel(Panel::Failed, failed_text(m_job.counters.failed));
        break;
    case Msg::PercentComplete:
        // The completion only grows, so reports that arrive out of order do not move the progress
        // bar back.
        m_job.counters.completion = std::max<std::int64_t>(m_job.counters.completion, report.value);
        m_context.front_end.progress(static_cast<int>(m_job.counters.completion),
                                     static_cast<int>(m_job.counters.progress_total));
        break;
    case Msg::ThreadComplete:
    case Msg::ThreadRestoreComplete:
        // Its rows reach the store before the job can move on (or end).
        flush();
        complete(report.worker);
        break;
    default:
        break;
    }
    // Non-row reports resolve with 1; the queue hears of it at the next flush.
    if (ticket != 0) {
        m_resolved.emplace_back(ticket, 1);
    }
}

// Writes the batch, when there is one, and then always resolves the tickets gathered so far,
// including those of non-row reports.
void Dispatcher::flush()
{
    if (!m_batch.empty()) {
        store::Session* session = m_context.store.session();
        store::BatchOutcome outcome;
        if (session != nullptr) {
            outcome = session->append_batch(m_batch);
        } else {
            outcome.status = store::StoreStatus(store::StoreErrc::NotOpen, "the store is not open");
        }
        // Each entry starts from the status of the whole batch, and refused indexes are then set
        // to false. For example, a batch of 5 with index 2 refused counts 4 rows. If the whole
        // batch fails, all 5 tickets resolve with 0.
        std::vector<bool> written(m_batch.size(), outcome.status.ok());
        for (const auto& rejected : outcome.rejected) {
            if (rejected.index < written.size()) {
                written[rejected.index] = false;
                m_context.front_end.notice("a " +
                                           std::string(store::table_name(m_batch.entries()[rejected.index].table)) +
                                           " row was refused: " + rejected.status.message());
            }
        }
        if (!outcome.status.ok()) {
            m_context.front_end.notice(std::to_string(m_batch.size()) +
                                       " result rows were lost: " + outcome.status.message());
        }
        std::map<store::Table, bool> changed;
        for (std::size_t i = 0; i < m_batch.size(); ++i) {
            if (written[i]) {
                // m_rows counts the written rows of the whole job; begin_job clears it.
                ++m_rows[m_batch.entries()[i].table];
                changed[m_batch.entries()[i].table] = true;
            }
            if (m_batch_tickets[i] != 0) {
                m_resolved.emplace_back(m_batch_tickets[i], written[i] ? 1 : 0);
            }
        }
        m_batch.clear();
        m_batch_tickets.clear();
        // Each changed table is reported once, with its running total.
        for (const auto& [table, unused] : changed) {
            m_context.front_end.result_rows(table, m_rows[table]);
        }
    }
    m_queue.resolve(m_resolved);
    m_resolved.clear();
}

// ---- completion --------------------------------------------------------------------------------

void Dispatcher::complete(std::uint64_t worker_id)
{
    // Worker ids are unique, so a second completion report for a worker that is already removed
    // finds nothing and returns.
    const auto found = std::find_if(m_running.begin(), m_running.end(),
                                    [&](const std::shared_ptr<Worker>& w) { return w->id() == worker_id; });
    if (found == m_running.end()) {
        return; // not of this dispatcher's running workers (completed already)
    }
    const std::shared_ptr<Worker> worker = *found;
    // finalize runs on this thread, and its send and post calls take the owner-thread paths. The
    // worker is then joined before it leaves m_running, so a finished worker's thread is never
    // left unjoined.
    worker->finalize();
    worker->join();
    m_running.erase(std::find(m_running.begin(), m_running.end(), worker));
    if (const auto line = m_line_of_worker.find(worker_id); line != m_line_of_worker.end()) {
        LiveLineState& state = m_lines[static_cast<std::size_t>(line->second)];
        state.running = false;
        m_context.front_end.live_line_changed(line->second, state);
    }

    ++m_job.counters.done;
    // Restore counts finished workers against the work list. Removal counts against the rows in
    // FoundMalware, and scans against the rows in MachineQueue.
    if (m_job.kind == JobKind::RestoreFromQuarantine) {
        // Finished restore workers against the work list; the restore job keeps no total time.
        set_panel(Panel::Scanned, restore_running_text(m_job.counters.done, m_job.counters.progress_total));
    } else {
        if (m_job.kind == JobKind::RemoveDetectedMalware) {
            set_panel(Panel::Scanned,
                      removing_running_text(m_job.counters.done, count_rows(store::Table::FoundMalware)));
        } else {
            set_panel(Panel::Scanned,
                      scanned_running_text(m_job.counters.done, count_rows(store::Table::MachineQueue)));
        }
        set_panel(Panel::TotalTime, total_time_text(total_scan_time()));
    }
    // The freed slot is refilled first; the job ends only if nothing could be started.
    dispatch_more();
    if (m_running.empty() && m_job.active) {
        end_of_job();
    }
}

EmptyResult Dispatcher::end_removal_found_rows()
{
    // kept_detected gives pairs of machine and item text for the threats that were not removed.
    const auto kept = m_shared ? m_shared->kept_detected() : std::vector<std::pair<std::string, std::string>>{};
    if (kept.empty()) {
        // With nothing kept, the whole FoundMalware table is emptied.
        return try_empty_found_malware_table(m_context.store);
    }
    // A threat that could not be removed stays detected; the rows of the others go.
    std::vector<std::int64_t> removed;
    for (const WorkItem& item : m_work) {
        const bool stays = std::any_of(kept.begin(), kept.end(), [&](const auto& k) {
            // The machine is compared without case and the item text exactly; work items without a
            // row id are never deleted.
            return platform::iequals(k.first, item.machine) && k.second == item.item_text;
        });
        if (!stays && item.row_id) {
            removed.push_back(*item.row_id);
        }
    }
    return delete_found_malware_rows(m_context.store, removed);
}

void Dispatcher::end_of_job()
{
    JobSummary summary;
    summary.kind = m_job.kind;
    summary.aborted = m_job.flags.abort;
    // Short-circuit order: the found rows are cleared only for a removal, and the person is asked
    // only when that clearing fails.
    if (m_job.flags.removal_requested && !end_removal_found_rows().ok &&
        !ask_tables_locked(false, std::string(store::kTablesLockedCaption))) {
        // No: the window unlocks and nothing else of the end of the job runs.
        m_job.active = false;
        m_job_lock.reset();
        summary.stopped_at_locked_tables = true;
        fill_counts(summary);
        m_context.front_end.job_ended(summary);
        return;
    }
    if (m_job.kind != JobKind::RestoreFromQuarantine) {
        set_panel(Panel::TotalTime, total_time_text(total_scan_time()));
    }
    m_context.front_end.progress(0, 0);
    // A removal that left threats in place does not call itself successful.
    const std::size_t not_removed =
        m_job.kind == JobKind::RemoveDetectedMalware && m_shared ? m_shared->kept_detected().size() : 0;
    set_main_status(m_job.kind == JobKind::RestoreFromQuarantine
                        ? std::string("Restoring Malware from Quarantine Complete")
                    : not_removed > 0 ? "Last Operation Completed: " + std::to_string(not_removed) +
                                            " Threat(s) Not Removed, see Failures"
                                      : std::string("Last Operation Completed Successfully"));
    // Workers raise this shared flag; it is copied into the job's flags only at the end.
    if (m_shared && m_shared->detected.load()) {
        m_job.flags.detected = true;
    }
    m_job.active = false;
    m_job_lock.reset();
    // Only scan-only jobs report detections in the summary.
    summary.detected = m_job.flags.scan_only && m_job.flags.detected;
    fill_counts(summary);
    m_context.front_end.job_ended(summary);
}

void Dispatcher::fill_counts(JobSummary& summary) const
{
    // The 64-bit counters are narrowed to int for the summary.
    summary.total = static_cast<int>(m_job.counters.progress_total);
    summary.done = static_cast<int>(m_job.counters.done);
    summary.failed = static_cast<int>(m_job.counters.failed);
    summary.infections = static_cast<int>(m_job.counters.infections);
    summary.restored = static_cast<int>(m_job.counters.restored);
    summary.total_scan_ms = total_scan_time().count();
}

// ---- the dispatcher proper ---------------------------------------------------------------------

void Dispatcher::take_options()
{
    // Runs at construction and before every dispatch round, so option changes made during a job
    // affect workers started later.
    const settings::Options options = m_context.settings.snapshot();
    m_job.flags.file_level = options.FileLevelScanning;
    m_job.flags.registry_level = options.RegistryLevelScanning;
    m_job.flags.file_and_registry_level = options.FileAndRegistryLevelScanning;
    m_job.flags.report_detail = options.ReportDetailStatus;
    m_max_scan = std::clamp(options.MaxScan, kMaxScanLowest, kMaxScanHighest);
    // A start pause given in the context wins; otherwise it is derived from the clamped MaxScan.
    m_start_pause = m_context.start_pause ? *m_context.start_pause : settings::start_pause_bounds(m_max_scan);
    const auto& job_options = m_setup.options;
    // The job's options are replaced by a new object only when one of the four flags changed; the
    // old object is never modified.
    if (job_options && (job_options->FileLevelScanning != options.FileLevelScanning ||
                        job_options->RegistryLevelScanning != options.RegistryLevelScanning ||
                        job_options->FileAndRegistryLevelScanning != options.FileAndRegistryLevelScanning ||
                        job_options->ReportDetailStatus != options.ReportDetailStatus)) {
        auto updated = std::make_shared<settings::Options>(*job_options);
        updated->FileLevelScanning = options.FileLevelScanning;
        updated->RegistryLevelScanning = options.RegistryLevelScanning;
        updated->FileAndRegistryLevelScanning = options.FileAndRegistryLevelScanning;
        updated->ReportDetailStatus = options.ReportDetailStatus;
        m_setup.options = std::move(updated);
    }
}

engine::WorkerParams Dispatcher::make_params(const WorkItem& item, int line_index)
{
    m_setup.removal_mode = m_job.flags.removal_mode;
    m_setup.scan_only = m_job.flags.scan_only;
    m_setup.signature_update = m_job.flags.signature_update;
    m_setup.start_pause = m_start_pause;
    m_setup.read_through = m_context.read_through;
    // Worker ids grow by one with each worker made, failed ones included.
    return make_worker_params(m_setup, {item.domain, item.machine, item.item_text, item.item_type}, ++m_next_worker_id,
                              line_index);
}

void Dispatcher::dispatch_more()
{
    take_options();
    // The loop stops at the end of the work list, when MaxScan workers run, or once an abort was
    // requested.
    while (m_cursor < m_work.size() && m_running.size() < static_cast<std::size_t>(m_max_scan) && !m_job.flags.abort) {
        const WorkItem& item = m_work[m_cursor];
        // The new line's index is its position in m_lines, which keeps lines of failed starts as
        // well.
        const int line_index = static_cast<int>(m_lines.size());
        LiveLineState line;
        line.domain = item.domain;
        line.machine = item.machine;
        line.description = std::string(start_text(m_job.kind));
        m_lines.push_back(line);

        engine::WorkerParams params = make_params(item, line_index);
        const std::uint64_t id = params.worker_id;
        m_lines.back().worker = id;
        m_context.front_end.live_line_added(line_index, m_lines.back());
        std::unique_ptr<Worker> made;
        try {
            // The factory may throw or return null; both cases end in the failed-line branch
            // below.
            made = m_make_worker(std::move(params), *this);
        } catch (const std::exception& error) {
            m_context.front_end.notice("the worker for " + item.machine + " could not be made: " + error.what());
        }
        // The cursor moves on either way, so a failing item is never retried.
        ++m_cursor;
        if (!made) {
            LiveLineState& failed = m_lines.back();
            failed.description = "Worker could not be started";
            failed.icon = 1;
            failed.running = false;
            m_context.front_end.live_line_changed(line_index, failed);
            // The failed item counts as done even though no completion report will come for it.
            ++m_job.counters.done;
            continue;
        }
        // Held as shared_ptr so that stop_workers and the abort thread can hold their own
        // references.
        std::shared_ptr<Worker> worker(std::move(made));
        // These parallel lists keep every worker ever started in the job, for abort_selected.
        m_started_names.push_back(item.machine);
        m_started_ids.push_back(id);
        m_line_of_worker[id] = line_index;
        m_running.push_back(worker);
        m_peak_running = std::max(m_peak_running, m_running.size());
        worker->start();
    }
}

// ---- job starts --------------------------------------------------------------------------------

std::int64_t Dispatcher::count_rows(store::Table table)
{
    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        return 0;
    }
    // A closed store and a failed count both read as 0 rows.
    const auto rows = session->count(table);
    return rows.ok() ? *rows : 0;
}

bool Dispatcher::ask_tables_locked(bool system_box, const std::string& caption)
{
    return m_context.front_end.tables_locked(store::tables_locked_text(m_context.program_folder, system_box), caption,
                                             system_box);
}

std::optional<platform::FileLock> Dispatcher::take_job_lock()
{
    // The refusal text is kept even on success; on failure the front end shows it.
    JobLockAttempt attempt = dispatch::take_job_lock(m_context.store);
    m_refusal = std::move(attempt.refusal);
    if (!attempt.lock) {
        m_context.front_end.job_refused(m_refusal, std::string(kJobRefusedCaption));
    }
    return std::move(attempt.lock);
}

void Dispatcher::set_panel(Panel panel, std::string text)
{
    m_panels[static_cast<std::size_t>(panel)] = text;
    m_context.front_end.panel_text(panel, text);
}

void Dispatcher::set_main_status(std::string text)
{
    m_main_status = text;
    m_context.front_end.main_status(text);
}

void Dispatcher::begin_job(JobKind kind)
{
    m_job.kind = kind;
    // Everything of the previous job is cleared here, and then the job setup is built from a fresh
    // snapshot of the options.
    m_job.counters = {};
    m_shared = std::make_unique<engine::JobShared>();
    m_rows.clear();
    m_lines.clear();
    m_line_of_worker.clear();
    m_started_names.clear();
    m_started_ids.clear();
    m_work.clear();
    m_cursor = 0;
    m_setup = make_job_setup(kind, m_context.settings.snapshot(), m_context.settings.secret_box(), m_context.store,
                             m_context.program_folder, *m_shared);
}

StartResult Dispatcher::run_first_workers(platform::FileLock lock)
{
    // The lock stays in m_job_lock until end_of_job resets it.
    m_job_lock.emplace(std::move(lock));
    m_context.front_end.live_lines_cleared();
    m_job.active = true;
    m_context.front_end.job_started(m_job.kind);
    // The abort flag is cleared before dispatching; a leftover abort would otherwise start
    // nothing.
    m_job.flags.abort = false;
    dispatch_more();
    // An empty work list, or one whose workers all failed to start, ends the job at once.
    if (m_running.empty()) {
        end_of_job();
        return StartResult::EndedAtOnce;
    }
    return StartResult::Started;
}

StartResult Dispatcher::start_scan(const ScanRequest& request)
{
    if (m_job.active) {
        return StartResult::AlreadyRunning;
    }
    if (!engine::is_scan_job(request.kind)) {
        return StartResult::NotAScanJob;
    }
    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        return StartResult::StoreClosed;
    }
    // A single-thread scan needs at least one selected name.
    if (request.kind == JobKind::SingleThread && request.selected_names.empty()) {
        return StartResult::NothingSelected;
    }
    if (request.kind == JobKind::ThreadsSignatureUpdate) {
        if (count_rows(store::Table::SignatureUpdates) == 0) {
            m_context.front_end.information("No downloaded signature updates available!\r", "Signature Updates");
            return StartResult::NoUpdates;
        }
        if (request.selected_updates.empty()) {
            return StartResult::NothingSelected;
        }
    }

    // Nothing of the store changes before the lock is ours.
    std::optional<platform::FileLock> lock = take_job_lock();
    if (!lock) {
        return StartResult::JobLocked;
    }

    m_job.flags.scan_only = true;
    m_job.flags.removal_mode = "Afterwards";
    m_job.flags.detected = false;
    m_job.flags.removal_requested = false;
    m_job.flags.signature_update = request.kind == JobKind::ThreadsSignatureUpdate;

    const settings::Options options = m_context.settings.snapshot();
    // Failing to empty these tables is only noted; the start goes on.
    if (const EmptyResult emptied = empty_scan_start_tables(m_context.store, options); !emptied.ok) {
        m_context.front_end.notice("not every result table could be emptied: " + failures_text(emptied));
    }
    m_job.kind = request.kind;
    if (const EmptyResult emptied = try_empty_table_before_scan(m_context.store, options); !emptied.ok) {
        // When the person declines, the lock taken above goes out of scope with this return.
        const bool system_box = asks_in_system_box(request.kind);
        const std::string caption = request.kind == JobKind::ThreadsSignatureUpdate
                                        ? "Tables Are Locked"
                                        : std::string(store::kTablesLockedCaption);
        if (!ask_tables_locked(system_box, caption)) {
            return StartResult::TablesLocked;
        }
    }

    begin_job(request.kind);
    // Selections are kept only for the kinds that use them, so stale names cannot reach another
    // kind.
    m_setup.selected_names =
        request.kind == JobKind::SingleThread ? request.selected_names : std::vector<std::string>{};
    m_setup.selected_updates =
        request.kind == JobKind::ThreadsSignatureUpdate ? request.selected_updates : std::vector<engine::UpdateSet>{};
    // An unreadable queue leaves the work list empty, so the job ends at once.
    auto entries = read_machine_queue(*session);
    if (!entries.ok()) {
        m_context.front_end.notice("the machine queue cannot be read: " + entries.status().message());
    } else {
        for (const QueueEntry& entry : *entries) {
            // The entry's custom_data1 becomes the work item's text.
            m_work.push_back({entry.domain, entry.machine, entry.custom_data1, {}});
        }
    }
    announce_start(infections_text(0), scanned_start_text(static_cast<std::int64_t>(m_work.size())));

    std::int64_t count = 0;
    // The count is used only for the status text; kinds not listed show 0.
    switch (request.kind) {
    case JobKind::AllThreads:
        count = m_context.store.GetAvailableSignatureCount();
        break;
    case JobKind::ThreadsSignatureUpdate:
        count = static_cast<std::int64_t>(request.selected_updates.size());
        break;
    case JobKind::AllThreadsCustomQuery:
        count = m_context.store.GetAvailableCustomSignatureCount();
        break;
    case JobKind::CustomScanningEntries:
        count = count_rows(store::Table::CustomServiceScanning) + count_rows(store::Table::CustomRegistryScanning) +
                count_rows(store::Table::CustomFileScanning);
        break;
    default:
        break;
    }
    set_main_status(now_scanning_text(request.kind, count));
    return run_first_workers(std::move(*lock));
}

StartResult Dispatcher::start_removal()
{
    if (m_job.active) {
        return StartResult::AlreadyRunning;
    }
    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        return StartResult::StoreClosed;
    }
    std::optional<platform::FileLock> lock = take_job_lock();
    if (!lock) {
        return StartResult::JobLocked;
    }
    m_job.flags.scan_only = false;
    m_job.flags.detected = false;
    m_job.flags.signature_update = false;
    m_job.flags.removal_requested = true;
    m_job.flags.removal_mode = "Afterwards";
    m_job.kind = JobKind::RemoveDetectedMalware;

    // The work list is read before anything is emptied.
    std::vector<WorkItem> work;
    // The columns are matched by name, so a missing column leaves its field at the default.
    const store::StoreStatus read = session->read_table(
        store::Table::FoundMalware, [&](std::span<const std::string> columns, std::span<const store::Cell> cells) {
            WorkItem item;
            for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
                if (columns[i] == "DomainName") {
                    item.domain = cells[i].to_text();
                } else if (columns[i] == "MachineName") {
                    item.machine = cells[i].to_text();
                } else if (columns[i] == "ThreadName") {
                    item.item_text = cells[i].to_text();
                } else if (columns[i] == "TypeName") {
                    item.item_type = cells[i].to_text();
                } else if (columns[i] == "ID") {
                    item.row_id = cells[i].to_integer();
                }
            }
            work.push_back(std::move(item));
            return true;
        });
    if (!read.ok()) {
        m_context.front_end.notice("the detected threats cannot be read: " + read.message());
    }

    const settings::Options options = m_context.settings.snapshot();
    EmptyResult emptied;
    // These two tables are emptied every time. The three that follow are emptied only when they
    // hold rows.
    for (const store::Table table : {store::Table::FailedComputers, store::Table::DetectedInfections}) {
        if (!m_context.store.EmptyTable(table).ok()) {
            emptied.ok = false;
        }
    }
    for (const store::Table table :
         {store::Table::ShieldProducts, store::Table::RunningProcesses, store::Table::StartupPrograms}) {
        if (count_rows(table) > 0 && !m_context.store.EmptyTable(table).ok()) {
            emptied.ok = false;
        }
    }
    if (!m_context.store.EmptyTable(store::Table::ScanStatistics).ok()) {
        emptied.ok = false;
    }
    if (!emptied.ok) {
        m_context.front_end.notice("not every result table could be emptied");
    }
    if (!try_empty_status_tables(m_context.store, options).ok &&
        !ask_tables_locked(false, std::string(store::kTablesLockedCaption))) {
        return StartResult::TablesLocked;
    }

    begin_job(JobKind::RemoveDetectedMalware);
    // The work read earlier is moved in after begin_job cleared m_work.
    m_work = std::move(work);
    announce_start(infections_text(0), removing_start_text(static_cast<std::int64_t>(m_work.size())));
    set_main_status(now_scanning_text(JobKind::RemoveDetectedMalware, 0));
    return run_first_workers(std::move(*lock));
}

void Dispatcher::announce_start(std::string infections_or_restored, std::string scanned)
{
    // Every job start resets the same panels; only the counting texts differ by kind.
    m_job.counters.progress_total = static_cast<std::int64_t>(m_work.size());
    set_panel(Panel::Infections, std::move(infections_or_restored));
    set_panel(Panel::Failed, failed_text(0));
    m_context.front_end.current_detections(false, current_detections_caption(0));
    set_panel(Panel::TotalTime, total_time_text(std::chrono::milliseconds(0)));
    m_context.front_end.progress(0, static_cast<int>(m_job.counters.progress_total));
    set_panel(Panel::Scanned, std::move(scanned));
}

StartResult Dispatcher::start_restore(std::span<const QuarantineEntry> rows)
{
    if (m_job.active) {
        return StartResult::AlreadyRunning;
    }
    if (m_context.store.session() == nullptr) {
        return StartResult::StoreClosed;
    }
    std::optional<platform::FileLock> lock = take_job_lock();
    if (!lock) {
        return StartResult::JobLocked;
    }
    m_job.flags.scan_only = false;
    m_job.flags.detected = false;
    m_job.flags.signature_update = false;
    m_job.flags.removal_requested = false;
    m_job.flags.removal_mode = "Afterwards";
    m_job.kind = JobKind::RestoreFromQuarantine;

    if (!m_context.store.EmptyTable(store::Table::FailedComputers).ok()) {
        m_context.front_end.notice("the failed computers could not be emptied");
    }
    if (!try_empty_status_tables(m_context.store, m_context.settings.snapshot()).ok &&
        !ask_tables_locked(false, std::string(store::kTablesLockedCaption))) {
        return StartResult::TablesLocked;
    }

    begin_job(JobKind::RestoreFromQuarantine);
    for (const QuarantineEntry& row : rows) {
        // The malware name and type become the item text and item type.
        m_work.push_back({row.domain, row.machine, row.malware_name, row.malware_type});
    }
    announce_start(restored_text(0), restore_start_text(static_cast<std::int64_t>(m_work.size())));
    set_main_status(now_scanning_text(JobKind::RestoreFromQuarantine, 0));
    return run_first_workers(std::move(*lock));
}

// ---- abort -------------------------------------------------------------------------------------

void Dispatcher::stop_workers(std::vector<std::shared_ptr<Worker>> targets)
{
    // The abort flag is set first, so dispatch_more starts no more items, even when no target is
    // given.
    m_job.flags.abort = true;
    // Without job options, or without AlwaysUseThreadToTerminateJob, the stop requests are made
    // here on the calling thread.
    if (!m_setup.options || !m_setup.options->AlwaysUseThreadToTerminateJob) {
        for (const auto& worker : targets) {
            worker->request_stop();
        }
        return;
    }
    // The targets were collected here, on the front end's thread; the abort thread only reads
    // its own copy of them.
    m_abort_threads.emplace_back([this, targets = std::move(targets)] {
        for (const auto& worker : targets) {
            worker->request_stop();
        }
        // When every stop request is out, the abort thread posts AbortCurrentJobComplete through
        // the queue.
        m_queue.post(engine::Report{Msg::AbortCurrentJobComplete, 0, 0, engine::NoBody{}});
    });
}

bool Dispatcher::abort_all()
{
    if (m_running.empty()) {
        m_context.front_end.information("Currently no active scanning threads\r", "");
        return false;
    }
    // From the last started to the first.
    stop_workers(std::vector<std::shared_ptr<Worker>>(m_running.rbegin(), m_running.rend()));
    return true;
}

bool Dispatcher::abort_selected(std::span<const int> line_indexes)
{
    if (m_running.empty()) {
        m_context.front_end.information("Currently no active scanning threads\r", "");
        return false;
    }
    std::vector<std::uint64_t> ids;
    for (const int index : line_indexes) {
        // Indexes outside the live lines are skipped.
        if (index < 0 || static_cast<std::size_t>(index) >= m_lines.size()) {
            continue;
        }
        // A line is matched by machine name, so every worker started for that machine is picked.
        // Only those still running become targets.
        const std::string& machine = m_lines[static_cast<std::size_t>(index)].machine;
        for (std::size_t i = 0; i < m_started_names.size(); ++i) {
            if (m_started_names[i] == machine) {
                ids.push_back(m_started_ids[i]);
            }
        }
    }
    std::vector<std::shared_ptr<Worker>> targets;
    for (auto it = m_running.rbegin(); it != m_running.rend(); ++it) {
        if (std::find(ids.begin(), ids.end(), (*it)->id()) != ids.end()) {
            targets.push_back(*it);
        }
    }
    // Even when no target is found, the abort flag stops the start of further work items.
    stop_workers(std::move(targets));
    return true;
}

// ---- accessors ---------------------------------------------------------------------------------

std::chrono::milliseconds Dispatcher::total_scan_time() const
{
    // Before any job there is no shared state, so the time reads as 0.
    return std::chrono::milliseconds(m_shared ? m_shared->total_scan_ms.load() : 0);
}

std::int64_t Dispatcher::rows_written(store::Table table) const
{
    const auto found = m_rows.find(table);
    // A table that has had no rows written in the current job reads as 0.
    return found == m_rows.end() ? 0 : found->second;
}

} // namespace tarvolo::dispatch
