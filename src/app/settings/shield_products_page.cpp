/*
 * Shows the shield-product rules of ShieldProductsSearchCriteria in a two-column grid and runs
 * five commands on them: add, edit, delete, clear and reset. Each command is both a button and a
 * context-menu action. m_rules is the list the grid was built from, and grid row i is always
 * m_rules[i]. Every command that changes the table writes to the store at once through the
 * shield_rules_table functions, the rule editor dialog or the store itself. It then calls
 * changed(), which rereads the table, rebuilds the grid, resets which commands are enabled and
 * emits rules_changed().
 */
#include "app/settings/shield_products_page.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/settings/shield_rule_editor.h"

namespace tarvolo::app {

namespace {

// The "\r" characters split the text into lines; reset_default shows it with a line count of 3.
constexpr const char* kResetText = "Are you sure you want to discard any changes you have made and\rreset to default "
                                   "values that comes with the original installation?\r";

// Builds a confirmation request from the three arguments. The last field is always false.
MessageRequest question(const char* text, const char* caption, int lines)
{
    return MessageRequest{text, caption, IconKind::Confirmation, lines, false};
}

} // namespace

ShieldProductsPage::ShieldProductsPage(store::TThreadsDatabaseDM* store, DialogPresenter& dialogs, QWidget* parent)
    : QWidget(parent), m_store(store), m_dialogs(dialogs)
{
    auto* group = new QGroupBox(QStringLiteral(" Shield products scanning mask criteria "), this);
    group->setObjectName(QStringLiteral("GroupShieldProductsScanningMaskCriteria"));
    m_grid = new QTreeWidget(group);
    m_grid->setObjectName(QStringLiteral("ShieldProductsGrid"));
    m_grid->setColumnCount(2);
    m_grid->setHeaderLabels({QStringLiteral("Rule Description"), QStringLiteral("Rule Mask")});
    m_grid->setRootIsDecorated(false);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);

    // One row per command. It holds the caption, the object-name stem, the slot to run and the
    // member that receives the created button.
    struct Command
    {
        const char* caption;
        const char* name;
        void (ShieldProductsPage::*run)();
        QPushButton** button;
    };
    // This order must stay in step with enabled[] and buttons[] in update_commands. That function
    // indexes them by the same position as m_menu_actions: add, edit, delete, clear, reset.
    const Command commands[] = {
        {"Add Item", "AddItem", &ShieldProductsPage::add_item, &m_add},
        {"Edit Item", "EditItem", &ShieldProductsPage::edit_item, &m_edit},
        {"Delete Item", "DeleteItem", &ShieldProductsPage::delete_items, &m_delete},
        {"Clear All", "ClearAll", &ShieldProductsPage::clear_all, &m_clear},
        {"Reset Default", "ResetDefault", &ShieldProductsPage::reset_default, &m_reset},
    };
    auto* buttons = new QVBoxLayout;
    for (const auto& command : commands) {
        auto* button = new QPushButton(QString::fromLatin1(command.caption), group);
        button->setObjectName(QString::fromLatin1(command.name));
        // The button and the matching action call the same slot, so both paths keep the same
        // guards.
        connect(button, &QPushButton::clicked, this, command.run);
        buttons->addWidget(button);
        *command.button = button;
        auto* action = new QAction(QString::fromLatin1(command.caption), m_grid);
        action->setObjectName(QString::fromLatin1(command.name) + QStringLiteral("Action"));
        connect(action, &QAction::triggered, this, command.run);
        // Because the grid uses ActionsContextMenu, the actions added here make up its right-click
        // menu, in table order.
        m_grid->addAction(action);
        m_menu_actions.push_back(action);
    }
    buttons->addStretch(1);
    // A double-click first makes the clicked row current, so edit_item opens that row.
    connect(m_grid, &QTreeWidget::itemDoubleClicked, this, [this] { edit_item(); });
    // With WidgetShortcut the Delete key fires only while the grid has focus. It goes through the
    // same confirmation as the button.
    auto* del = new QShortcut(QKeySequence::Delete, m_grid, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &ShieldProductsPage::delete_items);

    auto* inner = new QHBoxLayout(group);
    inner->addWidget(m_grid, 1);
    inner->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    // Must come after the buttons and actions exist, because update_commands dereferences every
    // one of them.
    reload();
}

store::Session* ShieldProductsPage::session() const
{
    // A null store gives a null session. Every command treats that as a closed database.
    return m_store != nullptr ? m_store->session() : nullptr;
}

void ShieldProductsPage::reload()
{
    // Cleared first, so a failed read or a missing session leaves an empty list rather than stale
    // rows.
    m_rules.clear();
    if (store::Session* s = session()) {
        auto rows = read_shield_rules(*s);
        if (rows.ok()) {
            m_rules = std::move(*rows);
        }
    }
    m_grid->clear();
    // Rows are added in m_rules order. edit_item relies on this to map a grid row index back to
    // its rule.
    for (const auto& rule : m_rules) {
        auto* item = new QTreeWidgetItem(m_grid);
        item->setText(0, QString::fromStdString(rule.name));
        item->setText(1, QString::fromStdString(rule.mask));
    }
    // Makes the first row current, so Edit Item works without a click first.
    if (m_grid->topLevelItemCount() > 0) {
        m_grid->setCurrentItem(m_grid->topLevelItem(0));
    }
    update_commands();
}

void ShieldProductsPage::update_commands()
{
    const bool open = session() != nullptr;
    const bool rows = open && !m_rules.empty();
    // Example: an open session with no rows gives {true, false, false, false, true}, so only Add
    // Item and Reset Default stay usable.
    const bool enabled[] = {open, rows, rows, rows, open};
    QPushButton* buttons[] = {m_add, m_edit, m_delete, m_clear, m_reset};
    // The bound is the five actions made in the constructor, which is also the size of both local
    // arrays.
    for (std::size_t i = 0; i < m_menu_actions.size(); ++i) {
        buttons[i]->setEnabled(enabled[i]);
        m_menu_actions[i]->setEnabled(enabled[i]);
    }
}

void ShieldProductsPage::changed()
{
    // Reloads before emitting, so slots that read rules() see the new table.
    reload();
    emit rules_changed();
}

void ShieldProductsPage::add_item()
{
    store::Session* s = session();
    if (s == nullptr) {
        return;
    }
    TMachineAddEditShieldProductsScanCriteria editor(*s, m_dialogs, this);
    editor.prepare_add();
    // The editor accepts only after its write succeeds, so a cancel or a failed write leaves the
    // grid alone.
    if (editor.exec() == QDialog::Accepted) {
        changed();
    }
}

void ShieldProductsPage::edit_item()
{
    store::Session* s = session();
    // indexOfTopLevelItem returns -1 when there is no current item; the guard below turns that
    // into no action.
    const int row = m_grid->indexOfTopLevelItem(m_grid->currentItem());
    if (s == nullptr || row < 0 || static_cast<std::size_t>(row) >= m_rules.size()) {
        return;
    }
    TMachineAddEditShieldProductsScanCriteria editor(*s, m_dialogs, this);
    editor.prepare_edit(m_rules[static_cast<std::size_t>(row)]);
    if (editor.exec() == QDialog::Accepted) {
        changed();
    }
}

void ShieldProductsPage::delete_items()
{
    store::Session* s = session();
    // The selection is taken before the confirmation box opens.
    const auto selected = m_grid->selectedItems();
    if (s == nullptr || m_rules.empty() || selected.isEmpty()) {
        return;
    }
    if (m_dialogs.yes_no(question("Continue delete selected item?\r", "Delete Selected Item", 2)) != YesNo::Yes) {
        return;
    }
    store::StoreStatus failed;
    // Deletes by the text in the Rule Description column, and each call removes the lowest rowid
    // with that name. Example: two selected rows both named "x" give two calls, which remove both
    // rows. Every item is tried, and only the first failure is kept for the message.
    for (const auto* item : selected) {
        const store::StoreStatus status = delete_shield_rule_named(*s, item->text(0).toStdString());
        if (!status.ok() && failed.ok()) {
            failed = status;
        }
    }
    if (!failed.ok()) {
        m_dialogs.message({"Failed to delete the selected shield products scan criteria\r" + failed.message() + "\r",
                           "Delete Selected Item", IconKind::Error, 3, false});
    }
    // Reloads even after a failure, so the grid shows what the table now holds, including any
    // partial deletes.
    changed();
}

void ShieldProductsPage::clear_all()
{
    if (session() == nullptr || m_rules.empty()) {
        return;
    }
    if (m_dialogs.yes_no(question("Continue clearing all items?\r", "Clear All", 2)) != YesNo::Yes) {
        return;
    }
    // Empties the whole table through the store itself, not the session.
    const store::StoreStatus status = m_store->EmptyTable(store::Table::ShieldProductsSearchCriteria);
    if (!status.ok()) {
        m_dialogs.message({"Failed to clear the shield products scan criteria\r" + status.message() + "\r", "Clear All",
                           IconKind::Error, 3, false});
    }
    changed();
}

void ShieldProductsPage::reset_default()
{
    store::Session* s = session();
    if (s == nullptr) {
        return;
    }
    // Reset is offered even when the table is empty, since it refills the table with the default
    // masks.
    if (m_dialogs.yes_no(question(kResetText, "Reset Default", 3)) != YesNo::Yes) {
        return;
    }
    const store::StoreStatus status = reset_default_shield_rules(*s);
    if (!status.ok()) {
        m_dialogs.message({"Failed to reset the shield products scan criteria\r" + status.message() + "\r",
                           "Reset Default", IconKind::Error, 3, false});
    }
    changed();
}

} // namespace tarvolo::app
