#pragma once
// FrontEnd: what the dispatcher tells the window that drives it (the Qt main window or the
// command line): status texts, the live-results lines, the questions a job start may ask, and
// the end of a job. Every call but reports_pending() comes on the thread that drains the
// dispatcher (the front end's own thread).

#include <cstdint>
#include <string>

#include "engine/job.h"
#include "store/schema.h"

namespace tarvolo::dispatch {

// The panels of the information bar, in their order.
enum class Panel
{
    Scanned,    // computers (or threats) done of the total
    Failed,     // computers failed
    Infections, // infections found (items restored in a restore job)
    Signatures, // size of the definitions database
    TotalTime,  // total scan time
};

// One line of the live-results list.
struct LiveLineState
{
    std::string domain;
    std::string machine;
    std::string description;
    int icon = 0;        // 0 normal, 1 error
    int percent = 0;     // 0..100
    bool running = true; // false once its worker completed
    std::uint64_t worker = 0;
};

struct JobSummary
{
    engine::JobKind kind = engine::JobKind::AllThreads;
    bool aborted = false;
    // The tables-locked question at the end was answered No: the window only unlocks, the
    // other end-of-job steps (texts, pages, mail) do not run.
    bool stopped_at_locked_tables = false;
    bool detected = false; // some worker detected a threat (and the job was scan-only)
    int total = 0;         // work-list entries
    int done = 0;
    int failed = 0;
    int infections = 0;
    int restored = 0; // restore job: items put back
    std::int64_t total_scan_ms = 0;
};

class FrontEnd
{
public:
    virtual ~FrontEnd() = default;

    // Called from any thread (a worker's) when a report waits to be drained: the front end
    // arranges for process_pending() to run soon on its own thread. Must not block.
    virtual void reports_pending() {}

    // The main message panel.
    virtual void main_status(const std::string& text) = 0;
    virtual void panel_text(Panel panel, const std::string& text) = 0;
    // The status progress indicator; maximum 0 resets it.
    virtual void progress(int position, int maximum) = 0;
    // The current-detections controls and the caption of their button.
    virtual void current_detections(bool shown, const std::string& caption) = 0;

    virtual void live_line_added(int index, const LiveLineState& line) = 0;
    virtual void live_line_changed(int index, const LiveLineState& line) = 0;
    // The live list was cleared (a job start).
    virtual void live_lines_cleared() {}

    // The tables-locked question; true = Yes (go on). `system_box`: the operating system's own
    // warning box rather than the program's Yes/No dialog.
    virtual bool tables_locked(const std::string& text, const std::string& caption, bool system_box) = 0;
    // An information message (OK only).
    virtual void information(const std::string& text, const std::string& caption) = 0;
    // A job could not start because another one holds the store; `text` names its process.
    virtual void job_refused(const std::string& text, const std::string& caption) { information(text, caption); }

    // The window locks for a job (the scan button turns into the abort button).
    virtual void job_started(engine::JobKind kind) = 0;
    // Rows reached result tables; `rows` is how many the table got in this job so far.
    virtual void result_rows(store::Table table, std::int64_t rows) { (void)table, (void)rows; }
    // The end-of-job steps ran: the window unlocks.
    virtual void job_ended(const JobSummary& summary) = 0;
    // Something the user should know that is no question (a row the store refused, ...).
    virtual void notice(const std::string& text) { (void)text; }
};

} // namespace tarvolo::dispatch
