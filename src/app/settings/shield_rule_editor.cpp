/*
 * Implements a dialog that adds or edits one shield-product rule. prepare_add or prepare_edit sets
 * its mode and fields. The confirm button is enabled only while both fields have text. accept()
 * validates the fields and calls write_rule, which adds a new row or updates the row being edited
 * by its rowid. The dialog closes only after a successful write; every refusal shows a message box
 * and keeps the dialog open.
 */
#include "app/settings/shield_rule_editor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarvolo::app {

namespace {

// Error box helper. It shows two lines unless the caller asks for more.
MessageRequest error_box(std::string text, const char* caption, int lines = 2)
{
    return MessageRequest{std::move(text), caption, IconKind::Error, lines, false};
}

} // namespace

TMachineAddEditShieldProductsScanCriteria::TMachineAddEditShieldProductsScanCriteria(store::Session& session,
                                                                                     DialogPresenter& dialogs,
                                                                                     QWidget* parent)
    : QDialog(parent), m_session(session), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("TMachineAddEditShieldProductsScanCriteria"));
    setWindowTitle(QStringLiteral("Add/Edit Shield Products Scan Criteria"));

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("RuleName"));
    m_mask = new QLineEdit(this);
    m_mask->setObjectName(QStringLiteral("RuleMask"));
    auto* fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    fields->addRow(QStringLiteral("Rule Name *"), m_name);
    fields->addRow(QStringLiteral("Rule Mask *"), m_mask);

    auto* help =
        new QLabel(QStringLiteral("Example: *trend* as a rule mask will search all installed applications names\n"
                                  "that contain \"trend\"; * stands for any text, letter case does not matter."),
                   this);
    help->setTextFormat(Qt::PlainText);
    help->setObjectName(QStringLiteral("Explanation"));

    // As the default button, it is what Enter presses, so Enter runs accept() while the button is
    // enabled.
    m_confirm = new QPushButton(QStringLiteral("&Add"), this);
    m_confirm->setObjectName(QStringLiteral("ConfirmButton"));
    m_confirm->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Any edit to either field rechecks whether confirming is allowed.
    connect(m_name, &QLineEdit::textChanged, this, [this] { update_confirm(); });
    connect(m_mask, &QLineEdit::textChanged, this, [this] { update_confirm(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_confirm);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(help);
    layout->addLayout(buttons);
    // A new editor starts in add mode; callers may still call prepare_add or prepare_edit
    // afterwards.
    prepare_add();
}

void TMachineAddEditShieldProductsScanCriteria::prepare_add()
{
    // Clearing m_editing is what makes write_rule add a row instead of updating one.
    m_editing.reset();
    m_name->clear();
    m_mask->clear();
    m_confirm->setText(QStringLiteral("&Add"));
    update_confirm();
    m_name->setFocus();
}

void TMachineAddEditShieldProductsScanCriteria::prepare_edit(const ShieldRuleRow& rule)
{
    // Keeps a copy of the row, whose rowid write_rule uses for the update.
    m_editing = rule;
    m_name->setText(QString::fromStdString(rule.name));
    m_mask->setText(QString::fromStdString(rule.mask));
    m_confirm->setText(QStringLiteral("&Edit"));
    update_confirm();
    m_name->setFocus();
}

void TMachineAddEditShieldProductsScanCriteria::update_confirm()
{
    // Example: name "Trend" with an empty mask leaves the button disabled.
    m_confirm->setEnabled(!m_name->text().isEmpty() && !m_mask->text().isEmpty());
}

void TMachineAddEditShieldProductsScanCriteria::accept()
{
    // accept() is public, so the fields are checked again here even though the button is disabled
    // when either is empty.
    if (m_name->text().isEmpty() || m_mask->text().isEmpty()) {
        m_dialogs.message(error_box("Please fill required fields!\r", "Fill Required Fields"));
        (m_mask->text().isEmpty() ? m_mask : m_name)->setFocus();
        return;
    }
    // The dialog closes only when the write succeeds; write_rule has already shown any error.
    if (write_rule()) {
        QDialog::accept();
    }
}

bool TMachineAddEditShieldProductsScanCriteria::write_rule()
{
    const std::string name = m_name->text().toStdString();
    const std::string mask = m_mask->text().toStdString();
    store::StoreStatus status;
    if (m_editing) {
        // Edits are matched by rowid and skip the name-taken check, so a rule can keep its own
        // name.
        status = edit_shield_rule(m_session, m_editing->rowid, name, mask);
    } else {
        // Reads the table fresh, so the duplicate check also sees rules added since the page last
        // loaded.
        auto rules = read_shield_rules(m_session);
        if (rules.ok() && shield_rule_name_exists(*rules, name)) {
            m_dialogs.message(error_box("Rule name already exists!\r", "Rule Name Already Exists"));
            m_name->setFocus();
            return false;
        }
        // If the read failed, its status becomes the write status and is reported in the failure
        // box below.
        status = rules.ok() ? add_shield_rule(m_session, name, mask) : rules.status();
    }
    if (!status.ok()) {
        // The store's own words say which table and why.
        m_dialogs.message(error_box("Failed to add/edit shield products scan criteria rule\r" + status.message() + "\r",
                                    "Failed To Add/Edit Rule", 3));
        return false;
    }
    return true;
}

} // namespace tarvolo::app
