#pragma once
// "Add/Edit Alternate Credentials" (TMachineAlternateCredentialsAdd): one credential's domain,
// user name, password (masked) and description, added as a new row or written into the row
// being edited.

#include <QDialog>
#include <string>

#include "app/wizards/wizard_context.h"
#include "store/alt_credentials.h"

class QLineEdit;
class QPushButton;

namespace tarvolo::app {

class TMachineAlternateCredentialsAdd final : public QDialog
{
    Q_OBJECT

public:
    TMachineAlternateCredentialsAdd(WizardContext& context, QWidget* parent = nullptr);

    // Empty fields, confirm button "&Add".
    void start_add();
    // The fields of `credential`, confirm button "&Edit".
    void start_edit(const store::AltCredential& credential);
    bool editing() const { return m_editing; }

    // The confirm button: checks, writes and closes; stays open (with a message) otherwise.
    void confirm();

private:
    store::AltCredential entered() const;
    void update_confirm_button();

    WizardContext& m_context;
    QLineEdit* m_domain = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_description = nullptr;
    QPushButton* m_confirm = nullptr;
    bool m_editing = false;
    std::string m_current_domain;
};

} // namespace tarvolo::app
