/*
 * Dialog that collects one alternate credential and writes it through the dispatch functions,
 * either as a new entry or over the one being edited. The caller picks the mode with start_add or
 * start_edit before exec. confirm checks the required fields, writes through the store session
 * with the settings' secret box, and accepts only on success, so a refused or failed write leaves
 * the dialog open with a message.
 */
#include "app/wizards/alt_credentials_edit.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dispatch/alt_credential_edits.h"

namespace tarvolo::app {

namespace {

QLineEdit* field(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

} // namespace

TMachineAlternateCredentialsAdd::TMachineAlternateCredentialsAdd(WizardContext& context, QWidget* parent)
    : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("TMachineAlternateCredentialsAdd"));
    setWindowTitle(tr("Add/Edit Alternate Credentials"));
    m_domain = field(QStringLiteral("EditDomain"), this);
    m_user = field(QStringLiteral("EditUserName"), this);
    m_password = field(QStringLiteral("EditPassword"), this);
    // Masked, and a masked field offers no copy.
    m_password->setEchoMode(QLineEdit::Password);
    m_description = field(QStringLiteral("EditDescription"), this);
    // Only the three required fields drive the confirm button; Description may stay empty.
    for (QLineEdit* edit : {m_domain, m_user, m_password}) {
        connect(edit, &QLineEdit::textChanged, this, &TMachineAlternateCredentialsAdd::update_confirm_button);
    }

    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("ConfirmButton"));
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, &TMachineAlternateCredentialsAdd::confirm);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(tr("* Domain/Workgroup"), m_domain);
    form->addRow(tr("* UserName"), m_user);
    form->addRow(tr("* Password"), m_password);
    form->addRow(tr("Description"), m_description);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Starts in add mode, so the button has a caption and a state before any start_* call.
    start_add();
}

void TMachineAlternateCredentialsAdd::start_add()
{
    // Add mode has no original entry, so the remembered domain is cleared as well.
    m_editing = false;
    m_current_domain.clear();
    for (QLineEdit* edit : {m_domain, m_user, m_password, m_description}) {
        edit->clear();
    }
    m_confirm->setText(tr("&Add"));
    update_confirm_button();
}

// m_current_domain keeps the domain as loaded and is passed to edit_alt_credential as the old
// domain, even if the user changes the Domain field, say from "WORK" to "HOME".
void TMachineAlternateCredentialsAdd::start_edit(const store::AltCredential& credential)
{
    m_editing = true;
    m_current_domain = credential.Domain;
    m_domain->setText(QString::fromStdString(credential.Domain));
    m_user->setText(QString::fromStdString(credential.UserName));
    m_password->setText(QString::fromStdString(credential.Password.reveal()));
    m_description->setText(QString::fromStdString(credential.Description));
    m_confirm->setText(tr("&Edit"));
    update_confirm_button();
}

void TMachineAlternateCredentialsAdd::update_confirm_button()
{
    // Enabled only when domain, user name and password are all non-empty; text made of spaces
    // counts as filled.
    m_confirm->setEnabled(!m_domain->text().isEmpty() && !m_user->text().isEmpty() && !m_password->text().isEmpty());
}

// Aggregate order is Domain, UserName, Password (wrapped in a Secret), Description.
store::AltCredential TMachineAlternateCredentialsAdd::entered() const
{
    return {m_domain->text().toStdString(), m_user->text().toStdString(),
            settings::Secret(m_password->text().toStdString()), m_description->text().toStdString()};
}

void TMachineAlternateCredentialsAdd::confirm()
{
    // The missing-field check first focuses the field it names, then the same check stops the
    // write with a message.
    const store::AltCredential credential = entered();
    switch (dispatch::last_missing_field(credential)) {
    case dispatch::CredentialField::Domain:
        m_domain->setFocus();
        break;
    case dispatch::CredentialField::UserName:
        m_user->setFocus();
        break;
    case dispatch::CredentialField::Password:
        m_password->setFocus();
        break;
    case dispatch::CredentialField::None:
        break;
    }
    if (dispatch::last_missing_field(credential) != dispatch::CredentialField::None) {
        m_context.dialogs.message(
            {"Please fill required fields!\r", "Fill Required Fields", IconKind::Error, 2, false});
        return;
    }
    store::Session* session = m_context.store.session();
    // Preset to WriteFailed, so with no open session the switch below ends in the generic failure
    // message.
    dispatch::CredentialResult result{dispatch::CredentialOutcome::WriteFailed, "the program database is not open"};
    if (session != nullptr) {
        const settings::SecretBox& box = m_context.settings.secret_box();
        // Edit passes m_current_domain as the old domain along with the new values; add passes
        // only the new credential.
        result = m_editing ? dispatch::edit_alt_credential(*session, box, m_current_domain, credential)
                           : dispatch::add_alt_credential(*session, box, credential);
    }
    // Only Done closes the dialog. DomainExists points back to the domain field, and every other
    // outcome falls through to one generic failure message; result.message is not shown.
    switch (result.outcome) {
    case dispatch::CredentialOutcome::Done:
        accept();
        return;
    case dispatch::CredentialOutcome::DomainExists:
        m_context.dialogs.message(
            {"Domain/Workgroup already exists!\r", "Domain-Workgroup Already Exists", IconKind::Error, 2, false});
        m_domain->setFocus();
        return;
    case dispatch::CredentialOutcome::MissingField:
    case dispatch::CredentialOutcome::NotFound:
    case dispatch::CredentialOutcome::WriteFailed:
        break;
    }
    m_context.dialogs.message(
        {"Failed to add/edit alt-credential data\r", "Failed To Add/Edit Alt-Credential", IconKind::Error, 2, false});
}

} // namespace tarvolo::app
