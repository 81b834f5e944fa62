/*
 * Shows the machine queue as a flat, multi-select grid with one row per stored entry. Each row
 * keeps the entry's id and connection state as item data on column 0. reload() rebuilds every row
 * from the store. The context menu and the Delete key go through delete_selected() and
 * clear_all(), which ask first and end in edited(); edited() reloads, tells the main window and
 * emits queue_edited. Store failures reach the owner only through the status callback.
 */
#include "app/wizards/queue_grid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>

#include "dispatch/queue_sources.h"

namespace tarvolo::app {

namespace {

// Both roles are stored on column 0: the state beside the icon drawn from it, and the id that
// id_of() and delete_selected() read back.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kStateRole = Qt::UserRole;

// Any state other than reachable or failed, including one never checked, gets the question icon.
QIcon state_icon(const QStyle* style, int state)
{
    switch (state) {
    case dispatch::kReachable:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case dispatch::kFailed:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    default:
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    }
}

} // namespace

QueueGrid::QueueGrid(WizardContext& context, std::function<void(const std::string&)> status, QWidget* parent)
    : QTreeWidget(parent), m_context(context), m_status(std::move(status))
{
    setObjectName(QStringLiteral("QueueGrid"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHeaderLabels({QString(), tr("Domain"), tr("Machine"), tr("IP Address"), tr("Operating System"), tr("Bits"),
                     tr("Service Pack"), tr("Version Build"), tr("Product Name"), tr("User Name"),
                     tr("Connection Status"), tr("Progress Results")});
    // There is one width per header label above, and columnCount() is 12 because of
    // setHeaderLabels, so a label added there needs a width here too.
    constexpr int kWidths[] = {28, 110, 120, 100, 130, 60, 100, 100, 170, 110, 170, 110};
    for (int column = 0; column < columnCount(); ++column) {
        header()->resizeSection(column, kWidths[column]);
    }
    reload();
}

bool QueueGrid::reload()
{
    // The grid is cleared before anything can fail, so a false return always leaves it empty; a
    // missing session returns without any status text.
    clear();
    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        return false;
    }
    const auto entries = dispatch::read_machine_queue(*session);
    if (!entries.ok()) {
        m_status("The machine queue cannot be read: " + entries.status().message());
        return false;
    }
    QList<QTreeWidgetItem*> items;
    for (const auto& entry : *entries) {
        const auto text = [](const std::string& value) { return QString::fromStdString(value); };
        auto* item = new QTreeWidgetItem(QStringList{QString(), text(entry.domain), text(entry.machine), text(entry.ip),
                                                     text(entry.operating_system), text(entry.os_bits), text(entry.csd),
                                                     text(entry.build), text(entry.product_name), text(entry.user_name),
                                                     text(entry.descriptions), QString()});
        item->setIcon(0, state_icon(style(), entry.image_index));
        item->setData(0, kStateRole, entry.image_index);
        item->setData(0, kIdRole, QVariant::fromValue<qlonglong>(entry.id));
        items.append(item);
    }
    addTopLevelItems(items);
    return true;
}

std::int64_t QueueGrid::id_of(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    // A row out of range answers id 0.
    return item != nullptr ? item->data(0, kIdRole).toLongLong() : 0;
}

void QueueGrid::make_first_row_current()
{
    if (QTreeWidgetItem* first = topLevelItem(0)) {
        setCurrentItem(first);
    }
}

void QueueGrid::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // When the window's own items answer false, the menu opens with only those items and nothing
    // here acts on the pick.
    if (leading_items && !leading_items(menu)) {
        menu.exec(event->globalPos());
        return;
    }
    const bool any = rows() > 0;
    QAction* check = menu.addAction(tr("Check Connection Status"));
    // Disabled unless the queue has rows and the context supplies a check routine.
    check->setEnabled(any && static_cast<bool>(m_context.check_connection));
    QAction* remove = menu.addAction(tr("Delete Selected"));
    remove->setEnabled(any);
    QAction* clear_action = menu.addAction(tr("Clear All"));
    clear_action->setEnabled(any);
    QAction* picked = menu.exec(event->globalPos());
    if (picked == check) {
        m_context.check_connection(window());
        // Read again after the check window closes, so the rows show the queue as the store now
        // holds it.
        reload();
    } else if (picked == remove) {
        delete_selected();
    } else if (picked == clear_action) {
        clear_all();
    }
}

void QueueGrid::keyPressEvent(QKeyEvent* event)
{
    // Delete is consumed only when the grid has rows; otherwise the key goes on to the tree's own
    // handling.
    if (event->key() == Qt::Key_Delete && rows() > 0) {
        delete_selected();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void QueueGrid::delete_selected()
{
    store::Session* session = m_context.store.session();
    if (session == nullptr || rows() == 0) {
        return;
    }
    const MessageRequest question{"Continue delete selected item?\r", "Delete Selected Item", IconKind::Confirmation, 2,
                                  false};
    if (m_context.dialogs.yes_no(question) != YesNo::Yes) {
        return;
    }
    // The rows are collected first: deleting changes the grid under the selection.
    std::vector<std::pair<std::int64_t, std::string>> doomed;
    for (const QTreeWidgetItem* item : selectedItems()) {
        doomed.emplace_back(item->data(0, kIdRole).toLongLong(), item->text(2).toStdString());
    }
    clearSelection();
    for (const auto& [id, machine] : doomed) {
        // Each machine name passes through the status bar in turn, and the last one stays until
        // edited() replaces it.
        m_status("Removing: " + machine);
        (void)dispatch::delete_queue_entry(*session, id); // a row another window removed is simply gone
    }
    edited();
}

void QueueGrid::clear_all()
{
    if (rows() == 0) {
        return;
    }
    const MessageRequest question{"Continue clearing all items?\r", "Clear All", IconKind::Confirmation, 2, false};
    if (m_context.dialogs.yes_no(question) != YesNo::Yes) {
        return;
    }
    // The store empties the whole table in one operation, not row by row.
    const store::StoreStatus emptied = m_context.store.EmptyTable(store::Table::MachineQueue);
    if (!emptied.ok()) {
        // On failure the grid is read again so it shows what the store still holds, and edited()
        // is skipped, so no queue_edited signal is emitted.
        reload();
        m_status("The machine queue cannot be emptied: " + emptied.message());
        return;
    }
    edited();
}

void QueueGrid::edited()
{
    reload();
    notify_queue_changed(m_context);
    emit queue_edited();
    // Set last: the queue_edited slot in TQueueWizardWindow writes the scan-state text first, and
    // this text then replaces it.
    m_status("Operation Completed Successfully");
}

} // namespace tarvolo::app
