/*
 * Forwards each dispatcher callback to the main window and turns worker wake-ups into drains on
 * the GUI thread. reports_pending may run on any thread and posts at most one queued drain at a
 * time. A timer, started by job_started and stopped by job_ended, also drains every 250 ms while a
 * job runs. Until attach has set the dispatcher, a drain clears its flag and does nothing else.
 */
#include "app/qt_front_end.h"

#include "app/main_form.h"
#include "dispatch/dispatcher.h"

namespace tarvolo::app {

namespace {
constexpr int kDrainIntervalMs = 250;
}

QtFrontEnd::QtFrontEnd(TMainForm& form) : m_form(form)
{
    m_timer.setInterval(kDrainIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &QtFrontEnd::drain);
}

void QtFrontEnd::reports_pending()
{
    // Any thread: one queued drain at a time is enough, it takes everything queued by then.
    if (!m_drain_queued.exchange(true)) {
        QMetaObject::invokeMethod(this, &QtFrontEnd::drain, Qt::QueuedConnection);
    }
}

void QtFrontEnd::drain()
{
    // Cleared before processing, so a report queued while process_pending runs sets the flag again
    // and posts a fresh drain instead of being left for the timer.
    m_drain_queued = false;
    if (m_dispatcher != nullptr) {
        m_dispatcher->process_pending();
    }
}

void QtFrontEnd::main_status(const std::string& text)
{
    m_form.set_main_status(text);
}

void QtFrontEnd::panel_text(dispatch::Panel panel, const std::string& text)
{
    m_form.set_panel_text(panel, text);
}

void QtFrontEnd::progress(int position, int maximum)
{
    m_form.set_progress(position, maximum);
}

void QtFrontEnd::current_detections(bool shown, const std::string& caption)
{
    m_form.show_current_detections(shown, caption);
}

void QtFrontEnd::live_line_added(int index, const dispatch::LiveLineState& line)
{
    m_form.set_live_line(index, line);
}

void QtFrontEnd::live_line_changed(int index, const dispatch::LiveLineState& line)
{
    m_form.set_live_line(index, line);
}

void QtFrontEnd::live_lines_cleared()
{
    m_form.clear_live_lines();
}

bool QtFrontEnd::tables_locked(const std::string& text, const std::string& caption, bool system_box)
{
    (void)system_box; // both forms ask the same Yes/No question here
    return m_form.dialogs().yes_no({text, caption, IconKind::Warning, 5, false}) == YesNo::Yes;
}

void QtFrontEnd::information(const std::string& text, const std::string& caption)
{
    m_form.dialogs().message({text, caption, IconKind::Information, 2, false});
}

void QtFrontEnd::job_started(engine::JobKind kind)
{
    // The timer runs only between job_started and job_ended; outside a job only queued drains
    // reach the dispatcher.
    m_timer.start();
    m_form.job_started(kind);
}

void QtFrontEnd::job_ended(const dispatch::JobSummary& summary)
{
    m_timer.stop();
    m_form.job_ended(summary);
}

void QtFrontEnd::result_rows(store::Table table, std::int64_t rows)
{
    (void)rows;
    // The main window is told only which table changed; the row count is dropped.
    m_form.result_rows(table);
}

void QtFrontEnd::notice(const std::string& text)
{
    m_form.set_main_status(text);
}

} // namespace tarvolo::app
