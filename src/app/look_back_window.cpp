/*
 * Runs one modal dialog type for four look-back views (history, failed scanning tasks, failed
 * tasks, quarantine), with texts and grid layout chosen by the kind. The grid shows a model filled
 * from the store session by reload, and prepare resets the dialog before each showing. Right-click
 * and the toolbar buttons build a fresh menu whose entries depend on the kind and on the current
 * rows and selection. Delete and clear change the store and reload, while restore and re-apply
 * gather a result, accept the dialog and leave that result for the caller to take with
 * take_restore or take_reapply.
 */
#include "app/look_back_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>

#include "app/grid_exports.h"
#include "review/grid_rows.h"
#include "review/look_back_layouts.h"
#include "store/store_messages.h"

namespace tarvolo::app {

namespace {

// Fixed wording per kind. object_name becomes the dialog's object name, which the F1 help looks up
// in its window table, so the two must stay in step. empty_status and rows_status are chosen by
// reload from the row count.
struct WindowTexts
{
    const char* object_name;
    const char* title;
    const char* subtitle;
    const char* grid_header;
    const char* empty_status;
    const char* rows_status;
};

// The statics are built on first call and returned by reference. RestoreQuarantine, and any value
// outside the enum, falls through to the quarantine texts.
const WindowTexts& texts(LookBackKind kind)
{
    static const WindowTexts history{"TMachineHistory",
                                     "Application History",
                                     "Shows the history of all your program actions you made in past.",
                                     "Available history items ...",
                                     "No history items available in database",
                                     "History items are available"};
    static const WindowTexts failed_pc{"TMachineFailedPC",
                                       "Failed Scanning Tasks",
                                       "Shows the history of all your program actions you made in past.",
                                       "Available failed scanning items ...",
                                       "No failed scanning items available in database",
                                       "Failed scanning items are available"};
    static const WindowTexts failed_tasks{"TMachineFailedTasks",
                                          "Failed Tasks",
                                          "Displays the failed tasks, re-submit any of the failed tasks.",
                                          "Available failed tasks, ready to be re-submitted ...",
                                          "No failed tasks available",
                                          "Failed tasks available for processing"};
    static const WindowTexts restore{
        "TMachineRestoreFromQuarantine",
        "Restore From Quarantine",
        "Restore already removed malware items from quarantine to original location on specific computer.",
        "Available malware items in quarantine database ...",
        "No malware items available in quarantine",
        "Malware items are available in quarantine database"};
    switch (kind) {
    case LookBackKind::History:
        return history;
    case LookBackKind::FailedPC:
        return failed_pc;
    case LookBackKind::FailedTasks:
        return failed_tasks;
    case LookBackKind::RestoreQuarantine:
        break;
    }
    return restore;
}

// Same fall-through as texts: any kind not listed gets the quarantine layout.
const review::GridLayout& layout_of(LookBackKind kind)
{
    switch (kind) {
    case LookBackKind::History:
        return review::history_layout();
    case LookBackKind::FailedPC:
        return review::grid_layout(review::ResultGrid::FailedTasks);
    case LookBackKind::FailedTasks:
        return review::failed_computers_layout();
    case LookBackKind::RestoreQuarantine:
        break;
    }
    return review::quarantine_layout();
}

// Converts a table string, read as UTF-8.
QString qt(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Builds the widgets but loads no rows; prepare (or reload) fills the grid.
TLookBackWindow::TLookBackWindow(LookBackKind kind, LookBackContext context, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_context(std::move(context)), m_model(layout_of(kind))
{
    const WindowTexts& t = texts(kind);
    setObjectName(qt(t.object_name));
    setWindowTitle(qt(t.title));
    setModal(true);

    auto* banner = new QWidget(this);
    banner->setObjectName(QStringLiteral("Banner"));
    banner->setAutoFillBackground(true);
    QPalette palette = banner->palette();
    palette.setColor(QPalette::Window, Qt::white);
    banner->setPalette(palette);
    auto* heading = new QLabel(QStringLiteral("<b>%1</b>").arg(qt(t.title).toHtmlEscaped()), banner);
    auto* subtitle = new QLabel(qt(t.subtitle), banner);
    subtitle->setWordWrap(true);
    auto* banner_layout = new QVBoxLayout(banner);
    banner_layout->addWidget(heading);
    banner_layout->addWidget(subtitle);

    auto* toolbar = new QToolBar(this);
    // Only these two kinds get toolbar buttons. For History and FailedPC no button is created
    // here, and the toolbar is hidden below.
    if (kind == LookBackKind::FailedTasks || kind == LookBackKind::RestoreQuarantine) {
        m_main_button = new QToolButton(toolbar);
        if (kind == LookBackKind::FailedTasks) {
            m_main_button->setObjectName(QStringLiteral("ReApplyButton"));
            m_main_button->setText(tr("Re-Apply"));
            connect(m_main_button, &QToolButton::clicked, this, &TLookBackWindow::reapply);
            m_management = new QToolButton(toolbar);
            m_management->setObjectName(QStringLiteral("ManagementButton"));
            m_management->setText(tr("Management"));
            // "Management" has no action of its own: it drops the grid's context menu down.
            connect(m_management, &QToolButton::pressed, this, [this] {
                auto menu = make_menu();
                menu->exec(m_management->mapToGlobal(QPoint(0, m_management->height())));
                m_management->setDown(false);
            });
        } else {
            m_main_button->setObjectName(QStringLiteral("RestoreNowButton"));
            m_main_button->setText(tr("Restore Now"));
            // Restore Now has no action of its own either: it drops the same menu, whose entries
            // do the restoring.
            connect(m_main_button, &QToolButton::pressed, this, [this] {
                auto menu = make_menu();
                menu->exec(m_main_button->mapToGlobal(QPoint(0, m_main_button->height())));
                m_main_button->setDown(false);
            });
        }
        toolbar->addWidget(m_main_button);
        if (m_management != nullptr) {
            toolbar->addWidget(m_management);
        }
    }

    auto* header = new QLabel(qt(t.grid_header), this);
    header->setObjectName(QStringLiteral("GridHeader"));
    // The view shares m_model, so the model's row counts and indexes are those on screen.
    m_grid = new ResultGridView(m_model, this);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        auto menu = make_menu();
        menu->exec(m_grid->viewport()->mapToGlobal(at));
    });
    // The menu's shortcuts work while the window is open.
    auto* delete_key = new QAction(this);
    delete_key->setShortcut(QKeySequence(Qt::Key_Delete));
    // The row check avoids a confirmation question on an empty grid.
    connect(delete_key, &QAction::triggered, this, [this] {
        if (rows() > 0) {
            delete_selected();
        }
    });
    auto* clear_key = new QAction(this);
    clear_key->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    connect(clear_key, &QAction::triggered, this, [this] {
        if (rows() > 0) {
            clear_all();
        }
    });
    addAction(delete_key);
    addAction(clear_key);

    m_status_text = new QLabel(this);
    m_status_text->setObjectName(QStringLiteral("StatusText"));
    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->setSizeGripEnabled(false);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    // Close returns Rejected; within this dialog only restore and reapply accept.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status_text, 1);
    bottom->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(banner);
    // The toolbar is hidden instead of removed when there are no buttons; it remains a child of
    // the dialog.
    if (m_main_button != nullptr) {
        layout->addWidget(toolbar);
    } else {
        toolbar->hide();
    }
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 4);
    body->addWidget(header);
    body->addWidget(m_grid, 1);
    body->addLayout(bottom);
    // Only the body stretches; banner, toolbar and status bar keep their natural heights.
    layout->addLayout(body, 1);
    layout->addWidget(m_status);
    resize(760, 460);
}

TLookBackWindow::~TLookBackWindow() = default;

std::int64_t TLookBackWindow::rows() const
{
    return m_model.data_rows();
}

QString TLookBackWindow::status_text() const
{
    return m_status_text->text();
}

QString TLookBackWindow::status_bar_text() const
{
    return m_status->currentMessage();
}

void TLookBackWindow::set_status_bar(const QString& text)
{
    m_status->showMessage(text);
    // Lets the message paint before the long store call that follows blocks the thread. User input
    // stays queued, so no other command can start meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The action buttons follow the row count and are enabled only when the reloaded grid has rows.
void TLookBackWindow::reload()
{
    m_grid->reload(m_context.store.session());
    const WindowTexts& t = texts(m_kind);
    const bool any = rows() > 0;
    m_status_text->setText(qt(any ? t.rows_status : t.empty_status));
    if (m_main_button != nullptr) {
        m_main_button->setEnabled(any);
    }
    if (m_management != nullptr) {
        m_management->setEnabled(any);
    }
}

// Clears any result of an earlier showing and unlocks the controls, so the same dialog can be
// shown again.
void TLookBackWindow::prepare()
{
    m_restore.reset();
    m_reapply.reset();
    set_controls_enabled(true);
    m_status->clearMessage();
    reload();
    m_grid->collapseAll();
}

// Enabling still leaves the action buttons off while the grid is empty.
void TLookBackWindow::set_controls_enabled(bool enabled)
{
    m_grid->set_locked(!enabled);
    m_close->setEnabled(enabled);
    if (m_main_button != nullptr) {
        m_main_button->setEnabled(enabled && rows() > 0);
    }
    if (m_management != nullptr) {
        m_management->setEnabled(enabled && rows() > 0);
    }
}

// Built anew on each request so enabled states match the rows and selection of that moment. The
// menu's parent is this dialog, but the returned unique_ptr owns it, so it is deleted when the
// caller's pointer goes out of scope after exec returns.
std::unique_ptr<QMenu> TLookBackWindow::make_menu()
{
    const bool any = rows() > 0;
    auto menu = std::make_unique<QMenu>(this);
    const auto add_exports = [&] {
        QMenu* exports = menu->addMenu(tr("Export Data"));
        exports->menuAction()->setObjectName(QStringLiteral("mmnExportData"));
        exports->addAction(tr("Export to HTML"), this, [this] { export_grid(review::GridExportFormat::Html); });
        exports->addAction(tr("Export to EXCEL"), this, [this] { export_grid(review::GridExportFormat::Excel); });
        exports->addAction(tr("Export to XML"), this, [this] { export_grid(review::GridExportFormat::Xml); });
        exports->addSeparator();
        exports->addAction(tr("Export Advanced"), this, &TLookBackWindow::export_advanced);
        exports->menuAction()->setEnabled(any);
    };
    const auto add_delete_clear = [&] {
        QAction* remove = menu->addAction(tr("Delete Selected"), this, &TLookBackWindow::delete_selected);
        remove->setShortcut(QKeySequence(Qt::Key_Delete));
        remove->setEnabled(any);
        QAction* clear = menu->addAction(tr("Clear All"), this, &TLookBackWindow::clear_all);
        clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
        clear->setEnabled(any);
    };
    switch (m_kind) {
    case LookBackKind::History:
    case LookBackKind::FailedPC:
        add_exports();
        menu->addSeparator();
        add_delete_clear();
        break;
    case LookBackKind::FailedTasks: {
        // Re-Apply in the menu does the same as the toolbar button.
        menu->addAction(tr("Re-Apply"), this, &TLookBackWindow::reapply)->setEnabled(any);
        menu->addSeparator();
        QAction* check = menu->addAction(tr("Check Connection Status"), this, [this] {
            if (m_context.check_connection) {
                m_context.check_connection(this);
            }
        });
        // Enabled only when both callbacks are set and the queue reports rows; the order of the
        // tests keeps an empty queue_has_rows from being called.
        check->setEnabled(m_context.check_connection && m_context.queue_has_rows && m_context.queue_has_rows());
        menu->addSeparator();
        add_delete_clear();
        menu->addSeparator();
        add_exports();
        break;
    }
    case LookBackKind::RestoreQuarantine:
        menu->addAction(tr("Restore All Items from Quarantine"), this, [this] { restore(false); })->setEnabled(any);
        // Needs a selection, while Restore All needs only rows.
        menu->addAction(tr("Restore Selected Items from Quarantine"), this, [this] { restore(true); })
            ->setEnabled(!m_grid->selected_ids().empty());
        menu->addSeparator();
        add_delete_clear();
        break;
    }
    return menu;
}

void TLookBackWindow::export_grid(review::GridExportFormat format)
{
    // Exports through the store session and the grid's current layout; files and dialogs come from
    // the context.
    export_grid_to_file(m_context.store.session(), m_model.layout(), format, m_context.files, m_context.dialogs);
}

void TLookBackWindow::export_advanced()
{
    export_table_advanced(m_context.store.session(), m_model.layout().table, m_context.files, m_context.dialogs);
}

void TLookBackWindow::delete_selected()
{
    // Asks first; any answer but Yes leaves the store and the grid untouched.
    if (m_context.dialogs.yes_no({"Continue delete selected item?\r", "Delete Selected Item", IconKind::Confirmation, 2,
                                  false}) != YesNo::Yes) {
        return;
    }
    set_controls_enabled(false);
    // The ids are read before clearSelection, which would otherwise leave nothing to delete.
    const auto ids = m_grid->selected_ids();
    m_grid->clearSelection();
    set_status_bar(tr("Removing Selected Items - Please Wait"));
    review::DeleteOutcome outcome;
    if (auto* session = m_context.store.session(); session != nullptr) {
        outcome = review::delete_rows(*session, m_model.layout().table, ids);
    } else {
        // With no session every selected row is counted as failed, so the status and error message
        // below still report the outcome.
        outcome.failed = ids.size();
        outcome.status = {store::StoreErrc::NotOpen, "the store is not open"};
    }
    // Controls are unlocked and the grid reloaded whether or not the delete worked, so the grid
    // shows what the store now holds.
    set_controls_enabled(true);
    reload();
    if (m_context.controls_changed) {
        // controls_changed is optional; it is called after every change attempt, successful or
        // not.
        m_context.controls_changed();
    }
    // The status line reports the outcome in both cases; a dialog follows only on failure.
    set_status_bar(QString::fromStdString(review::change_status_text("Delete Selected", outcome)));
    if (!outcome.ok()) {
        m_context.dialogs.message(
            {review::change_failure_text(m_context.store.program_folder(), "Delete Selected", outcome),
             "Delete Selected Item", IconKind::Error, 12, false});
    }
}

void TLookBackWindow::clear_all()
{
    if (m_context.dialogs.yes_no({"Continue clearing all items?\r", "Clear All", IconKind::Confirmation, 2, false}) !=
        YesNo::Yes) {
        return;
    }
    // Unlike delete_selected, the controls are not locked here, and clear_table gets the whole
    // store rather than the session.
    const review::DeleteOutcome outcome = review::clear_table(m_context.store, m_model.layout().table);
    set_status_bar(QString::fromStdString(review::change_status_text("Clear All", outcome)));
    reload();
    if (m_context.controls_changed) {
        m_context.controls_changed();
    }
    if (!outcome.ok()) {
        m_context.dialogs.message({review::change_failure_text(m_context.store.program_folder(), "Clear All", outcome),
                                   "Clear All", IconKind::Error, 12, false});
    }
}

// With selected_only false, every data row with an id is taken; rows without an id are skipped in
// both cases. Selected ids go into a set for a lookup per row.
std::vector<dispatch::QuarantineEntry> TLookBackWindow::chosen_quarantine(bool selected_only) const
{
    std::set<std::int64_t> wanted;
    if (selected_only) {
        for (const std::int64_t id : m_grid->selected_ids()) {
            wanted.insert(id);
        }
    }
    std::vector<dispatch::QuarantineEntry> rows;
    for (const QModelIndex& index : m_model.data_indexes()) {
        const auto id = m_model.row_id(index);
        if (!id || (selected_only && wanted.count(*id) == 0)) {
            continue;
        }
        const auto text = [&](std::string_view column) { return m_model.cell_text(index, column).toStdString(); };
        rows.push_back({text("DomainName"), text("MachineName"), text("MalwareName"), text("MalwareType"),
                        text("ScanDate"), text("ScanTime"), text("SavedLocation")});
    }
    return rows;
}

void TLookBackWindow::restore(bool selected_only)
{
    const MessageRequest question = selected_only
                                        ? MessageRequest{"Are you sure you want to restore selected malware items?",
                                                         "Restore Selected", IconKind::Confirmation, 2, false}
                                        : MessageRequest{"Are you sure you want to restore all malware items?",
                                                         "Restore All", IconKind::Confirmation, 2, false};
    if (m_context.dialogs.yes_no(question) != YesNo::Yes) {
        return;
    }
    // An empty choice leaves the dialog open and stores nothing.
    auto rows = chosen_quarantine(selected_only);
    if (rows.empty()) {
        return;
    }
    // The entries are kept for the caller, who reads them with take_restore after the dialog
    // returns Accepted.
    m_restore = std::move(rows);
    accept();
}

void TLookBackWindow::reapply()
{
    // The callback runs and the main button is disabled before the store work starts.
    if (m_context.controls_changed) {
        m_context.controls_changed();
    }
    if (m_main_button != nullptr) {
        m_main_button->setEnabled(false);
    }
    auto* session = m_context.store.session();
    // A missing session is turned into a NotOpen failure so both cases share the error path below.
    const auto plan = session != nullptr ? dispatch::move_failed_computers_to_queue(*session)
                                         : store::StoreResult<dispatch::ReapplyPlan>(
                                               store::StoreStatus{store::StoreErrc::NotOpen, "the store is not open"});
    if (!plan.ok()) {
        std::string text = "Failed to assign failed computers to machine queue\r";
        // A locked table gets the store's locked-tables notice instead of the raw status message.
        if (plan.status().code() == store::StoreErrc::Locked) {
            text += "\r" + store::tables_locked_notice(m_context.store.program_folder());
        } else {
            text += plan.status().message() + "\r";
        }
        m_context.dialogs.message({text, "Failed To Assign", IconKind::Error, 12, false});
        // The reload re-enables the main button when rows remain, since it was disabled above.
        reload();
        return;
    }
    set_status_bar(tr("Operation Completed Successfully - Proceed to Next Step"));
    // The plan is kept for the caller's take_reapply and the dialog closes as Accepted.
    m_reapply = *plan;
    accept();
}

std::optional<std::vector<dispatch::QuarantineEntry>> TLookBackWindow::take_restore()
{
    // Moving out of an optional leaves it engaged with a moved-from value; the reset makes a
    // second call return no value.
    auto out = std::move(m_restore);
    m_restore.reset();
    return out;
}

std::optional<dispatch::ReapplyPlan> TLookBackWindow::take_reapply()
{
    // Same as take_restore: each result can be taken once.
    auto out = std::move(m_reapply);
    m_reapply.reset();
    return out;
}

} // namespace tarvolo::app
