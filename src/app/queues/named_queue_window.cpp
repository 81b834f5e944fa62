/*
 * Base dialog for named queues: a stacked widget switches between a list page, filled from the
 * store table for m_kind, and an editor page with a name, a detail field supplied by the subclass
 * and a QueueGrid showing the machine queue. Subclasses hook in through detail_widget, detail,
 * set_detail, clear_detail, add_list_menu_items, add_list_button and add_bottom_button. Saving,
 * deleting and clearing are handed to cmdline::save_queue, delete_queue and clear_queues, whose
 * refusals or problem texts become message boxes here; afterwards the list is reloaded and a name
 * reselected. set_list_busy and set_editor_busy disable controls around those calls.
 */
#include "app/queues/named_queue_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>

#include "app/grid_exports.h"
#include "app/wizards/queue_grid.h"
#include "app/wizards/upper_case.h"
#include "cmdline/queue_folders.h"
#include "store/named_queues.h"

namespace tarvolo::app {

namespace {

constexpr const char* kClearAllText = "Continue clearing all items?\r";
constexpr const char* kDeleteText = "Continue delete selected item?\r";
constexpr const char* kQueueEmptyText = "Machine Queue is Empty!\r\rCurrently there are no computers available in "
                                        "machine queue\rplease add one or more computers to continue.\r";
constexpr const char* kCompleted = "Clear All - Operation Completed Successfully";

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

// Bold copy of the parent's font, used for the banner and both page headers.
QLabel* header_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Del and Ctrl+Del on a grid.
class DeleteKeys final : public QObject
{
public:
    // Parented to the grid, so it is destroyed with it; no caller keeps a pointer to it.
    DeleteKeys(QWidget* grid, std::function<void()> remove, std::function<void()> clear)
        : QObject(grid), m_remove(std::move(remove)), m_clear(std::move(clear))
    {
        grid->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Delete) {
                (key->modifiers() & Qt::ControlModifier) ? m_clear() : m_remove();
                // Consumed, so the grid never sees the key itself.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_remove;
    std::function<void()> m_clear;
};

} // namespace

TNamedQueueWindow::TNamedQueueWindow(NamedQueueWindowContext context, NamedQueueTexts texts, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)), m_texts(std::move(texts)), m_kind(m_texts.kind)
{
    setObjectName(m_texts.object_name);
    setWindowTitle(m_texts.title);
    setSizeGripEnabled(true);
    resize(760, 520);

    auto* banner = header_label(m_texts.title, this);
    banner->setObjectName(QStringLiteral("Banner"));
    QFont font = banner->font();
    // The banner is the title at 1.3 times the normal point size.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    banner->setFont(font);
    auto* banner_line = new QLabel(m_texts.banner_line, this);

    // Page 0 is the list, page 1 the editor; the code switches by widget, not by index.
    m_pages = new QStackedWidget(this);
    m_list_page = new QWidget(m_pages);
    m_editor_page = new QWidget(m_pages);
    m_pages->addWidget(m_list_page);
    m_pages->addWidget(m_editor_page);
    build_list_page(m_list_page);
    build_editor_page(m_editor_page);

    m_back = new QPushButton(tr("<<< Back"), this);
    m_back->setObjectName(QStringLiteral("BackButton"));
    connect(m_back, &QPushButton::clicked, this, &TNamedQueueWindow::back);
    m_save = new QPushButton(m_texts.save_caption, this);
    m_save->setObjectName(QStringLiteral("SaveButton"));
    connect(m_save, &QPushButton::clicked, this, &TNamedQueueWindow::save_item);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(QStringLiteral("CloseButton"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Order is stretch, Back, Save, Close; add_bottom_button inserts at index 1, just after the
    // stretch.
    m_bottom = new QHBoxLayout;
    m_bottom->addStretch(1);
    m_bottom->addWidget(m_back);
    m_bottom->addWidget(m_save);
    m_bottom->addWidget(m_close);

    // A single stretching label is the whole status line; set_status and status_text write and
    // read it.
    auto* bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    m_status = new QLabel(bar);
    m_status->setObjectName(QStringLiteral("StatusText"));
    bar->addWidget(m_status, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(banner);
    layout->addWidget(banner_line);
    layout->addWidget(m_pages, 1);
    layout->addLayout(m_bottom);
    layout->addWidget(bar);
}

void TNamedQueueWindow::build_list_page(QWidget* page)
{
    m_list_buttons = new QHBoxLayout;
    m_add = new QPushButton(m_texts.add_caption, page);
    m_add->setObjectName(QStringLiteral("AddButton"));
    connect(m_add, &QPushButton::clicked, this, &TNamedQueueWindow::add_item);
    m_delete = new QPushButton(tr("Delete Item"), page);
    m_delete->setObjectName(QStringLiteral("DeleteItemButton"));
    connect(m_delete, &QPushButton::clicked, this, &TNamedQueueWindow::delete_selected_items);
    m_clear = new QPushButton(tr("Clear All"), page);
    m_clear->setObjectName(QStringLiteral("ClearAllButton"));
    connect(m_clear, &QPushButton::clicked, this, &TNamedQueueWindow::clear_all_items);
    m_edit = new QPushButton(tr("Edit Item"), page);
    m_edit->setObjectName(QStringLiteral("EditItemButton"));
    connect(m_edit, &QPushButton::clicked, this, &TNamedQueueWindow::edit_item);
    // These buttons are enabled only while the list has rows; Add stays usable on an empty list.
    m_row_buttons = {m_delete, m_clear, m_edit};
    m_list_buttons->addWidget(m_add);
    m_list_buttons->addWidget(m_delete);
    m_list_buttons->addWidget(m_clear);
    m_list_buttons->addWidget(m_edit);
    m_list_buttons->addStretch(1);

    m_list = new QTreeWidget(page);
    m_list->setObjectName(QStringLiteral("ItemList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    QStringList captions;
    for (const auto& column : m_texts.columns) {
        // Captions are held as byte views and converted with their own length.
        captions << QString::fromUtf8(column.caption.data(), static_cast<int>(column.caption.size()));
    }
    m_list->setHeaderLabels(captions);
    for (int i = 0; i < static_cast<int>(m_texts.columns.size()); ++i) {
        m_list->setColumnHidden(i, !m_texts.columns[static_cast<std::size_t>(i)].visible);
        // Each column is hidden by its visible flag; the first is 180 wide, the rest 260.
        m_list->header()->resizeSection(i, i == 0 ? 180 : 260);
    }
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { list_menu()->exec(m_list->viewport()->mapToGlobal(at)); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { edit_item(); });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { list_changed(); });
    // Clicks go to list_changed as well, so clicking the row that is already current still reaches
    // it.
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { list_changed(); });
    new DeleteKeys(
        m_list, [this] { delete_selected_items(); }, [this] { clear_all_items(); });

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header_label(m_texts.list_header, page));
    layout->addLayout(m_list_buttons);
    layout->addWidget(m_list, 1);
}

void TNamedQueueWindow::build_editor_page(QWidget* page)
{
    m_name = new QLineEdit(page);
    m_name->setObjectName(QStringLiteral("NameField"));
    force_upper_case(m_name);
    m_editor_fields = new QVBoxLayout;
    m_editor_fields->addWidget(
        new QLabel(m_kind == cmdline::QueueKind::SavedQueue ? tr("Machine Queue Name:") : tr("Name"), page));
    m_editor_fields->addWidget(m_name);

    // The grid's status messages go to this window's status line.
    m_queue = new QueueGrid(
        m_context.wizards, [this](const std::string& text) { set_status(text); }, page);
    // The editor shows the icon, the domain, the machine and the address of each computer.
    for (int column = 4; column < m_queue->columnCount(); ++column) {
        m_queue->setColumnHidden(column, true);
    }
    m_queue->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_queue, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_add_menu->exec(m_queue->viewport()->mapToGlobal(at)); });
    // Any edit in the grid refreshes the editor's Delete and Clear buttons and its status.
    connect(m_queue, &QueueGrid::queue_edited, this, &TNamedQueueWindow::refresh_editor_buttons);

    m_add_menu = new QMenu(this);
    m_add_menu->setObjectName(QStringLiteral("AddComputersMenu"));
    const std::array<std::pair<QueueSource, const char*>, 3> sources = {{
        {QueueSource::NetworkScanning, "Add Computers via Network Scanning"},
        {QueueSource::IpRange, "Add Computers via IP-Range"},
        {QueueSource::ManualInput, "Add Computers via Manually Input"},
    }};
    std::vector<QAction*> source_actions;
    for (const auto& [source, caption] : sources) {
        QAction* action = m_add_menu->addAction(tr(caption));
        // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
        const QueueSource chosen = source;
        connect(action, &QAction::triggered, this, [this, chosen] {
            if (m_context.add_computers) {
                m_context.add_computers(chosen, this);
            }
            // Reloaded whether or not anything was added, since the add window changes the queue
            // behind the grid.
            m_queue->reload();
            refresh_editor_buttons();
        });
        source_actions.push_back(action);
    }
    m_add_menu->addSeparator();
    QAction* remove = m_add_menu->addAction(tr("Delete Selected"), this, &TNamedQueueWindow::delete_selected_computers);
    remove->setShortcut(QKeySequence(Qt::Key_Delete));
    QAction* clear = m_add_menu->addAction(tr("Clear All"), this, &TNamedQueueWindow::clear_all_computers);
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    connect(m_add_menu, &QMenu::aboutToShow, this, [this, source_actions, remove, clear] {
        // Must list the sources in the same order as sources above: the two are paired by index
        // with source_actions.
        const std::array<QueueSource, 3> order = {QueueSource::NetworkScanning, QueueSource::IpRange,
                                                  QueueSource::ManualInput};
        for (std::size_t i = 0; i < source_actions.size(); ++i) {
            // A source is enabled when an add callback exists and either no availability check is
            // given or the check allows that source.
            source_actions[i]->setEnabled(m_context.add_computers &&
                                          (!m_context.source_available || m_context.source_available(order[i])));
        }
        // Delete and Clear need at least one computer in the grid.
        remove->setEnabled(m_queue->rows() > 0);
        clear->setEnabled(m_queue->rows() > 0);
    });
    new DeleteKeys(
        m_queue, [this] { delete_selected_computers(); }, [this] { clear_all_computers(); });

    m_add_computers = new QToolButton(page);
    m_add_computers->setObjectName(QStringLiteral("AddComputersNow"));
    m_add_computers->setText(tr("Add Computers Now"));
    m_add_computers->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Opens the same menu the grid's context menu uses, so the enabling done in aboutToShow
    // applies to both.
    m_add_computers->setPopupMode(QToolButton::InstantPopup);
    m_add_computers->setMenu(m_add_menu);
    m_queue_delete = new QPushButton(tr("Delete Item"), page);
    m_queue_delete->setObjectName(QStringLiteral("QueueDeleteButton"));
    connect(m_queue_delete, &QPushButton::clicked, this, &TNamedQueueWindow::delete_selected_computers);
    m_queue_clear = new QPushButton(tr("Clear All"), page);
    m_queue_clear->setObjectName(QStringLiteral("QueueClearButton"));
    connect(m_queue_clear, &QPushButton::clicked, this, &TNamedQueueWindow::clear_all_computers);
    auto* queue_buttons = new QHBoxLayout;
    queue_buttons->addWidget(m_add_computers);
    queue_buttons->addWidget(m_queue_delete);
    queue_buttons->addWidget(m_queue_clear);
    queue_buttons->addStretch(1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(header_label(m_texts.editor_header, page));
    layout->addLayout(m_editor_fields);
    layout->addLayout(queue_buttons);
    layout->addWidget(m_queue, 1);
}

void TNamedQueueWindow::add_list_button(QPushButton* button)
{
    // Before the stretch at the end of the row.
    m_list_buttons->insertWidget(m_list_buttons->count() - 1, button);
    m_row_buttons.push_back(button);
}

void TNamedQueueWindow::add_bottom_button(QWidget* button)
{
    // Index 1 is just after the stretch; each later call lands before the buttons added earlier.
    m_bottom->insertWidget(1, button);
}

// Puts the window in its list state: leaves edit mode, hides Back and Save and fills the list from
// the store.
void TNamedQueueWindow::open_list()
{
    m_edit_mode = false;
    m_editing.clear();
    set_status({});
    show_list_page();
    reload_list();
}

void TNamedQueueWindow::show_list_page()
{
    m_pages->setCurrentWidget(m_list_page);
    m_back->hide();
    m_save->hide();
    // Re-enabling the list also refreshes its buttons and status through refresh_list_buttons.
    set_list_busy(false);
}

bool TNamedQueueWindow::on_editor() const
{
    return m_pages->currentWidget() == m_editor_page;
}

QString TNamedQueueWindow::status_text() const
{
    return m_status->text();
}

void TNamedQueueWindow::set_status(const std::string& text)
{
    m_status->setText(qt(text));
}

// A missing session and a failed count both read as 0.
std::int64_t TNamedQueueWindow::queue_rows() const
{
    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        return 0;
    }
    const auto rows = session->count(store::Table::MachineQueue);
    return rows.ok() ? *rows : 0;
}

void TNamedQueueWindow::reload_list(const QString& current)
{
    // An empty argument means keep the focused name; it is read before clear() drops the items.
    const QString keep = current.isEmpty() ? qt(current_name()) : current;
    m_list->clear();
    if (store::Session* session = m_context.store.session()) {
        const auto rows = store::read_named_queues(*session, cmdline::table_of(m_kind));
        if (rows.ok()) {
            for (const auto& row : *rows) {
                // One row per stored item, in the order read_named_queues returns them.
                m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{qt(row.name), qt(row.detail), qt(row.path)}));
            }
        } else {
            // A read error shows in the status line, and the list stays empty.
            set_status(rows.status().message());
        }
    }
    // A name that no longer exists falls back to the first row; an empty list leaves nothing
    // current.
    const bool kept = !keep.isEmpty() && select_item(keep);
    if (!kept && m_list->topLevelItemCount() > 0) {
        m_list->setCurrentItem(m_list->topLevelItem(0));
    }
    refresh_list_buttons();
}

void TNamedQueueWindow::refresh_list_buttons()
{
    const bool any = m_list->topLevelItemCount() > 0;
    for (QPushButton* button : m_row_buttons) {
        button->setEnabled(any);
    }
    // The status is only replaced when it is empty or shows one of the two list texts, so other
    // messages, such as a read error set just before, survive this refresh.
    if (!on_editor() && (status_text().isEmpty() || status_text() == qt(m_texts.list_empty) ||
                         status_text() == qt(m_texts.list_full))) {
        set_status(any ? m_texts.list_full : m_texts.list_empty);
    }
    list_changed();
}

void TNamedQueueWindow::refresh_editor_buttons()
{
    // Unlike the list, the editor's status is always replaced.
    const bool any = m_queue->rows() > 0;
    m_queue_delete->setEnabled(any);
    m_queue_clear->setEnabled(any);
    set_status(any ? "Computers are available in machine queue"
                   : "No computers available in machine queue, click 'Add Computers Now' button");
}

QString TNamedQueueWindow::row_name(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item != nullptr ? item->text(0) : QString();
}

std::string TNamedQueueWindow::current_name() const
{
    const QTreeWidgetItem* item = m_list->currentItem();
    return item != nullptr ? item->text(0).toStdString() : std::string();
}

bool TNamedQueueWindow::select_item(const QString& name)
{
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        // Compared without case; the first match wins and becomes the only selected row.
        if (row_name(row).compare(name, Qt::CaseInsensitive) == 0) {
            m_list->clearSelection();
            m_list->setCurrentItem(m_list->topLevelItem(row));
            m_list->topLevelItem(row)->setSelected(true);
            return true;
        }
    }
    return false;
}

// Has the context's load_queue read the focused item's saved queue from its kind's folder; with no
// name or no callback it returns false, and a load error is shown before returning false.
bool TNamedQueueWindow::load_current()
{
    const std::string name = current_name();
    if (name.empty() || !m_context.load_queue) {
        return false;
    }
    const cmdline::QueueFileResult loaded =
        m_context.load_queue(name, cmdline::parent_folder(m_context.program_folder, m_kind));
    if (!loaded.ok) {
        m_context.dialogs.message({loaded.error, windowTitle().toStdString(), IconKind::Information, 2, false});
        return false;
    }
    return true;
}

void TNamedQueueWindow::add_item()
{
    m_name->clear();
    clear_detail();
    m_edit_mode = false;
    m_editing.clear();
    m_pages->setCurrentWidget(m_editor_page);
    m_back->show();
    m_save->show();
    m_queue->reload();
    refresh_editor_buttons();
    list_changed();
    m_name->setFocus();
}

void TNamedQueueWindow::edit_item()
{
    const std::string name = current_name();
    // The item's queue is loaded first, so the editor grid reloaded by add_item below shows that
    // item's computers.
    if (name.empty() || !load_current()) {
        return;
    }
    store::Session* session = m_context.store.session();
    // Without a session the row counts as not found.
    const auto row = session != nullptr ? store::find_named_queue(*session, cmdline::table_of(m_kind), name)
                                        : store::StoreResult<std::optional<store::NamedQueueRow>>(std::nullopt);
    // add_item resets the name, detail and mode, so edit mode and the name are set only after it.
    add_item();
    m_edit_mode = true;
    m_editing = name;
    m_name->setText(qt(name));
    // With no stored row, the default left by clear_detail stays.
    if (row.ok() && *row) {
        set_detail((*row)->detail);
    }
}

void TNamedQueueWindow::save_item()
{
    store::Session* session = m_context.store.session();
    if (session == nullptr) {
        return;
    }
    // editing stays nullopt for a new item; in edit mode it carries the old name so save_queue
    // works on that stored item rather than adding another.
    cmdline::QueueSave request{m_kind, std::nullopt, m_name->text().toStdString(), detail()};
    if (m_edit_mode) {
        request.editing = m_editing;
    }
    set_editor_busy(true);
    const cmdline::SaveOutcome outcome = cmdline::save_queue(*session, m_context.program_folder, request);
    set_editor_busy(false);
    using cmdline::SaveRefusal;
    // Every refusal shows a message and returns, leaving the editor open with the fields as typed.
    switch (outcome.refusal) {
    case SaveRefusal::None:
        break;
    case SaveRefusal::NameMissing:
    case SaveRefusal::DetailMissing: {
        m_context.dialogs.message(
            {"Please fill required fields!\r", "Fill Required Fields", IconKind::Error, 2, false});
        (outcome.refusal == SaveRefusal::NameMissing ? static_cast<QWidget*>(m_name) : detail_widget())->setFocus();
        return;
    }
    case SaveRefusal::BadName:
        m_context.dialogs.message({"\"" + outcome.name + "\" cannot be a name:\r" + outcome.text + "\r",
                                   "Fill Required Fields", IconKind::Error, 3, false});
        m_name->setFocus();
        return;
    case SaveRefusal::NameExists:
    case SaveRefusal::NotFound:
        m_context.dialogs.message({"Name already exists!\r", "Name Already Exists", IconKind::Error, 2, false});
        m_name->setFocus();
        return;
    case SaveRefusal::QueueEmpty:
        m_context.dialogs.message({kQueueEmptyText, "Machine Queue", IconKind::Warning, 6, false});
        return;
    case SaveRefusal::TableFailed:
        m_context.dialogs.message(
            {m_texts.table_failed + outcome.text + "\r", m_texts.error_caption, IconKind::Error, 3, false});
        return;
    case SaveRefusal::FolderFailed:
        m_context.dialogs.message({outcome.text + "\r", m_texts.error_caption, IconKind::Error, 3, false});
        return;
    }
    // The field, m_editing and the row reselected below all take the name save_queue reports back.
    m_name->setText(qt(outcome.name));
    // A warning is shown after the save has gone through; it does not undo it.
    if (!outcome.warning.empty()) {
        m_context.dialogs.message({outcome.warning + "\r", m_texts.error_caption, IconKind::Warning, 3, false});
    }
    m_edit_mode = true;
    m_editing = outcome.name;
    show_list_page();
    set_status({});
    reload_list(qt(outcome.name));
}

// Leaves the editor without calling save_queue.
void TNamedQueueWindow::back()
{
    show_list_page();
    set_status({});
    reload_list();
}

void TNamedQueueWindow::delete_selected_items()
{
    store::Session* session = m_context.store.session();
    if (session == nullptr || m_list->topLevelItemCount() == 0) {
        return;
    }
    if (m_context.dialogs.yes_no({kDeleteText, "Delete Selected Item", IconKind::Confirmation, 2, false}) !=
        YesNo::Yes) {
        return;
    }
    set_list_busy(true);
    std::vector<std::string> names;
    // Names are collected before any deletion; with nothing selected the focused row is used.
    for (const QTreeWidgetItem* item : m_list->selectedItems()) {
        names.push_back(item->text(0).toStdString());
    }
    if (names.empty() && !current_name().empty()) {
        names.push_back(current_name());
    }
    m_list->clearSelection();
    std::string problems;
    for (const auto& name : names) {
        set_status("Removing Selected Items - Please Wait");
        const cmdline::DeleteOutcome outcome = cmdline::delete_queue(*session, m_context.program_folder, m_kind, name);
        // Every name is attempted; their problems are joined with \r and shown in one box at the
        // end.
        if (!outcome.problem.empty()) {
            problems += outcome.problem + "\r";
        }
    }
    set_list_busy(false);
    reload_list();
    // Runs after any deletion pass, including one that reported problems.
    if (m_context.controls_changed) {
        m_context.controls_changed();
    }
    set_status("Delete Selected - Operation Completed Successfully");
    if (!problems.empty()) {
        m_context.dialogs.message({problems, "Delete Selected Item", IconKind::Warning, 4, false});
    }
}

void TNamedQueueWindow::clear_all_items()
{
    store::Session* session = m_context.store.session();
    if (session == nullptr || m_list->topLevelItemCount() == 0) {
        return;
    }
    if (m_context.dialogs.yes_no({kClearAllText, "Clear All", IconKind::Confirmation, 2, false}) != YesNo::Yes) {
        return;
    }
    set_list_busy(true);
    // One problem string for the whole clear; empty means success.
    const std::string problem = cmdline::clear_queues(*session, m_context.program_folder, m_kind);
    set_list_busy(false);
    reload_list();
    if (m_context.controls_changed) {
        m_context.controls_changed();
    }
    // On a problem the error box replaces the completion status.
    if (!problem.empty()) {
        m_context.dialogs.message({problem + "\r", "Clear All", IconKind::Error, 2, false});
        return;
    }
    set_status(kCompleted);
}

void TNamedQueueWindow::delete_selected_computers()
{
    set_editor_busy(true);
    m_queue->delete_selected();
    set_editor_busy(false);
    refresh_editor_buttons();
}

void TNamedQueueWindow::clear_all_computers()
{
    // Nothing to clear: no busy state, no status change and no controls_changed call.
    if (m_queue->rows() == 0) {
        return;
    }
    set_editor_busy(true);
    m_queue->clear_all();
    set_editor_busy(false);
    refresh_editor_buttons();
    // Completion is reported, and controls_changed called, only when the grid really ends up
    // empty.
    if (m_queue->rows() == 0) {
        set_status(kCompleted);
        if (m_context.controls_changed) {
            m_context.controls_changed();
        }
    }
}

void TNamedQueueWindow::set_list_busy(bool busy)
{
    // Edit and any subclass buttons are not in this list; on leaving busy, refresh_list_buttons
    // sets every row button from the list's emptiness, so on an empty list Delete, Clear and Edit
    // come back disabled.
    for (QWidget* widget :
         {static_cast<QWidget*>(m_add), static_cast<QWidget*>(m_delete), static_cast<QWidget*>(m_clear),
          static_cast<QWidget*>(m_close), static_cast<QWidget*>(m_list)}) {
        widget->setEnabled(!busy);
    }
    if (!busy) {
        refresh_list_buttons();
    }
}

void TNamedQueueWindow::set_editor_busy(bool busy)
{
    // No refresh here; callers follow with refresh_editor_buttons.
    for (QWidget* widget : {static_cast<QWidget*>(m_add_computers), static_cast<QWidget*>(m_queue_delete),
                            static_cast<QWidget*>(m_queue_clear), static_cast<QWidget*>(m_save),
                            static_cast<QWidget*>(m_close), static_cast<QWidget*>(m_queue)}) {
        widget->setEnabled(!busy);
    }
}

std::unique_ptr<QMenu> TNamedQueueWindow::list_menu()
{
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("ListMenu"));
    // Enabled states are fixed when the menu is built, which happens on each request.
    const bool any = m_list->topLevelItemCount() > 0;
    menu->addAction(m_texts.add_caption, this, &TNamedQueueWindow::add_item);
    menu->addAction(tr("Edit Item"), this, &TNamedQueueWindow::edit_item)->setEnabled(any);
    // Subclass items go between Edit Item and the exports.
    add_list_menu_items(*menu);
    menu->addSeparator();
    QMenu* exports = menu->addMenu(tr("Export Data"));
    exports->setEnabled(any);
    // Indices 0, 1 and 2 are turned into export formats by grid_export_format_for_index.
    exports->addAction(tr("Export to HTML"), this, [this] { export_list(0); });
    exports->addAction(tr("Export to EXCEL"), this, [this] { export_list(1); });
    exports->addAction(tr("Export to XML"), this, [this] { export_list(2); });
    menu->addSeparator();
    menu->addAction(tr("Export Advanced"), this, [this] {
        export_table_advanced(m_context.store.session(), cmdline::table_of(m_kind), m_context.files, m_context.dialogs);
    });
    menu->addSeparator();
    QAction* remove = menu->addAction(tr("Delete Selected"), this, &TNamedQueueWindow::delete_selected_items);
    remove->setShortcut(QKeySequence(Qt::Key_Delete));
    remove->setEnabled(any);
    QAction* clear = menu->addAction(tr("Clear All"), this, &TNamedQueueWindow::clear_all_items);
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    clear->setEnabled(any);
    return menu;
}

void TNamedQueueWindow::export_list(int format)
{
    const auto chosen = review::grid_export_format_for_index(format);
    // An index with no format exports nothing.
    if (!chosen) {
        return;
    }
    // The list grid as it shows: its table and columns (a hidden one stays out), by name. The
    // layout's grid id names no result grid; exports do not read it.
    const review::GridLayout layout{review::ResultGrid::TaskExecutionResults,
                                    {},
                                    cmdline::table_of(m_kind),
                                    {},
                                    m_texts.columns,
                                    std::string_view("Name"),
                                    {}};
    export_grid_to_file(m_context.store.session(), layout, *chosen, m_context.files, m_context.dialogs);
}

} // namespace tarvolo::app
