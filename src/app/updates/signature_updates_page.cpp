/*
 * Builds the Signature Updates page and runs its commands. The upper grid lists the downloaded
 * sets read through rows(); reload() refills it, and CheckButtonStateOfSignatureUpdateToolBar()
 * decides which buttons and menu items apply from m_running and the context's scan_running. Check
 * Updates Now uses m_worker twice: check_updates() asks the server off the GUI thread, checked()
 * returns to the GUI thread to question the user, and start_run() merges the update while posting
 * status, progress and live rows back. m_running stays true from check_updates() until checked()
 * ends the check or run_ended() finishes the run.
 */
#include "app/updates/signature_updates_page.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/grids/risk_delegate.h"
#include "app/message_dialog.h"
#include "app/updates/update_windows.h"
#include "engine/script_lint.h"
#include "updates/signature_updates.h"

namespace tarvolo::app {

namespace {

// Shown in the context menu in place of the commands while a scan runs.
constexpr const char* kWaitItem =
    "PLEASE WAIT FOR ALL ACTIVE THREADS TO COMPLETE - CLICK TO TERMINATE ALL RUNNING THREADS";

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Read-only grid with whole-row selection, no row numbers and a stretched last column; it starts
// with zero rows.
QTableWidget* make_grid(QWidget* parent, const QStringList& headers, const char* name)
{
    auto* grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setHorizontalHeaderLabels(headers);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

} // namespace

SignatureUpdatesPage::SignatureUpdatesPage(SignatureUpdatesContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("SignatureUpdates"));
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    m_view = new QPushButton(tr("&View Update"), this);
    m_view->setObjectName(QStringLiteral("btnViewUpdateSignUpdate"));
    m_check = new QPushButton(tr("Check Updates Now"), this);
    m_check->setObjectName(QStringLiteral("btnCheckUpdatesNow"));
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancelUpdate"));
    // Cancel is visible only during an update run, from start_run() until run_ended().
    m_cancel->setVisible(false);
    toolbar->addWidget(m_view);
    toolbar->addWidget(m_check);
    toolbar->addWidget(m_cancel);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);
    connect(m_view, &QPushButton::clicked, this, &SignatureUpdatesPage::btnViewUpdateSignUpdateClick);
    connect(m_check, &QPushButton::clicked, this, &SignatureUpdatesPage::check_updates);
    connect(m_cancel, &QPushButton::clicked, this, &SignatureUpdatesPage::cancel_update);

    m_grid = make_grid(this, {tr("Signature Name"), tr("Signature Path"), tr("Definitions Count"), tr("Download Date")},
                       "SignatureUpdatesGrid");
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setWordWrap(false);
    // The Signature Path column stretches instead of the last column.
    m_grid->horizontalHeader()->setStretchLastSection(false);
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter routes Delete, Ctrl+Delete, Return and Enter on the grid to the page's commands.
    m_grid->installEventFilter(this);
    layout->addWidget(m_grid, 2);
    // A double-click during a scan does nothing; the view handler itself also refuses while an
    // update is running.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (!m_context.scan_running()) {
            btnViewUpdateSignUpdateClick();
        }
    });
    prepare_menu();
    // Visibility is refreshed first, so the menu shows either the commands or the wait item for
    // the current scan state.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        CheckButtonStateOfSignatureUpdateToolBar();
        m_menu->exec(m_grid->viewport()->mapToGlobal(at));
    });

    m_live_box = new QWidget(this);
    auto* live_layout = new QVBoxLayout(m_live_box);
    live_layout->setContentsMargins(0, 0, 0, 0);
    m_status = new QLabel(m_live_box);
    m_status->setObjectName(QStringLiteral("UpdateStatus"));
    m_progress = new QProgressBar(m_live_box);
    m_progress->setObjectName(QStringLiteral("UpdateProgress"));
    m_progress->setFormat(tr("%v of %m updates"));
    m_live = make_grid(m_live_box, {tr("Name"), tr("Type"), tr("Update Kind"), tr("Risk")}, "LiveSignatureUpdate");
    m_live->setItemDelegateForColumn(3, new RiskDelegate(m_live));
    m_live->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    live_layout->addWidget(m_status);
    live_layout->addWidget(m_progress);
    live_layout->addWidget(m_live, 1);
    // Hidden until start_run() begins an update.
    m_live_box->setVisible(false);
    layout->addWidget(m_live_box, 3);
    // prepare_menu() must run before this, because reload() ends in the button-state check that
    // uses the menu actions.
    reload();
}

SignatureUpdatesPage::~SignatureUpdatesPage()
{
    // Asks a running check or update to stop; std::jthread's destructor then joins the worker.
    m_worker.request_stop();
}

void SignatureUpdatesPage::prepare_menu()
{
    m_menu = new QMenu(this);
    m_view_action = m_menu->addAction(tr("&View Update"), this, &SignatureUpdatesPage::btnViewUpdateSignUpdateClick);
    m_menu->addSeparator();
    m_delete_action =
        m_menu->addAction(tr("&Delete Selected"), this, &SignatureUpdatesPage::mmnSignatureUpdatesDeleteClick);
    // The keys are also handled in eventFilter, so the grid reacts to them whether or not the menu
    // is open.
    m_delete_action->setShortcut(QKeySequence(Qt::Key_Delete));
    m_clear_action = m_menu->addAction(tr("&Clear All"), this, &SignatureUpdatesPage::mmnSignatureUpdatesClearAllClick);
    m_clear_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    m_menu->addSeparator();
    // No slot is connected; the item is only visible while a scan runs.
    m_wait_action = m_menu->addAction(QString::fromLatin1(kWaitItem));
}

std::vector<updates::SetRow> SignatureUpdatesPage::rows() const
{
    std::vector<updates::SetRow> out;
    // With no open session the list is empty, so the grid shows no rows.
    if (store::Session* session = m_context.store.session()) {
        updates::list_sets(*session, out);
    }
    return out;
}

int SignatureUpdatesPage::run_modal(QDialog& dialog)
{
    return m_context.run_modal ? m_context.run_modal(dialog) : dialog.exec();
}

void SignatureUpdatesPage::reload()
{
    const auto sets = rows();
    // Dropping to zero rows first removes every old item before the new count is set.
    m_grid->setRowCount(0);
    m_grid->setRowCount(static_cast<int>(sets.size()));
    for (int row = 0; row < static_cast<int>(sets.size()); ++row) {
        const auto& set = sets[static_cast<std::size_t>(row)];
        int column = 0;
        // Cells follow the header order: name, path, definitions count, download date.
        for (const std::string* text : {&set.name, &set.path, &set.count, &set.date}) {
            m_grid->setItem(row, column++, new QTableWidgetItem(q(*text)));
        }
    }
    // Column 1 stretches, so only the other columns fit their contents.
    for (int column : {0, 2, 3}) {
        m_grid->resizeColumnToContents(column);
    }
    // A current row gives View Update and Enter a target.
    if (!sets.empty() && m_grid->currentRow() < 0) {
        m_grid->setCurrentCell(0, 0);
    }
    CheckButtonStateOfSignatureUpdateToolBar();
}

void SignatureUpdatesPage::CheckButtonStateOfSignatureUpdateToolBar()
{
    // An empty scan_running callback counts as no scan.
    const bool scanning = m_context.scan_running && m_context.scan_running();
    const bool has_rows = m_grid->rowCount() > 0;
    m_view->setEnabled(has_rows && !scanning && !m_running);
    m_check->setEnabled(!scanning && !m_running);
    // During a scan the commands are hidden; during an update they stay visible but disabled, as
    // they are when the grid has no rows.
    for (QAction* action : {m_view_action, m_delete_action, m_clear_action}) {
        action->setVisible(!scanning);
        action->setEnabled(has_rows && !m_running);
    }
    m_wait_action->setVisible(scanning);
}

void SignatureUpdatesPage::btnViewUpdateSignUpdateClick()
{
    const int row = m_grid->currentRow();
    if (row < 0 || m_running) {
        return;
    }
    const QString name = m_grid->item(row, 0)->text();
    std::filesystem::path folder;
    std::vector<store::Definition> definitions;
    // m_viewed_set is recorded only when the set's folder is found, before its definitions are
    // read.
    std::string error = updates::find_set(m_context.store, name.toStdString(), folder);
    if (error.empty()) {
        m_viewed_set = folder;
        error = updates::read_set(m_context.store, folder, definitions);
    }
    // After an error the window still opens, showing whatever definitions were read, possibly
    // none.
    if (!error.empty()) {
        m_context.dialogs.message({"Failed to open signature data with Risk Level support\r\rRisk Level will not be "
                                   "displayed in this version of database\r" +
                                       error + "\r",
                                   "Signature Data", IconKind::Error, 5, false});
    }
    TMachineDefinitionsFromSignatureUpdate window(this);
    window.show_definitions(name, definitions);
    run_modal(window);
}

void SignatureUpdatesPage::mmnSignatureUpdatesDeleteClick()
{
    // Needs a selection and no scan or update; with three selected rows, three names are passed to
    // forget_set.
    if (m_running || m_context.scan_running() || m_grid->selectedItems().isEmpty()) {
        return;
    }
    if (m_context.dialogs.yes_no({"Continue delete selected item?\r", "Delete Selected Item", IconKind::Confirmation, 2,
                                  false}) != YesNo::Yes) {
        return;
    }
    // Names are collected before clearSelection(), which would empty selectedRows().
    std::vector<std::string> names;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows(0)) {
        names.push_back(index.data().toString().toStdString());
    }
    m_grid->clearSelection();
    for (const auto& name : names) {
        std::string ignored; // a row that cannot be deleted is skipped
        // Each name is handled on its own; the reload afterwards shows any rows that remain.
        updates::forget_set(*m_context.store.session(), name, ignored);
    }
    reload();
}

void SignatureUpdatesPage::mmnSignatureUpdatesClearAllClick()
{
    if (m_running || m_context.scan_running()) {
        return;
    }
    if (m_context.dialogs.yes_no(
            {"Do you want to clear all items?\r", "Clear Items", IconKind::Confirmation, 2, false}) != YesNo::Yes) {
        return;
    }
    // The viewed folder is forgotten even if clearing then fails.
    m_viewed_set.clear();
    if (const auto error = updates::clear_sets(m_context.store); !error.empty()) {
        m_context.dialogs.message(
            {"Failed to clear the signature updates.\r\r" + error + "\r", "Clear Items", IconKind::Error, 4, false});
    }
    reload();
}

bool SignatureUpdatesPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // While a scan or update runs, Delete, Return and Enter on the grid are swallowed so no
        // command starts.
        if (m_context.scan_running() || m_running) {
            if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                return true;
            }
        } else if (key->key() == Qt::Key_Delete) {
            // Ctrl+Delete clears all rows; plain Delete removes only the selected ones.
            if (key->modifiers() & Qt::ControlModifier) {
                mmnSignatureUpdatesClearAllClick();
            } else {
                mmnSignatureUpdatesDeleteClick();
            }
            return true;
        } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            btnViewUpdateSignUpdateClick();
            return true;
        }
    }
    // All other keys and events take the normal path.
    return QWidget::eventFilter(watched, event);
}

namespace {

// The settings are copied once, so the worker uses fixed options even if they change during the
// run.
updates::UpdateContext make_update_context(const SignatureUpdatesContext& page, store::Session& session)
{
    const settings::Options options = page.settings.snapshot();
    updates::UpdateContext out;
    out.program_folder = page.store.program_folder();
    out.session = &session;
    out.store_options = page.store.options();
    out.connection = updates::connection_from(options.SignatureUpdatesSettings);
    out.archive_password = options.SignatureUpdatesSettings.ArchivePassword.reveal();
    // Keys come from the data folder and the options; an empty data folder leaves only the
    // setting's keys.
    out.trusted_keys = updates::trusted_keys(page.data_folder, options);
    out.linter = &engine::definition_checker();
    return out;
}

} // namespace

void SignatureUpdatesPage::check_updates()
{
    if (m_running) {
        return;
    }
    // The page is marked running and its buttons disabled before the window is told to lock.
    m_running = true;
    CheckButtonStateOfSignatureUpdateToolBar();
    emit update_started();
    emit status_text(tr("Checking for signature updates"));
    // The worker gets its own session instead of sharing the page's.
    auto session = m_context.store.GetNewSession();
    if (!session.ok()) {
        // A session that cannot be opened ends the check through the not-fetched path, which also
        // resets m_running.
        checked(session.status().message(), false, 0, 0, {});
        return;
    }
    auto context = make_update_context(m_context, **session);
    // The lambda holds its own copy of the context, and owned takes over the session that
    // context.session points to, keeping it alive for the thread's whole run.
    m_worker = std::jthread(
        [this, context, owned = std::shared_ptr<store::Session>(std::move(*session))](std::stop_token stop) mutable {
            // The thread's stop token reaches the connection, so request_stop() from the
            // destructor or Cancel can interrupt it.
            context.connection.stop = stop;
            const auto check = updates::check_for_updates(context);
            // this lives on the GUI thread, so the result is queued there and checked() never runs
            // on the worker.
            QMetaObject::invokeMethod(
                this, [this, check] { checked(check.error, check.fetched, check.local, check.newest, check.message); });
        });
}

void SignatureUpdatesPage::checked(std::string error, bool fetched, std::int64_t local, std::int64_t newest,
                                   std::string message)
{
    // The worker's last act was to queue this call, so the join waits only for the thread to exit;
    // no worker exists when check_updates() calls this directly.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // Clears the running state and status text and re-enables the buttons before update_ended
    // unlocks the window.
    auto end_check = [this] {
        m_running = false;
        emit status_text({});
        CheckButtonStateOfSignatureUpdateToolBar();
        emit update_ended();
    };
    // A failed fetch is handled first, then a fetch error, then the version comparison.
    if (!fetched) {
        end_check();
        if (m_context.dialogs.yes_no(
                {"Connection failed to signature server!\r\rMake sure you have a direct internet connection or apply "
                 "your\rinternet proxy settings in the signature connection dialog.\r\rDo you want to apply settings "
                 "now?\r",
                 "Failed To Download Signatures", IconKind::Error, 7, false}) == YesNo::Yes &&
            m_context.connection_settings) {
            m_context.connection_settings();
        }
        return;
    }
    if (!error.empty()) {
        end_check();
        m_context.dialogs.message({"Failed to fetch data from signaturedb.txt\r" + error + "\r", "Failed To Fetch",
                                   IconKind::Error, 3, false});
        return;
    }
    // Local 40 and online 40 gives the first message; a local version above the online one, such
    // as 42 and 40, gives the second.
    if (local >= newest) {
        end_check();
        m_context.dialogs.message({local == newest ? "You have the latest signature updates, no need to update!\r"
                                                   : "You have the latest signatures, no need to update!\r",
                                   "Latest Signatures", IconKind::Information, 2, false});
        return;
    }
    // For local 37 and online 40 the question reports 3 missing updates.
    const std::string question = "Signature updates are ready to be downloaded\r\r" + message +
                                 "\r\rLocal signature "
                                 "version  : " +
                                 std::to_string(local) + "\rOnline signature version : " + std::to_string(newest) +
                                 "\r\rYou are missing " + std::to_string(newest - local) +
                                 " signature updates\r\rDownload and update now?";
    if (m_context.dialogs.yes_no({question, "Signature Update", IconKind::Confirmation, 11, false}) != YesNo::Yes) {
        end_check();
        return;
    }
    // The bar counts merged updates: for local 37 and online 40 the range is 0..3, shown as "0 of
    // 3 updates".
    m_progress->setRange(0, static_cast<int>(newest - local));
    m_progress->setValue(0);
    // m_running stays true; run_ended() will clear it.
    start_run(newest);
}

void SignatureUpdatesPage::start_run(std::int64_t newest)
{
    emit status_text(tr("Preparing Updates of Signatures"));
    m_status->setText(tr("Preparing Updates of Signatures"));
    m_live->setRowCount(0);
    m_live_box->setVisible(true);
    m_cancel->setVisible(true);
    m_cancel->setEnabled(true);
    // A fresh session is opened for the run, separate from the one used by the check.
    auto session = m_context.store.GetNewSession();
    if (!session.ok()) {
        run_ended(session.status().message());
        return;
    }
    auto context = make_update_context(m_context, **session);
    // The event callbacks run on the worker thread; each copies its data and queues the widget
    // changes onto the GUI thread.
    context.events.status = [this](const std::string& text) {
        QMetaObject::invokeMethod(this, [this, text = q(text)] {
            m_status->setText(text);
            emit status_text(text);
        });
    };
    // merged is the running count of merged updates and is set directly as the bar value.
    context.events.progress = [this](std::int64_t merged) {
        QMetaObject::invokeMethod(this, [this, merged] { m_progress->setValue(static_cast<int>(merged)); });
    };
    context.events.live = [this](const updates::LiveLine& line) {
        QMetaObject::invokeMethod(this, [this, line] {
            const int row = m_live->rowCount();
            m_live->insertRow(row);
            int column = 0;
            for (const std::string* text : {&line.name, &line.type, &line.kind, &line.risk}) {
                m_live->setItem(row, column++, new QTableWidgetItem(q(*text)));
            }
        });
    };
    // As in check_updates, the lambda owns its context and session, and the stop token feeds the
    // connection.
    m_worker = std::jthread([this, context, newest, owned = std::shared_ptr<store::Session>(std::move(*session))](
                                std::stop_token stop) mutable {
        context.connection.stop = stop;
        const auto run = updates::run_signature_update(context, newest);
        // Only the error string goes back; an empty string means the run completed.
        QMetaObject::invokeMethod(this, [this, error = run.error] { run_ended(error); });
    });
}

void SignatureUpdatesPage::cancel_update()
{
    // Only a request: the worker finishes merging the current update, then run_ended() follows
    // through the queued call.
    m_worker.request_stop();
    m_cancel->setEnabled(false);
    m_status->setText(tr("Cancelling after the update being merged, please wait..."));
}

void SignatureUpdatesPage::run_ended(std::string error)
{
    // The worker has already queued this call, so joining here returns once the thread exits.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_running = false;
    m_cancel->setVisible(false);
    // After an error the live list stays visible if it has lines, showing how far the run got;
    // otherwise it is hidden.
    m_live_box->setVisible(!error.empty() && m_live->rowCount() > 0);
    emit status_text({});
    // The grid is refilled with the newly merged sets before update_ended, so listeners recount
    // fresh data.
    reload();
    emit update_ended();
    if (!error.empty()) {
        m_status->setText(q(error));
        m_context.dialogs.message(
            {"The signature update stopped.\r\r" + error + "\r", "Signature Update", IconKind::Error, 4, false});
    }
}

std::optional<std::vector<engine::UpdateSet>> SignatureUpdatesPage::choose_sets_for_scan()
{
    // The same rows as the grid, read again from the store.
    const auto sets = rows();
    if (sets.empty()) {
        m_context.dialogs.message(
            {"No downloaded signature updates available!\r", "Signature Updates", IconKind::Information, 2, false});
        return std::nullopt;
    }
    TMachineScanFromSignatureUpdates window(this);
    window.FillSignatureNames(sets);
    // Closing the window without accepting, or accepting with nothing chosen, gives nothing.
    if (run_modal(window) != QDialog::Accepted || window.chosen().empty()) {
        return std::nullopt;
    }
    std::vector<engine::UpdateSet> chosen;
    for (const auto& set : window.chosen()) {
        std::filesystem::path folder;
        // The first chosen set whose folder cannot be found cancels the whole choice after its
        // error is shown.
        if (const auto error = updates::find_set(m_context.store, set.name, folder); !error.empty()) {
            m_context.dialogs.message({error + "\r", "Signature Updates", IconKind::Error, 2, false});
            return std::nullopt;
        }
        chosen.push_back({set.name, folder});
    }
    return chosen;
}

} // namespace tarvolo::app
