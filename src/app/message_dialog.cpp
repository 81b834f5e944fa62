/*
 * Shows the program's message boxes and the gate that stands in front of them. QtDialogPresenter
 * first checks the per-caption memory of suppressed boxes and logs the request when the log is
 * forced. It then runs a TFrmCustomDialogMsg with OK or Yes/No buttons modally and records the
 * checkbox afterwards. UnattendedGate hands requests to such a presenter while attended; otherwise
 * it only logs them with a fixed answer.
 */
#include "app/message_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "orv/log.h"
#include "orv/orv_error.h"
#include "settings/app_state.h"

namespace tarvolo::app {

namespace {

// Information, and any value not listed, falls through to the information icon.
QStyle::StandardPixmap pixmap_of(IconKind icon)
{
    switch (icon) {
    case IconKind::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    case IconKind::Warning:
        return QStyle::SP_MessageBoxWarning;
    case IconKind::Error:
        return QStyle::SP_MessageBoxCritical;
    case IconKind::Information:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

// The text on one line of the log: its line ends become " / ".
std::string one_line(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            // A line end that is the last character adds no separator, and a "\r\n" pair counts as
            // one line end. So "a\r\nb\r" becomes "a / b".
            if (i + 1 < text.size()) {
                out += " / ";
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// The height grows 13 pixels per line over a base of 90, and fewer than two lines gives 103.
// Example: 4 lines give 13*4+90 = 142, and the label then gets at least 142-90 = 52.
int message_window_height(int lines)
{
    return lines < 2 ? 103 : 13 * lines + 90;
}

QString message_label_text(const std::string& text)
{
    QString result = QString::fromStdString(text);
    // "\r\n" is replaced first, so it becomes one line break rather than two.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

TFrmCustomDialogMsg::TFrmCustomDialogMsg(const MessageRequest& request, bool yes_no, QWidget* parent) : QDialog(parent)
{
    // The object name tells the OK kind and the Yes/No kind apart.
    setObjectName(yes_no ? QStringLiteral("TFrmCustomDialogMsgYesNo") : QStringLiteral("TFrmCustomDialogMsg"));
    setWindowTitle(QString::fromStdString(request.caption));
    setMinimumHeight(message_window_height(request.lines));

    auto* icon = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(pixmap_of(request.icon), nullptr, this).pixmap(size, size));
    auto* label = new QLabel(message_label_text(request.text), this);
    label->setObjectName(QStringLiteral("MessageText"));
    label->setMinimumHeight(message_window_height(request.lines) - 90);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(label, 1);

    auto* buttons = new QHBoxLayout;
    // The checkbox exists only for suppressible requests; without it, do_not_show_again answers
    // false.
    if (request.suppressible) {
        m_suppress = new QCheckBox(tr("&Do not show dialog again"), this);
        buttons->addWidget(m_suppress);
    }
    buttons->addStretch(1);
    if (yes_no) {
        auto* yes = new QPushButton(tr("&Yes"), this);
        auto* no = new QPushButton(tr("&No"), this);
        yes->setDefault(true);
        connect(yes, &QPushButton::clicked, this, &QDialog::accept);
        connect(no, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(yes);
        buttons->addWidget(no);
    } else {
        auto* ok = new QPushButton(tr("&OK"), this);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(ok);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
}

bool TFrmCustomDialogMsg::do_not_show_again() const
{
    return m_suppress != nullptr && m_suppress->isChecked();
}

QtDialogPresenter::QtDialogPresenter(platform::Registry* registry, QWidget* parent)
    : m_registry(registry), m_parent(parent)
{}

// A box is shown when it cannot be suppressed, when there is no registry to remember in, or when
// the registry still shows its caption.
bool QtDialogPresenter::shown(const MessageRequest& request) const
{
    return !request.suppressible || m_registry == nullptr || settings::DialogIsShown(*m_registry, request.caption);
}

void QtDialogPresenter::remember(const MessageRequest& request, const TFrmCustomDialogMsg& dialog) const
{
    if (request.suppressible && m_registry != nullptr) {
        settings::RememberDialogChoice(*m_registry, request.caption, dialog.do_not_show_again());
    }
}

void QtDialogPresenter::log(const MessageRequest& request) const
{
    // With the program's log switched on, what the user was asked is part of the record (a start
    // that waits in a box can be told from one that hangs).
    if (!orv::OrvIsLogForced()) {
        return;
    }
    try {
        orv::OrvLogWrite("Info", "Dialog", request.caption, {one_line(request.text)});
    } catch (const orv::OrvError&) {
    }
}

// Returns true whenever the box appeared, however it was closed. The checkbox is recorded only
// after OK.
bool QtDialogPresenter::message(const MessageRequest& request)
{
    if (!shown(request)) {
        return false;
    }
    log(request);
    TFrmCustomDialogMsg dialog(request, false, m_parent);
    if (dialog.exec() == QDialog::Accepted) {
        remember(request, dialog);
    }
    return true;
}

// A suppressed box answers Suppressed, not No. The checkbox is recorded only on Yes, so a tick
// given with No is not stored.
YesNo QtDialogPresenter::yes_no(const MessageRequest& request)
{
    if (!shown(request)) {
        return YesNo::Suppressed;
    }
    log(request);
    TFrmCustomDialogMsg dialog(request, true, m_parent);
    if (dialog.exec() != QDialog::Accepted) {
        return YesNo::No;
    }
    remember(request, dialog);
    return YesNo::Yes;
}

void UnattendedGate::set_unattended(bool unattended, std::string why)
{
    m_unattended = unattended;
    m_why = std::move(why);
}

void UnattendedGate::log(const MessageRequest& request, const char* answer) const
{
    // Written whether or not the log is forced: with nobody at the console the log is the only
    // record of what would have been asked.
    try {
        orv::OrvLogWrite("Info", "Unattended", request.caption, {one_line(request.text), answer, m_why});
    } catch (const orv::OrvError&) {
    }
}

// Unattended, the box is only logged, and the caller gets false, as for a suppressed box.
bool UnattendedGate::message(const MessageRequest& request)
{
    if (!m_unattended) {
        return m_shown.message(request);
    }
    log(request, "not shown");
    return false;
}

// Unattended questions get No rather than Suppressed, so callers that skip work on No skip it here
// too.
YesNo UnattendedGate::yes_no(const MessageRequest& request)
{
    if (!m_unattended) {
        return m_shown.yes_no(request);
    }
    log(request, "answered No");
    return YesNo::No;
}

} // namespace tarvolo::app
