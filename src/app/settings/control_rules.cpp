/*
 * Keeps the settings window's controls consistent, all of them found by object name under one
 * root. Switches change the enabled state of their dependent fields through refresh, and the two
 * peer-to-peer check boxes mirror each other. Emptying both WMIEx credential fields unticks their
 * check box unless loading is set. The constructor only wires signals and never calls refresh, so
 * enabled states match the values only once refresh has been called.
 */
#include "app/settings/control_rules.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>
#include <initializer_list>

namespace tarvolo::app {

namespace {

// Controls that follow "&Send scan results via Email", with their labels.
constexpr std::initializer_list<const char*> kMailControls = {"RecipientAddress",
                                                              "RecipientAddressLabel",
                                                              "FromAddress",
                                                              "FromAddressLabel",
                                                              "MailServer",
                                                              "MailServerLabel",
                                                              "MailPort",
                                                              "MailPortLabel",
                                                              "MailUseTLS",
                                                              "AttachmentFormat",
                                                              "AttachmentFormatLabel",
                                                              "TestEmail",
                                                              "SendEmailBeforeRemoval",
                                                              "SendEmailAfterRemoval",
                                                              "SendEmailAfterQuarantine",
                                                              "UseAuthentication"};
// Enabled only while both the mail switch and UseAuthentication are ticked.
constexpr std::initializer_list<const char*> kMailLogin = {"MailUserName", "MailUserNameLabel", "MailPassword",
                                                           "MailPasswordLabel", "MailAllowPlainLogin"};
constexpr std::initializer_list<const char*> kWmiLogin = {"WMIExUserName", "WMIExUserNameLabel", "WMIExPassword",
                                                          "WMIExPasswordLabel"};

// findChild searches every descendant of root, not just direct children. It yields nullptr when no
// object has the name or the named one is not a Control.
template <class Control = QWidget>
Control* named(const QWidget& root, const char* name)
{
    return root.findChild<Control*>(QString::fromLatin1(name));
}

// A missing button counts as unticked, so its dependants are disabled.
bool ticked(const QWidget& root, const char* name)
{
    const auto* button = named<QAbstractButton>(root, name);
    return button != nullptr && button->isChecked();
}

// Names with no widget are skipped, so a root lacking some controls still works.
void enable(const QWidget& root, std::initializer_list<const char*> names, bool enabled)
{
    for (const char* name : names) {
        if (auto* widget = named(root, name)) {
            widget->setEnabled(enabled);
        }
    }
}

} // namespace

// Parented to root, so it is deleted together with root.
ControlRules::ControlRules(QWidget& root) : QObject(&root), m_root(root)
{
    for (const char* name : {"AlwaysPing", "ShowEachScannedThread", "SendScanViaEmail", "UseAuthentication",
                             "UseWMIExRunProcess", "UseWMIExTerminateProcess", "WMIExSpecificCredentials"}) {
        if (auto* button = named<QAbstractButton>(root, name)) {
            connect(button, &QAbstractButton::toggled, this, [this] { refresh(); });
        }
    }
    auto* app = named<QAbstractButton>(root, "ScanPEERTOPEERAPP");
    auto* sharing = named<QAbstractButton>(root, "ScanPeerToPeer");
    // Both boxes must exist; with one of them missing, neither is linked.
    if (app != nullptr && sharing != nullptr) {
        // setChecked with the value a button already has does not signal again: no loop.
        connect(app, &QAbstractButton::toggled, sharing, &QAbstractButton::setChecked);
        connect(sharing, &QAbstractButton::toggled, app, &QAbstractButton::setChecked);
    }
    for (const char* name : {"WMIExUserName", "WMIExPassword"}) {
        if (auto* edit = named<QLineEdit>(root, name)) {
            connect(edit, &QLineEdit::textChanged, this, [this] { credentials_edited(); });
        }
    }
}

void ControlRules::refresh()
{
    const QWidget& root = m_root;
    enable(root, {"PingResponse", "PingResponseLabel"}, ticked(root, "AlwaysPing"));
    enable(root, {"UpdateScanResult", "UpdateScanResultLabel", "UpdateScanResultSuffix"},
           ticked(root, "ShowEachScannedThread"));
    const bool mail = ticked(root, "SendScanViaEmail");
    enable(root, kMailControls, mail);
    enable(root, kMailLogin, mail && ticked(root, "UseAuthentication"));
    // The specific-credentials box is enabled while either WMIEx switch is ticked, but the
    // credential fields follow only its tick. Unticking both switches disables the box yet leaves
    // ticked credentials enabled.
    enable(root, {"WMIExSpecificCredentials"},
           ticked(root, "UseWMIExRunProcess") || ticked(root, "UseWMIExTerminateProcess"));
    enable(root, kWmiLogin, ticked(root, "WMIExSpecificCredentials"));
}

void ControlRules::credentials_edited()
{
    // While loading, stored values go in as they are, so empty stored credentials never untick a
    // stored tick.
    if (m_loading) {
        return;
    }
    const auto* user = named<QLineEdit>(m_root, "WMIExUserName");
    const auto* password = named<QLineEdit>(m_root, "WMIExPassword");
    auto* specific = named<QAbstractButton>(m_root, "WMIExSpecificCredentials");
    // Only both fields empty unticks the box; typing into them never ticks it again.
    if (user != nullptr && password != nullptr && specific != nullptr && user->text().isEmpty() &&
        password->text().isEmpty()) {
        specific->setChecked(false);
    }
}

} // namespace tarvolo::app
