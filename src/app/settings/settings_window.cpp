/*
 * Implements the settings dialog. The constructor builds the option pages and the shield-products
 * tab, creates the control rules, connects every bound control so a change enables OK, and loads
 * the current options. load_from fills the controls while m_loading and the rules' loading flag
 * are set, then records the shown options in m_remembered. accept writes the controls into
 * Settings and the registry, and reject reloads m_remembered. Each non-spontaneous show reloads
 * from the settings snapshot, and done returns every tab widget to its first page.
 */
#include "app/settings/settings_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/settings/control_rules.h"
#include "app/settings/option_controls.h"
#include "app/settings/settings_pages.h"
#include "app/settings/shield_products_page.h"
#include "platform/text.h"
#include "settings/app_state.h"

namespace tarvolo::app {

namespace {

constexpr const char* kWriteErrorText =
    "Error writing to Registry\rHKEY_CURRENT_USER\\Software\\Tarvolo 4\\Settings\\\r";
constexpr const char* kFieldsEmptyText = "Username/Password fields are empty!\r\rThank you.";
constexpr const char* kUpdateZeroText = "Update Scan Result\r\rThe update scan results value cannot be set to 0\r"
                                        "please update it above 0 to continue.\r";
constexpr const char* kNoRecipientText = "Recipient Address not filled out!\r";
constexpr const char* kResetDialogsText = "Are you sure you want to reset all dialogs state?\r";
constexpr const char* kResetDialogsFailedText = "Unable to reset the dialogs state in the Registry\r"
                                                "HKEY_CURRENT_USER\\Software\\Tarvolo 4\\Dialogs\r";

// Builds a message-box request whose last field is false for every box made in this file.
MessageRequest box(const char* text, const char* caption, IconKind icon, int lines)
{
    return MessageRequest{text, caption, icon, lines, false};
}

// The three scan types are stored as three flags of which exactly one is set; a stored set
// with none or several set shows the first that is set, else both levels.
void choose_one_scan_type(settings::Options& options)
{
    const bool registry = options.RegistryLevelScanning;
    const bool file = options.FileLevelScanning;
    // Example: with registry and file set and the combined flag clear, both stays false, registry
    // stays set and file is cleared. With all three flags clear, both becomes true.
    const bool both = options.FileAndRegistryLevelScanning || (!registry && !file);
    options.FileAndRegistryLevelScanning = both;
    options.RegistryLevelScanning = !both && registry;
    options.FileLevelScanning = !both && !registry && file;
}

} // namespace

TMachineSetting::TMachineSetting(SettingsWindowContext context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("TMachineSetting"));
    setWindowTitle(QStringLiteral("Settings"));
    build_window();
    // Created after build_window, so the controls already exist when the rules get the window. It
    // must come before load_from, which calls into m_rules.
    m_rules = new ControlRules(*this);
    watch_changes();
    load_from(m_context.settings.snapshot());
}

void TMachineSetting::build_window()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("SettingsPages"));
    build_option_pages(*m_pages);
    // Added after the option pages, so it is the last tab. Its object name follows the same
    // caption rule, so show_page finds it too.
    m_shield = new ShieldProductsPage(m_context.store, m_context.dialogs);
    m_shield->setObjectName(page_object_name(QStringLiteral("Shield Products")));
    m_shield->setWindowTitle(QStringLiteral("Shield Products"));
    m_pages->addTab(m_shield, m_shield->windowTitle());
    // A rules change calls the hook first and then enables OK, unless a load is running.
    connect(m_shield, &ShieldProductsPage::rules_changed, this, [this] {
        if (m_context.shield_rules_changed) {
            m_context.shield_rules_changed();
        }
        mark_changed();
    });

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKButton"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(m_ok, &QPushButton::clicked, this, &TMachineSetting::accept);
    connect(cancel, &QPushButton::clicked, this, &TMachineSetting::reject);
    // The test button is one of the controls built by build_option_pages. When no child has that
    // name, the button is left unconnected.
    if (auto* test = findChild<QPushButton*>(QStringLiteral("TestEmail"))) {
        connect(test, &QPushButton::clicked, this, &TMachineSetting::send_test_email);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);
}

void TMachineSetting::watch_changes()
{
    // Only buttons, spin boxes, combo boxes and line edits are connected. A bound control of any
    // other type never enables OK.
    for (const auto* option : bound_options(*this)) {
        QWidget* control = control_of(*this, *option);
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            connect(button, &QAbstractButton::toggled, this, &TMachineSetting::mark_changed);
        } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
            connect(spin, &QSpinBox::valueChanged, this, &TMachineSetting::mark_changed);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            connect(combo, &QComboBox::currentIndexChanged, this, &TMachineSetting::mark_changed);
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            connect(edit, &QLineEdit::textChanged, this, &TMachineSetting::mark_changed);
        }
    }
}

void TMachineSetting::mark_changed()
{
    // Signals fired while load_from fills the controls are ignored, so a load never enables OK.
    if (!m_loading) {
        m_ok->setEnabled(true);
    }
}

void TMachineSetting::load_from(const settings::Options& options)
{
    settings::Options shown = options;
    choose_one_scan_type(shown);
    // Both flags are raised only around load_controls. refresh runs once, after they are lowered,
    // on the fully loaded controls.
    m_loading = true;
    m_rules->set_loading(true);
    load_controls(*this, shown);
    m_rules->set_loading(false);
    m_loading = false;
    m_rules->refresh();
    // Remembers the normalised options, which are what the controls now show, for Cancel.
    m_remembered = std::move(shown);
    m_ok->setEnabled(false);
}

settings::Options TMachineSetting::options_from_controls() const
{
    // Starts from the current snapshot, so options the window does not edit keep their stored
    // values.
    settings::Options options = m_context.settings.snapshot();
    store_controls(*this, options);
    return options;
}

bool TMachineSetting::show_page(const QString& caption)
{
    // Pages, sub-pages and the shield tab all use page_object_name, so one lookup finds any of
    // them. bring_forward then selects every enclosing tab.
    auto* page = findChild<QWidget*>(page_object_name(caption));
    if (page == nullptr) {
        return false;
    }
    bring_forward(*page);
    return true;
}

QStringList TMachineSetting::page_captions() const
{
    QStringList captions;
    for (int i = 0; i < m_pages->count(); ++i) {
        // A tab that is itself a QTabWidget contributes its sub-page captions instead of its own
        // caption.
        if (auto* sub = qobject_cast<QTabWidget*>(m_pages->widget(i))) {
            for (int j = 0; j < sub->count(); ++j) {
                captions << sub->tabText(j);
            }
        } else {
            captions << m_pages->tabText(i);
        }
    }
    return captions;
}

void TMachineSetting::focus_control(const char* name)
{
    // An unknown name changes nothing and shows no error.
    if (auto* control = findChild<QWidget*>(QString::fromLatin1(name))) {
        bring_forward(*control);
        control->setFocus();
    }
}

void TMachineSetting::accept()
{
    const settings::Options options = options_from_controls();
    // Settings are replaced before the registry write, so a failed write still leaves the new
    // options in effect for this run.
    m_context.settings.replace(options);
    if (m_context.registry != nullptr) {
        const settings::SaveReport report = m_context.settings.save(*m_context.registry);
        if (!report.ok()) {
            // What was written before the failure stays written; the options hold for this run.
            m_context.dialogs.message(box(kWriteErrorText, "Error Writing To Registry", IconKind::Error, 3));
            QDialog::accept();
            return;
        }
    }
    // Written: a "Cancel" from here on keeps them.
    m_remembered = options;

    // This check and the zero check run after the options were written and remembered. They keep
    // the dialog open and focus the field, but a later Cancel no longer undoes the save.
    if (options.WMIExSpecificCredentials && (options.WMIExUserName.empty() || options.WMIExPassword.empty())) {
        m_context.dialogs.message(box(kFieldsEmptyText, "Fields Empty", IconKind::Warning, 3));
        focus_control("WMIExUserName");
        return;
    }
    // Runs only when the credential check passed and before the zero check. So a zero
    // UpdateScanResult has already been applied when its warning shows.
    if (m_context.applied) {
        m_context.applied(options);
    }
    if (options.UpdateScanResult == 0) {
        m_context.dialogs.message(box(kUpdateZeroText, "Update Results", IconKind::Warning, 5));
        focus_control("UpdateScanResult");
        return;
    }
    QDialog::accept();
}

void TMachineSetting::reject()
{
    // Puts back the last loaded or written options and disables OK again.
    load_from(m_remembered);
    QDialog::reject();
}

void TMachineSetting::done(int result)
{
    // Returns the top tabs and every nested tab widget to index 0.
    m_pages->setCurrentIndex(0);
    for (auto* sub : m_pages->findChildren<QTabWidget*>()) {
        sub->setCurrentIndex(0);
    }
    QDialog::done(result);
}

void TMachineSetting::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is
    // restored, and do not reload, so unsaved edits survive them. Only a show() call reloads the
    // options and the shield page.
    if (!event->spontaneous()) {
        load_from(m_context.settings.snapshot());
        m_shield->reload();
    }
}

void TMachineSetting::send_test_email()
{
    const settings::Options options = options_from_controls();
    // An address of only whitespace counts as empty. The hook receives the control values even
    // though they are unsaved.
    if (platform::trim(options.RecipientAddress).empty()) {
        m_context.dialogs.message(box(kNoRecipientText, "Recipient Address", IconKind::Warning, 2));
        focus_control("RecipientAddress");
        return;
    }
    if (m_context.send_test_mail) {
        m_context.send_test_mail(options);
    }
}

bool TMachineSetting::reset_dialogs_state()
{
    // Any answer other than Yes returns false without touching the registry.
    if (m_context.dialogs.yes_no(box(kResetDialogsText, "Reset Dialogs State", IconKind::Confirmation, 2)) !=
        YesNo::Yes) {
        return false;
    }
    // A missing registry is treated like a refused write and shows the same error.
    if (m_context.registry == nullptr || !settings::ResetDialogsState(*m_context.registry)) {
        m_context.dialogs.message(box(kResetDialogsFailedText, "Reset Dialogs State", IconKind::Error, 3));
        return false;
    }
    return true;
}

} // namespace tarvolo::app
