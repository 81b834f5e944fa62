#pragma once
// TMachineAddEditShieldProductsScanCriteria: the editor of one shield-product rule (a
// description and a name mask with * wildcards), opened by the settings window for adding
// ("&Add", empty fields) or editing ("&Edit", the current rule). Confirming writes the rule to
// ShieldProductsSearchCriteria and closes; a missing field, a name that is taken or a write
// error is said in a message box and the editor stays open.

#include <QDialog>
#include <optional>

#include "app/message_dialog.h"
#include "app/settings/shield_rules_table.h"

class QLineEdit;
class QPushButton;

namespace tarvolo::app {

class TMachineAddEditShieldProductsScanCriteria final : public QDialog
{
    Q_OBJECT

public:
    TMachineAddEditShieldProductsScanCriteria(store::Session& session, DialogPresenter& dialogs,
                                              QWidget* parent = nullptr);

    void prepare_add();
    void prepare_edit(const ShieldRuleRow& rule);

    // The confirm button ("&Add" / "&Edit").
    void accept() override;

private:
    void update_confirm();
    bool write_rule();

    store::Session& m_session;
    DialogPresenter& m_dialogs;
    std::optional<ShieldRuleRow> m_editing;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_mask = nullptr;
    QPushButton* m_confirm = nullptr;
};

} // namespace tarvolo::app
