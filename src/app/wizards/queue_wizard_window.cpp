/*
 * Gives the queue-filling wizards their grid and one path for appending. append_to_queue() builds
 * every pending entry and writes them in one batch. It then refreshes the grid, "Scan Now" and the
 * main window, and reports left-out lines by line number. The grid's queue_edited signal drives
 * refresh_scan_state(), so deletions made in the grid update "Scan Now" as well.
 */
#include "app/wizards/queue_wizard_window.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <algorithm>

#include "dispatch/queue_sources.h"

namespace tarvolo::app {

namespace {

constexpr const char* kCompleted = "Operation Completed Successfully";

} // namespace

TQueueWizardWindow::TQueueWizardWindow(WizardContext& context, const QString& object_name, const QString& title,
                                       QWidget* parent)
    : TWizardWindow(context, object_name, title, parent)
{
    // The grid writes its status texts into this window's status bar.
    m_grid = new QueueGrid(
        context, [this](const std::string& text) { set_status(text); }, this);
    connect(m_grid, &QueueGrid::queue_edited, this, &TQueueWizardWindow::refresh_scan_state);
    resize(900, 640);
}

void TQueueWizardWindow::set_mode(WizardMode mode)
{
    m_mode = mode;
    // "Scan Now" is visible only in normal mode.
    scan_now()->setVisible(mode == WizardMode::Normal);
}

void TQueueWizardWindow::refresh_scan_state()
{
    const bool any = m_grid->rows() > 0;
    scan_now()->setEnabled(any);
    set_status(std::string(dispatch::queue_scan_state_text(any)));
}

void TQueueWizardWindow::report_missing_fields()
{
    set_status("Missing required fields");
    m_context.dialogs.message({"Please fill required fields!\r", "Required Fields Missing", IconKind::Error, 2, false});
}

bool TQueueWizardWindow::append_to_queue(Addition addition, const std::vector<PendingEntry>& pending)
{
    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        m_context.dialogs.message(
            {"The program database is not open: no computer was added.\r", "Machine Queue", IconKind::Error, 2, false});
        return false;
    }
    // Emptying happens before the inputs are disabled, so a failure here returns with the window
    // unchanged and nothing added.
    if (addition.empty_first) {
        const store::StoreStatus emptied = m_context.store.EmptyTable(store::Table::MachineQueue);
        if (!emptied.ok()) {
            set_status(addition.failure_status);
            m_context.dialogs.message(
                {"The machine queue cannot be emptied, no computer was added:\r" + emptied.message() + "\r",
                 "Machine Queue", IconKind::Error, 3, false});
            return false;
        }
    }
    set_inputs_enabled(false);
    set_status(addition.start_status);

    std::vector<dispatch::QueueEntry> entries;
    entries.reserve(pending.size());
    // Each make() is called in order, so entries[i] belongs to pending[i]; the store's rejected
    // indexes rely on this to find both the line number and the machine name.
    for (const PendingEntry& next : pending) {
        if (!next.progress.empty()) {
            set_status(next.progress);
        }
        // Keeps the status bar alive through long lists; the inputs are disabled meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        entries.push_back(next.make());
    }
    const store::BatchOutcome outcome = dispatch::append_machine_queue(*session, entries);
    bool failed = !outcome.status.ok() || !outcome.rejected.empty();
    if (!outcome.status.ok()) {
        addition.problems.push_back({0, "nothing was added: " + outcome.status.message()});
    }
    for (const auto& rejected : outcome.rejected) {
        addition.problems.push_back({pending[rejected.index].line,
                                     entries[rejected.index].machine + " was not added: " + rejected.status.message()});
    }

    set_inputs_enabled(true);
    m_grid->reload();
    refresh_scan_state();
    m_grid->make_first_row_current();
    notify_queue_changed(m_context);
    if (!addition.problems.empty()) {
        // stable_sort keeps problems on the same line in the order they were added.
        std::stable_sort(addition.problems.begin(), addition.problems.end(),
                         [](const auto& a, const auto& b) { return a.line < b.line; });
        // The message's line count is capped at ten problems plus two: 3 problems give 5, and 15
        // give 12.
        const int lines = static_cast<int>(std::min<std::size_t>(addition.problems.size(), 10)) + 2;
        m_context.dialogs.message({dispatch::left_out_text(addition.problems, addition.source), "Lines Left Out",
                                   IconKind::Warning, lines, false});
    }
    set_status(failed ? addition.failure_status : kCompleted);
    // The result is still true when the batch succeeded but some entries were rejected; only the
    // status text marks that case as a failure.
    return outcome.status.ok();
}

} // namespace tarvolo::app
