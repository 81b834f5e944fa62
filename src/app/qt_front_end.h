#pragma once
// The dispatcher's front end inside the Qt console. Workers only ever call reports_pending(); it
// queues one drain on the GUI thread's event loop, where the dispatcher handles its reports and
// calls back here, and the calls go on to the main window. A slow timer drains too while a job
// runs, so a lost wake-up can only delay a report, never strand it.

#include <QObject>
#include <QTimer>
#include <atomic>
#include <string>

#include "dispatch/front_end.h"

namespace tarvolo::dispatch {
class Dispatcher;
}

namespace tarvolo::app {

class TMainForm;

class QtFrontEnd final : public QObject, public dispatch::FrontEnd
{
    Q_OBJECT

public:
    explicit QtFrontEnd(TMainForm& form);
    // The dispatcher to drain; set once it exists (it needs this front end first).
    void attach(dispatch::Dispatcher* dispatcher) { m_dispatcher = dispatcher; }

    void reports_pending() override;
    void main_status(const std::string& text) override;
    void panel_text(dispatch::Panel panel, const std::string& text) override;
    void progress(int position, int maximum) override;
    void current_detections(bool shown, const std::string& caption) override;
    void live_line_added(int index, const dispatch::LiveLineState& line) override;
    void live_line_changed(int index, const dispatch::LiveLineState& line) override;
    void live_lines_cleared() override;
    bool tables_locked(const std::string& text, const std::string& caption, bool system_box) override;
    void information(const std::string& text, const std::string& caption) override;
    void job_started(engine::JobKind kind) override;
    void job_ended(const dispatch::JobSummary& summary) override;
    void result_rows(store::Table table, std::int64_t rows) override;
    void notice(const std::string& text) override;

    // Handles whatever the dispatcher has queued (GUI thread).
    void drain();

private:
    TMainForm& m_form;
    dispatch::Dispatcher* m_dispatcher = nullptr;
    std::atomic<bool> m_drain_queued{false};
    QTimer m_timer;
};

} // namespace tarvolo::app
