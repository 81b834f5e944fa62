/*
 * Shows the start-up notice that antivirus products can lock the store's files, and ties its "Do
 * not show this dialog again?" box to a setting kept through the registry. ShowDialog and
 * ResetDialogState only forward to the settings helpers. done writes the box back on every close,
 * then closes the window.
 */
#include "app/database_notice.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/app_state.h"

namespace tarvolo::app {

TMachineDatabaseNotice::TMachineDatabaseNotice(platform::Registry& registry, QWidget* parent)
    : QDialog(parent), m_registry(registry)
{
    setObjectName(QStringLiteral("TMachineDatabaseNotice"));
    setWindowTitle(tr("Database Notice"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        tr("<b>Database Notice</b><br>Notice about how other virus shield products can block database files."), this));
    auto* text = new QLabel(
        tr("This program keeps its data in an embedded database. Some antivirus products block and lock the "
           "program's database files, and the program then cannot work.\n\nIn your antivirus product's settings, "
           "exclude the DATA folder of this program's installation folder from scanning."),
        this);
    text->setWordWrap(true);
    text->setMinimumWidth(420);
    layout->addWidget(text);
    // The box is built unchecked, so closing without ticking it writes true and the notice stays
    // on for the next start.
    m_box = new QCheckBox(tr("Do not show this dialog again?"), this);
    layout->addWidget(m_box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

bool TMachineDatabaseNotice::ShowDialog()
{
    return settings::ShowDatabaseNotice(m_registry);
}

bool TMachineDatabaseNotice::ResetDialogState()
{
    return settings::ResetDatabaseNoticeState(m_registry);
}

// The stored value is the inverse of the box, so ticking it writes false. The write's result is
// discarded, so a failed write still lets the window close.
void TMachineDatabaseNotice::done(int result)
{
    // OK, Escape and the close box all end here.
    (void)settings::SetShowDatabaseNotice(m_registry, !m_box->isChecked());
    QDialog::done(result);
}

} // namespace tarvolo::app
