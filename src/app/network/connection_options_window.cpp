/*
 * Builds the options dialog shown before each connection check: a spin box for the ping time-out
 * in seconds, a check box for fetching the logged-on user, and the Check, Cancel and Assign
 * buttons, placed under a banner and three explanatory labels. The caller builds it with the last
 * choice, runs it, and reads choice() once Check has accepted it. Cancel rejects it and leaves the
 * caller's stored choice as it was. Assign does not close the dialog: it passes this dialog to the
 * given callback as the parent of the credentials window.
 */
#include "app/network/connection_options_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/window_banner.h"

namespace tarvolo::app {

namespace {

// The texts keep their own line breaks ("\r\n").
QLabel* text_label(const char* text, const char* name, QWidget* parent)
{
    // Removing each '\r' leaves only the '\n' breaks, so "remote\r\nconnection" becomes two lines
    // joined by a single '\n'.
    auto* label = new QLabel(QString::fromLatin1(text).remove(QLatin1Char('\r')), parent);
    // Gives each label a fixed object name to look it up by, as the other widgets here have.
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TMachineConnectionStatus::TMachineConnectionStatus(const ConnectionCheckChoice& choice,
                                                   std::function<void(QWidget*)> assign, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TMachineConnectionStatus"));
    setWindowTitle(tr("Remote Host - Connection Status"));

    m_seconds = new QSpinBox(this);
    m_seconds->setObjectName(QStringLiteral("PingSeconds"));
    // At least one second: a zero time-out would mark every computer as not answering.
    m_seconds->setRange(1, 3600);
    // The value starts from the caller's choice; QSpinBox clamps it into 1..3600, so a stored 0 is
    // shown as 1.
    m_seconds->setValue(choice.ping_seconds);
    m_fetch_user = new QCheckBox(tr("Fetch current logged in user (takes extra seconds per machine)"), this);
    m_fetch_user->setObjectName(QStringLiteral("FetchUser"));
    m_fetch_user->setChecked(choice.fetch_user);

    auto* check = new QPushButton(tr("Check"), this);
    check->setObjectName(QStringLiteral("CheckButton"));
    // As the default button, Check also accepts the dialog when Enter is pressed.
    check->setDefault(true);
    connect(check, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* assign_button = new QPushButton(tr("Assign"), this);
    assign_button->setObjectName(QStringLiteral("AssignButton"));
    // An empty std::function converts to false, so without a callback Assign stays disabled and
    // the lambda below never calls an empty function.
    assign_button->setEnabled(static_cast<bool>(assign));
    // The callback is captured by value and gets this dialog, so the credentials window opens over
    // the options window.
    connect(assign_button, &QPushButton::clicked, this, [this, assign] { assign(this); });

    auto* form = new QFormLayout;
    form->addRow(tr("Ping response time in seconds:"), m_seconds);
    form->addRow(m_fetch_user);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(assign_button);
    buttons->addStretch(1);
    buttons->addWidget(check);
    buttons->addWidget(cancel);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(12, 8, 12, 12);
    content->addWidget(text_label(
        "Remote connection status check is an addon that can analyze a remote\r\nconnection for each of your remote "
        "host in the machine queue. There are\r\nthree different checks this addon will do and they are as "
        "follows...\r\n\r\n   * Ping response\r\n   * Connection to HKLM registry key\r\n   * Connection to ADMIN$ "
        "file share.\r\n\r\nThese three different checks must pass! for the program to\r\nbe able to perform any "
        "action against a remote computer.",
        "Explanation", this));
    content->addLayout(form);
    content->addWidget(text_label("Note: The machine queue will be disabled while performing the\r\n          "
                                  "connection status check and no access will be allowed.",
                                  "Note", this));
    content->addWidget(text_label("You can create and assign a different alternate credentials\r\nagainst specific "
                                  "domains by using the built-in Alt-Credentials.",
                                  "CredentialsNote", this));
    content->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(window_banner(this, tr("Remote Host - Connection Status"),
                                    tr("Options of the connection check of the machine queue.")));
    // Stretch 1 gives any extra height to the content, not to the banner.
    layout->addLayout(content, 1);
}

ConnectionCheckChoice TMachineConnectionStatus::choice() const
{
    // The values are read from the widgets at call time, so edits made before Cancel still show
    // here; the result is the user's choice only after the dialog was accepted.
    return {m_seconds->value(), m_fetch_user->isChecked()};
}

} // namespace tarvolo::app
