/*
 * Runs the automatic network scan window. The toolbar and options panel start a TEnumComputers
 * search; its reports fill both the stored tree table and the enumeration tree, and tree nodes
 * dropped on the queue grid are appended to the machine queue. The search reports from its own
 * threads: OnNewUnit queues each result under m_mutex and posts take_reports to this window's
 * thread, while OnComplete posts finish, which drains the last reports, waits for the search and
 * re-enables input. While m_scanning is set, scans, tree edits, scan menu items and closing are
 * refused. Store failures are shown in the status bar.
 */
#include "app/network/network_enumeration_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/network/enumeration_tree.h"
#include "dispatch/scan_choice.h"
#include "targets/enumeration_memory.h"

namespace tarvolo::app {

namespace {

// Handed to every search as SearchLimit.
constexpr int kSearchLimit = 99999;
constexpr const char* kCompleted = "Operation Completed Successfully";
// Shown as the only, disabled, item of the queue menu while the queue is empty.
constexpr const char* kNothingQueued = "NO COMPUTERS AVAILABLE, DRAG/DROP FROM THE CONTROL ABOVE TO SCANNING QUEUE";

bool carries_nodes(const QMimeData* data)
{
    // Only drags that carry the tree's own MIME type are taken; any other drag falls through to
    // the base filter.
    return data != nullptr && data->hasFormat(QString::fromLatin1(EnumerationTree::kMimeType));
}

QCheckBox* check_box(const QString& caption, const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QSpinBox* spin_box(int low, int high, int value, const char* name, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

} // namespace

TMachineNetworkEnumeration::TMachineNetworkEnumeration(WizardContext& context, QWidget* parent)
    : TQueueWizardWindow(context, QStringLiteral("TMachineNetworkEnumeration"), tr("Automatic Network Scanning"),
                         parent)
{
    m_tools = new QToolBar(this);
    m_tools->setObjectName(QStringLiteral("EnumerationTools"));
    m_tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The same slot is reached from the tree's context menu.
    m_scan_action = m_tools->addAction(style()->standardIcon(QStyle::SP_BrowserReload), tr("Scan Network Now"), this,
                                       &TMachineNetworkEnumeration::scan_network_now);
    m_scan_action->setObjectName(QStringLiteral("ScanNetworkNow"));
    m_cancel_action = m_tools->addAction(style()->standardIcon(QStyle::SP_BrowserStop), tr("Cancel Scan"), this,
                                         &TMachineNetworkEnumeration::cancel_scan);
    m_cancel_action->setObjectName(QStringLiteral("CancelScan"));
    // Cancel is enabled only while a search runs, through set_inputs_enabled.
    m_cancel_action->setEnabled(false);

    m_tree = new EnumerationTree(this);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &TMachineNetworkEnumeration::show_tree_menu);

    auto* top = new QHBoxLayout;
    top->addWidget(m_tree, 1);
    top->addWidget(build_options());
    auto* upper = new QWidget(this);
    auto* upper_layout = new QVBoxLayout(upper);
    upper_layout->setContentsMargins(0, 0, 0, 0);
    upper_layout->addWidget(m_tools);
    upper_layout->addLayout(top, 1);
    auto* description = new QLabel(
        tr("Drag/drop hosts/ips over to machine queue to perform scanning on hosts available in the queue."), upper);
    description->setObjectName(QStringLiteral("Description"));
    upper_layout->addWidget(description);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(upper);
    split->addWidget(grid());
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    body()->addWidget(split, 1);

    // The drop side of the drag: the queue grid takes nodes of the tree.
    grid()->setAcceptDrops(true);
    // Drag events of an item view reach its viewport, so the viewport must accept drops and is
    // filtered by eventFilter below.
    grid()->viewport()->setAcceptDrops(true);
    grid()->viewport()->installEventFilter(this);
    // Edits made in the grid itself also refresh the scan state.
    connect(grid(), &QueueGrid::queue_edited, this, [this] { refresh_scan_state(); });
    // The queue grid's context menu begins with the items built by add_queue_menu_items.
    grid()->leading_items = [this](QMenu& menu) { return add_queue_menu_items(menu); };

    m_found = new QLabel(status_bar());
    m_found->setObjectName(QStringLiteral("FoundText"));
    m_found->setMinimumWidth(160);
    status_bar()->insertWidget(0, m_found);

    resize(1000, 720);
    // Windows Networking starts checked, so this first disables the Active Directory options.
    update_method_options();
    reload_tree();
    refresh_scan_state();
}

TMachineNetworkEnumeration::~TMachineNetworkEnumeration()
{
    // The search reports into this window: it ends before the window goes.
    if (m_search) {
        // Once m_cancel is set, every later OnNewUnit returns false; SetActive(false) asks the
        // search to stop, and Wait blocks until it ends, so no callback runs against a destroyed
        // window.
        m_cancel = true;
        m_search->SetActive(false);
        m_search->Wait();
    }
}

QWidget* TMachineNetworkEnumeration::build_options()
{
    m_options = new QWidget(this);
    m_options->setObjectName(QStringLiteral("Options"));
    auto* method = new QGroupBox(tr(" Search method "), m_options);
    m_browse = new QRadioButton(tr("Windows Networking"), method);
    m_browse->setObjectName(QStringLiteral("WindowsNetworking"));
    m_browse->setChecked(true);
    m_directory = new QRadioButton(tr("Active Directory"), method);
    m_directory->setObjectName(QStringLiteral("ActiveDirectory"));
    auto* method_layout = new QVBoxLayout(method);
    method_layout->addWidget(m_browse);
    method_layout->addWidget(m_directory);
    connect(m_directory, &QRadioButton::toggled, this, &TMachineNetworkEnumeration::update_method_options);

    auto* options = new QGroupBox(tr(" Options "), m_options);
    // Ping time-out of 100..100000 ms (default 1000); 1..300 threads (default 50).
    m_timeout = spin_box(100, 100000, 1000, "PingTimeout", options);
    m_threads = spin_box(1, 300, 50, "ThreadsCount", options);
    m_online_only = check_box(tr("Enumerate only online computers"), "OnlineOnly", options);
    m_resolve = check_box(tr("Resolve IP addresses (no affect for IP Range method)"), "ResolveAddresses", options);
    auto* form = new QFormLayout(options);
    form->addRow(tr("Ping timeout, msec"), m_timeout);
    form->addRow(tr("Threads count"), m_threads);
    form->addRow(m_online_only);
    form->addRow(m_resolve);

    m_directory_options = new QGroupBox(tr(" Active Directory method options "), m_options);
    m_directory_options->setObjectName(QStringLiteral("DirectoryOptions"));
    m_ou_location =
        check_box(tr("Use OU instead domain name in the \"Location\" field"), "OuLocation", m_directory_options);
    m_netbios = check_box(tr("Resolve NETBIOS names"), "NetbiosNames", m_directory_options);
    auto* directory_layout = new QVBoxLayout(m_directory_options);
    directory_layout->addWidget(m_ou_location);
    directory_layout->addWidget(m_netbios);

    auto* layout = new QVBoxLayout(m_options);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(method);
    layout->addWidget(options);
    layout->addWidget(m_directory_options);
    layout->addStretch(1);
    return m_options;
}

void TMachineNetworkEnumeration::update_method_options()
{
    // Kept in step with the Active Directory radio button through its toggled signal.
    m_directory_options->setEnabled(m_directory->isChecked());
}

QString TMachineNetworkEnumeration::found_text() const
{
    return m_found->text();
}

void TMachineNetworkEnumeration::reload_tree()
{
    store::Session* session = m_context.store.session();
    // Without a store session the tree is just emptied, and no message is shown.
    if (session == nullptr) {
        m_tree->show_rows({});
        return;
    }
    const auto rows = targets::read_tree(*session);
    // On a read failure the tree is emptied as well, so stale nodes never stand next to the error.
    if (!rows.ok()) {
        m_tree->show_rows({});
        set_status("The enumeration tree cannot be read: " + rows.status().message());
        return;
    }
    m_tree->show_rows(*rows);
}

void TMachineNetworkEnumeration::prepare_opening()
{
    if (store::Session* session = m_context.store.session()) {
        // If the grid table cannot be rebuilt, the user is told to run an enumeration first; the
        // tree is reloaded and collapsed either way.
        if (const auto rebuilt = targets::rebuild_grid(*session); !rebuilt.ok()) {
            m_context.dialogs.message(
                {"Please execute enumeration first\r", "Enumeration Missing", IconKind::Error, 2, false});
        }
    }
    reload_tree();
    m_tree->collapseAll();
}

void TMachineNetworkEnumeration::set_inputs_enabled(bool enabled)
{
    // With enabled false (a scan running), the options, the scan action, dragging out of the tree
    // and the grid are off and cancel is on; scan_now also needs at least one queued row.
    m_options->setEnabled(enabled);
    m_scan_action->setEnabled(enabled);
    m_cancel_action->setEnabled(!enabled);
    m_tree->setDragEnabled(enabled);
    grid()->setEnabled(enabled);
    scan_now()->setEnabled(enabled && grid()->rows() > 0);
    if (enabled) {
        // Enabling m_options enables all its children, so the Active Directory group is set back
        // to follow the radio button.
        update_method_options();
    }
}

void TMachineNetworkEnumeration::scan_network_now()
{
    // A second start from the toolbar or the menu is ignored while a search runs.
    if (m_scanning) {
        return;
    }
    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        m_context.dialogs.message({"The program database is not open: the network cannot be scanned.\r",
                                   "Automatic Network Scanning", IconKind::Error, 2, false});
        return;
    }
    // A new search starts a new queue; the computers already queued are not dropped unasked.
    if (const int queued = grid()->rows(); queued > 0) {
        // For example, with 12 queued computers the question reads "(12 computer(s))".
        const MessageRequest question{"Scanning the network empties the machine queue first (" +
                                          std::to_string(queued) + " computer(s)).\r\rContinue?\r",
                                      "Scan Network Now", IconKind::Confirmation, 3, false};
        if (m_context.dialogs.yes_no(question) != YesNo::Yes) {
            return;
        }
    }
    // The tree memory is emptied before the queue; a failure at either step returns before any
    // search starts, with the earlier step already done.
    if (const auto cleared = targets::clear_enumeration_memory(*session); !cleared.ok()) {
        set_status("The enumeration tree cannot be emptied: " + cleared.message());
        return;
    }
    if (const auto emptied = m_context.store.EmptyTable(store::Table::MachineQueue); !emptied.ok()) {
        set_status("The machine queue cannot be emptied: " + emptied.message());
        return;
    }
    // The grid and other listeners see the empty queue before the search begins.
    grid()->reload();
    notify_queue_changed(m_context);
    m_tree->show_rows({});
    m_found->clear();
    set_status("Executing ...");

    // The base method comes from the radio buttons, then flags are OR-ed in; NETBIOS_NAMES is
    // added only with Active Directory, so a box left checked from that mode is ignored under
    // Windows Networking.
    targets::TEnumerationMethod method = m_directory->isChecked() ? targets::AD : targets::WIN_INET_API;
    if (m_online_only->isChecked()) {
        method |= targets::ONLINE_ONLY;
    }
    if (m_resolve->isChecked()) {
        method |= targets::IP_RESOLVE;
    }
    if (m_directory->isChecked() && m_netbios->isChecked()) {
        method |= targets::NETBIOS_NAMES;
    }
    // This destroys the previous search, if any; finish waited for it before m_scanning was
    // cleared.
    m_search = std::make_unique<targets::TEnumComputers>();
    m_search->Method = method;
    m_search->ThreadCount = m_threads->value();
    m_search->PingTimeout = static_cast<std::uint32_t>(m_timeout->value());
    m_search->SearchLimit = kSearchLimit;
    // Reports arrive on the search's threads: they are handed over and taken on this one.
    m_search->OnNewUnit = [this](const targets::TEnumerationResult& unit) {
        // Only the report that finds the list empty posts take_reports, so a burst of 50 reports
        // costs one queued call, which then takes all 50.
        bool first = false;
        {
            const std::lock_guard lock(m_mutex);
            first = m_reports.empty();
            m_reports.push_back(unit);
        }
        if (first) {
            QMetaObject::invokeMethod(this, &TMachineNetworkEnumeration::take_reports, Qt::QueuedConnection);
        }
        // Becomes false once cancel_scan or the destructor sets m_cancel.
        return !m_cancel.load();
    };
    m_search->OnComplete = [this](bool stopped) {
        // finish touches widgets and the store, so it is posted to the window's thread together
        // with the stopped flag.
        QMetaObject::invokeMethod(
            this, [this, stopped] { finish(stopped); }, Qt::QueuedConnection);
    };
    // m_cancel is reset before SetActive, so the new search's first report does not see an earlier
    // cancel.
    m_cancel = false;
    m_scanning = true;
    set_inputs_enabled(false);
    m_search->SetActive(true);
}

void TMachineNetworkEnumeration::take_reports()
{
    std::vector<targets::TEnumerationResult> reports;
    {
        const std::lock_guard lock(m_mutex);
        // The swap takes every pending report and leaves the shared list empty, so the next report
        // posts a new call.
        reports.swap(m_reports);
    }
    // A call posted after finish already drained the list stops here.
    if (reports.empty()) {
        return;
    }
    store::Session* session = m_context.store.session();
    for (const auto& unit : reports) {
        // Without a session, reports are only shown; a report that cannot be stored is left out of
        // the tree too, so the tree matches the table.
        if (session != nullptr) {
            if (const auto written = targets::record_unit(*session, unit); !written.ok()) {
                set_status(unit.name + " cannot be kept: " + written.message());
                continue;
            }
        }
        m_tree->add_unit(unit);
    }
    if (QTreeWidgetItem* root = m_tree->root()) {
        root->setExpanded(true);
    }
    // The last report's found_count is shown as the running total.
    const auto& last = reports.back();
    m_found->setText(QStringLiteral("Found: %1 units").arg(last.found_count));
    // After a cancel the status line is no longer overwritten with progress.
    if (!m_cancel) {
        set_status("New unit: " + last.name + ". Continue executing ...");
    }
}

void TMachineNetworkEnumeration::finish(bool stopped)
{
    // Reports queued before completion may not have been taken yet; draining them first means none
    // is lost before the reload below.
    take_reports();
    if (m_search) {
        // Waiting before clearing m_scanning means a new scan cannot start while the old threads
        // still run.
        m_search->Wait();
    }
    m_scanning = false;
    std::int64_t found = 0;
    if (store::Session* session = m_context.store.session()) {
        // The total comes from the grid table and stays 0 without a session or when the count
        // fails.
        if (const auto counted = session->count(store::Table::NetworkEnumerationMemoryGrid); counted.ok()) {
            found = *counted;
        }
    }
    // Reloading from the table replaces the nodes added one by one, so the tree shows exactly what
    // was stored.
    reload_tree();
    if (QTreeWidgetItem* root = m_tree->root()) {
        root->setExpanded(true);
    }
    set_status(std::string(stopped ? "Terminated" : "Finished") +
               " ... Available Computers Found: " + std::to_string(found));
    set_inputs_enabled(true);
}

void TMachineNetworkEnumeration::cancel_scan()
{
    if (!m_scanning || !m_search) {
        return;
    }
    // This only asks the search to stop; m_scanning stays set and input stays off until finish
    // arrives through OnComplete.
    m_cancel = true;
    m_search->SetActive(false);
    m_found->setText(tr("Terminating ..."));
    // Disabled so that a second press does nothing while the search winds down.
    m_cancel_action->setEnabled(false);
}

bool TMachineNetworkEnumeration::refuse_while_scanning()
{
    if (!m_scanning) {
        return false;
    }
    m_context.dialogs.message({"Please wait for the scan to complete before closing the dialog\r", "Closing Dialog",
                               IconKind::Warning, 2, false});
    return true;
}

void TMachineNetworkEnumeration::reject()
{
    // Escape and the close button both go through refuse_while_scanning, so neither closes the
    // window during a scan.
    if (!refuse_while_scanning()) {
        TQueueWizardWindow::reject();
    }
}

void TMachineNetworkEnumeration::closeEvent(QCloseEvent* event)
{
    if (refuse_while_scanning()) {
        event->ignore();
        return;
    }
    TQueueWizardWindow::closeEvent(event);
}

void TMachineNetworkEnumeration::queue_edited()
{
    // Every queue change reloads the grid, notifies other windows, refreshes the scan state, then
    // makes the first row current.
    grid()->reload();
    notify_queue_changed(m_context);
    refresh_scan_state();
    grid()->make_first_row_current();
}

void TMachineNetworkEnumeration::add_all_to_queue()
{
    store::Session* session = m_context.store.session();
    if (session == nullptr || m_scanning) {
        return;
    }
    const auto tree = targets::read_tree(*session);
    if (!tree.ok()) {
        set_status("The enumeration tree cannot be read: " + tree.status().message());
        return;
    }
    // Add All replaces the queue: it is emptied first, then every unit of the tree table is
    // appended.
    if (const auto emptied = m_context.store.EmptyTable(store::Table::MachineQueue); !emptied.ok()) {
        set_status("The machine queue cannot be emptied: " + emptied.message());
        return;
    }
    const auto entries = targets::all_unit_entries(*tree);
    const auto outcome = dispatch::append_machine_queue(*session, entries);
    queue_edited();
    // queue_edited runs even after a partial append, so the grid shows whatever was written.
    set_status(outcome.status.ok() ? std::string(kCompleted)
                                   : "Not all computers were added: " + outcome.status.message());
}

bool TMachineNetworkEnumeration::drop_nodes(const QMimeData& data)
{
    store::Session* session = m_context.store.session();
    if (session == nullptr || !carries_nodes(&data)) {
        return false;
    }
    const auto tree = targets::read_tree(*session);
    if (!tree.ok()) {
        set_status("The enumeration tree cannot be read: " + tree.status().message());
        return false;
    }
    // The keys are resolved against the table as read now; keys whose rows are gone since the drag
    // add nothing.
    const auto rows = EnumerationTree::rows_for(data.data(QString::fromLatin1(EnumerationTree::kMimeType)), *tree);
    const auto entries = targets::dragged_entries(*tree, rows);
    if (entries.empty()) {
        return false;
    }
    const auto outcome = dispatch::append_machine_queue(*session, entries);
    queue_edited();
    set_status(outcome.status.ok() ? std::string(kCompleted)
                                   : "Not all computers were added: " + outcome.status.message());
    // True only when at least one entry was written; eventFilter accepts the drop either way.
    return outcome.written > 0;
}

bool TMachineNetworkEnumeration::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid()->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (carries_nodes(drag->mimeData())) {
                // Accepting enter and move lets the drop happen; returning true keeps the grid's
                // own drag handling from seeing the event.
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (carries_nodes(drop->mimeData())) {
                drop_nodes(*drop->mimeData());
                // The drop is accepted whether or not any entry was added.
                drop->acceptProposedAction();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    // Other events, and events of other watched objects, go to the base filter.
    return TQueueWizardWindow::eventFilter(watched, event);
}

void TMachineNetworkEnumeration::delete_selected_nodes()
{
    store::Session* session = m_context.store.session();
    // Does nothing without a session, during a scan, or when the tree is empty.
    if (session == nullptr || m_scanning || m_tree->topLevelItemCount() == 0) {
        return;
    }
    const MessageRequest question{"Are you sure you want to delete selected items?\r", "Delete Selected",
                                  IconKind::Confirmation, 2, false};
    if (m_context.dialogs.yes_no(question) != YesNo::Yes) {
        return;
    }
    const auto tree = targets::read_tree(*session);
    if (!tree.ok()) {
        set_status("The enumeration tree cannot be read: " + tree.status().message());
        return;
    }
    // The selection goes through keys back to rows, the same path a drag takes, so a selected
    // group or root maps to its own table row.
    const auto rows = EnumerationTree::rows_for(EnumerationTree::keys_of(m_tree->selectedItems()), *tree);
    if (const auto deleted = targets::delete_tree_rows(*session, rows); !deleted.ok()) {
        set_status("The selected items cannot be deleted: " + deleted.message());
    } else {
        set_status("Delete Selected ...");
    }
    // Reloaded after success or failure, so the tree shows what the table now holds.
    reload_tree();
}

void TMachineNetworkEnumeration::clear_all_nodes()
{
    store::Session* session = m_context.store.session();
    if (session == nullptr || m_scanning || m_tree->topLevelItemCount() == 0) {
        return;
    }
    const MessageRequest question{"Are you sure you want to clear all?\r", "Clear All Hosts", IconKind::Confirmation, 2,
                                  false};
    if (m_context.dialogs.yes_no(question) != YesNo::Yes) {
        return;
    }
    if (const auto cleared = targets::clear_enumeration_memory(*session); !cleared.ok()) {
        set_status("The enumeration tree cannot be emptied: " + cleared.message());
    } else {
        set_status("Clear All Computers from Tree Window ...");
    }
    reload_tree();
}

bool TMachineNetworkEnumeration::add_queue_menu_items(QMenu& menu)
{
    // Returns false to the grid's leading_items hook when only the hint was added, and true
    // otherwise.
    if (grid()->rows() == 0) {
        menu.addAction(QString::fromLatin1(kNothingQueued))->setEnabled(false);
        return false;
    }
    // Outside Normal mode no scan items are added.
    if (mode() != WizardMode::Normal) {
        return true;
    }
    dispatch::ScanMenuCounts counts;
    if (store::Session* session = m_context.store.session()) {
        // Without a session the default counts are used.
        counts = dispatch::read_scan_menu_counts(*session);
    }
    for (const auto& item : dispatch::scan_menu_items(counts, false)) {
        QAction* action = menu.addAction(QString::fromStdString(item.caption));
        // During a scan the items stay listed but disabled.
        action->setEnabled(item.enabled && !m_scanning);
        const dispatch::ScanChoice choice = item.choice;
        // The choice is captured by value, so each action keeps its own copy.
        connect(action, &QAction::triggered, this, [this, choice] { choose(choice); });
    }
    menu.addSeparator();
    return true;
}

void TMachineNetworkEnumeration::show_tree_menu(const QPoint& at)
{
    QMenu menu(this);
    // The three tree actions need a non-empty tree and no running scan; Scan only needs no running
    // scan.
    const bool any = m_tree->topLevelItemCount() > 0 && !m_scanning;
    QAction* scan = menu.addAction(tr("Scan Network Now"));
    scan->setEnabled(!m_scanning);
    menu.addSeparator();
    QAction* add_all = menu.addAction(tr("Add All Computers to Machine Queue"));
    add_all->setEnabled(any);
    QAction* remove = menu.addAction(tr("Delete Selected"));
    remove->setEnabled(any);
    QAction* clear_action = menu.addAction(tr("Clear All"));
    clear_action->setEnabled(any);
    // exec blocks until the menu closes and returns nullptr when it is dismissed, which matches
    // none of the branches.
    QAction* picked = menu.exec(m_tree->viewport()->mapToGlobal(at));
    if (picked == scan) {
        scan_network_now();
    } else if (picked == add_all) {
        add_all_to_queue();
    } else if (picked == remove) {
        delete_selected_nodes();
    } else if (picked == clear_action) {
        clear_all_nodes();
    }
}

} // namespace tarvolo::app
