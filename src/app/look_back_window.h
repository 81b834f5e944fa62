#pragma once
// The look-back windows opened from "Quarantine/History/Failed Tasks": "Application History"
// (TMachineHistory, table History), "Failed Scanning Tasks" (TMachineFailedPC, Failures), "Failed
// Tasks" (TMachineFailedTasks, FailedComputers, with Re-Apply) and "Restore From Quarantine"
// (TMachineRestoreFromQuarantine, Quarantined). Each is a banner, one grid, a status bar and
// "Close"; their context menus export, delete the selected rows and clear the table. Deleting and
// clearing count what failed and never report a partial change as success.
//
// A restore or a re-apply is decided here but started by the main window after the window
// closed: starting a job empties tables that the window shows.

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/file_chooser.h"
#include "app/grids/result_grid_view.h"
#include "app/message_dialog.h"
#include "dispatch/quarantined_rows.h"
#include "dispatch/reapply.h"
#include "review/grid_export.h"
#include "store/threads_database.h"

class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolButton;

namespace tarvolo::app {

enum class LookBackKind
{
    History,           // TMachineHistory
    FailedPC,          // TMachineFailedPC
    FailedTasks,       // TMachineFailedTasks
    RestoreQuarantine, // TMachineRestoreFromQuarantine
};

struct LookBackContext
{
    store::TThreadsDatabaseDM& store;
    DialogPresenter& dialogs;
    FileChooser& files;
    // The main window refreshes its controls (after rows changed).
    std::function<void()> controls_changed;
    // Whether the machine queue holds entries ("Check Connection Status"); nullptr: never.
    std::function<bool()> queue_has_rows;
    // Opens the connection check on the machine queue; nullptr: the item stays disabled.
    std::function<void(QWidget* parent)> check_connection;
};

class TLookBackWindow final : public QDialog
{
    Q_OBJECT

public:
    TLookBackWindow(LookBackKind kind, LookBackContext context, QWidget* parent = nullptr);
    ~TLookBackWindow() override;

    LookBackKind kind() const { return m_kind; }
    ResultGridView& grid() { return *m_grid; }
    // Reads the table again; controls, status text and menu states follow its rows.
    void reload();
    // Opening: controls on, status bar emptied, status text set, groups collapsed; nothing is
    // decided yet.
    void prepare();
    std::int64_t rows() const;
    QString status_text() const;
    QString status_bar_text() const;

    // The context menu (and the "Restore Now" / "Management" drop-downs) in its current state.
    std::unique_ptr<QMenu> make_menu();

    void export_grid(review::GridExportFormat format);
    void export_advanced();
    void delete_selected();
    void clear_all();
    // Restore window: confirm, then close with the rows to restore.
    void restore(bool selected_only);
    // Failed Tasks: move the failed computers into the queue, then close with the plan.
    void reapply();

    // What the window decided before it closed (taken once).
    std::optional<std::vector<dispatch::QuarantineEntry>> take_restore();
    std::optional<dispatch::ReapplyPlan> take_reapply();

private:
    void set_status_bar(const QString& text);
    void set_controls_enabled(bool enabled);
    std::vector<dispatch::QuarantineEntry> chosen_quarantine(bool selected_only) const;

    LookBackKind m_kind;
    LookBackContext m_context;
    ResultGridModel m_model;
    ResultGridView* m_grid = nullptr;
    QLabel* m_status_text = nullptr;
    QStatusBar* m_status = nullptr;
    QToolButton* m_main_button = nullptr; // "Re-Apply" or "Restore Now"
    QToolButton* m_management = nullptr;  // "Management" (Failed Tasks)
    QPushButton* m_close = nullptr;
    std::optional<std::vector<dispatch::QuarantineEntry>> m_restore;
    std::optional<dispatch::ReapplyPlan> m_reapply;
};

} // namespace tarvolo::app
