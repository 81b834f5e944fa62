/*
 * Builds the "Machine Queue Management (Load/Save)" window on the shared named-queue base by
 * supplying its texts and columns, a description field as the item's detail, and two extra
 * commands. "Load Machine Queue" loads the current row's queue through the base's load_current,
 * then tells the main window that its controls changed. "Scan Now" and the list's context menu
 * build their scan items each time they open. Picking a scan item loads the row's queue, passes
 * the choice to the start_scan callback and closes the dialog with accept.
 */
#include "app/queues/queue_files_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tarvolo::app {

namespace {

NamedQueueTexts texts()
{
    NamedQueueTexts t;
    t.kind = cmdline::QueueKind::SavedQueue;
    t.object_name = QStringLiteral("TMachineLoadSaveMachineQueue");
    t.title = QStringLiteral("Machine Queue Management (Load/Save)");
    t.banner_line = QStringLiteral("Load or save your custom machine queue for easy management of computers.");
    t.list_header = QStringLiteral("Available machine queue files in database ...");
    t.editor_header = QStringLiteral("Machine queue configuration ...");
    t.add_caption = QStringLiteral("Add Machine Queue");
    t.save_caption = QStringLiteral("Save Now");
    t.list_empty = "No machine queue database items available in database, click 'Add Machine Queue' button";
    t.list_full = "Machine queue database items are available";
    t.table_failed = "Failed to add machine queue data to table\r";
    t.error_caption = "Machine Queue Database";
    t.columns = {{"Name", "Name", true}, {"Description", "Description", true}, {"Path", "Path", false}};
    return t;
}

} // namespace

TMachineLoadSaveMachineQueue::TMachineLoadSaveMachineQueue(NamedQueueWindowContext context,
                                                           std::function<void(dispatch::ScanChoice)> start_scan,
                                                           QWidget* parent)
    : TNamedQueueWindow(std::move(context), texts(), parent), m_start_scan(std::move(start_scan))
{
    // Load goes among the list page's buttons through add_list_button, next to the base's own.
    auto* load = new QPushButton(tr("Load Machine Queue"), this);
    load->setObjectName(QStringLiteral("LoadButton"));
    connect(load, &QPushButton::clicked, this, &TMachineLoadSaveMachineQueue::load_item);
    add_list_button(load);

    // m_description must exist before detail(), set_detail() or clear_detail() is called, because
    // each of them dereferences it without a check.
    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("DescriptionField"));
    m_editor_fields->addWidget(new QLabel(tr("Machine Queue Description:"), this));
    m_editor_fields->addWidget(m_description);

    m_scan_menu = new QMenu(this);
    m_scan_menu->setObjectName(QStringLiteral("ScanNowMenu"));
    // The menu is cleared and rebuilt on every opening, so the counts and enabled states follow
    // the current store and queue. While the machine queue is empty, every item is disabled.
    connect(m_scan_menu, &QMenu::aboutToShow, this, [this] {
        m_scan_menu->clear();
        fill_scan_items(*m_scan_menu, queue_rows() == 0);
    });
    m_scan_now = new QToolButton(this);
    m_scan_now->setObjectName(QStringLiteral("ScanNow"));
    m_scan_now->setText(tr("Scan Now"));
    m_scan_now->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_scan_now->setPopupMode(QToolButton::InstantPopup);
    m_scan_now->setMenu(m_scan_menu);
    // It stays hidden until list_changed finds a current row and a machine queue with rows.
    m_scan_now->hide();
    add_bottom_button(m_scan_now);
}

QWidget* TMachineLoadSaveMachineQueue::detail_widget()
{
    return m_description;
}

std::string TMachineLoadSaveMachineQueue::detail() const
{
    return m_description->text().toStdString();
}

void TMachineLoadSaveMachineQueue::set_detail(const std::string& text)
{
    m_description->setText(QString::fromStdString(text));
}

void TMachineLoadSaveMachineQueue::clear_detail()
{
    m_description->clear();
}

void TMachineLoadSaveMachineQueue::list_changed()
{
    // "Scan Now" belongs to the list page, and only while there are computers to scan.
    m_scan_now->setVisible(!on_editor() && list()->currentItem() != nullptr && queue_rows() > 0);
}

void TMachineLoadSaveMachineQueue::load_item()
{
    // With no current row there is nothing to load, and the status is left as it was.
    if (current_name().empty()) {
        return;
    }
    // On failure, load_current has already shown its error. Only a success updates the status, the
    // main window's controls and the visibility of Scan Now.
    if (load_current()) {
        set_status("Computers now loaded to machine queue");
        if (m_context.controls_changed) {
            m_context.controls_changed();
        }
        list_changed();
    }
}

void TMachineLoadSaveMachineQueue::fill_scan_items(QMenu& menu, bool disable_all)
{
    // Without a session, the default counts are used, so the menu is still built.
    dispatch::ScanMenuCounts counts;
    if (store::Session* session = m_context.store.session()) {
        counts = dispatch::read_scan_menu_counts(*session);
    }
    for (const auto& item : dispatch::scan_menu_items(counts)) {
        if (item.choice == dispatch::ScanChoice::CustomScanningEntries) {
            continue; // four items: the custom scanning rules have their own window
        }
        QAction* action = menu.addAction(QString::fromStdString(item.caption));
        // The action's object name is the choice's text, built from exactly its data and size.
        action->setObjectName(QString::fromUtf8(dispatch::scan_choice_text(item.choice).data(),
                                                static_cast<int>(dispatch::scan_choice_text(item.choice).size())));
        action->setEnabled(item.enabled && !disable_all);
        // The choice is copied into the lambda, so each action keeps its own value after the loop
        // moves on.
        const dispatch::ScanChoice choice = item.choice;
        connect(action, &QAction::triggered, this, [this, choice] { scan_item(choice); });
    }
}

void TMachineLoadSaveMachineQueue::add_list_menu_items(QMenu& menu)
{
    // Load is disabled while the list has no rows.
    const bool any = list()->topLevelItemCount() > 0;
    menu.addAction(tr("Load Machine Queue"), this, &TMachineLoadSaveMachineQueue::load_item)->setEnabled(any);
    // Scan items are added only while the machine queue has rows. Here disable_all is false, so
    // each item follows its own enabled flag.
    if (queue_rows() > 0) {
        menu.addSeparator();
        fill_scan_items(menu, false);
    }
}

void TMachineLoadSaveMachineQueue::scan_item(dispatch::ScanChoice choice)
{
    // The job scans the row's queue or nothing: a queue that did not load is no reason to scan
    // whatever the machine queue held before.
    if (current_name().empty() || !load_current()) {
        return;
    }
    if (m_context.controls_changed) {
        m_context.controls_changed();
    }
    if (m_start_scan) {
        m_start_scan(choice);
    }
    // The dialog closes as accepted only after the scan has been handed on.
    accept();
}

} // namespace tarvolo::app
