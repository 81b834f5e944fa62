#pragma once
// The "Shield Products" page of the settings window: the grid of shield-product rules
// (ShieldProductsSearchCriteria) with "Add Item", "Edit Item", "Delete Item", "Clear All" and
// "Reset Default", as buttons and in the grid's context menu. Changes go to the table at once
// (a Cancel of the window does not undo them) and are announced by rules_changed().

#include <QWidget>
#include <vector>

#include "app/message_dialog.h"
#include "app/settings/shield_rules_table.h"
#include "store/threads_database.h"

class QPushButton;
class QTreeWidget;

namespace tarvolo::app {

class ShieldProductsPage final : public QWidget
{
    Q_OBJECT

public:
    // Without a store (or an open one) the grid stays empty and every command is disabled.
    ShieldProductsPage(store::TThreadsDatabaseDM* store, DialogPresenter& dialogs, QWidget* parent = nullptr);

    // Reads the table again.
    void reload();
    const std::vector<ShieldRuleRow>& rules() const { return m_rules; }

    void add_item();
    void edit_item();
    void delete_items();
    void clear_all();
    void reset_default();

signals:
    void rules_changed();

private:
    store::Session* session() const;
    void update_commands();
    void changed();

    store::TThreadsDatabaseDM* m_store;
    DialogPresenter& m_dialogs;
    std::vector<ShieldRuleRow> m_rules;
    QTreeWidget* m_grid = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_reset = nullptr;
    std::vector<QAction*> m_menu_actions; // add, edit, delete, clear, reset
};

} // namespace tarvolo::app
