/*
 * Builds the upload windows and feedback forms that the feedback commands show, plus
 * run_with_events, which runs blocking work off the GUI thread while the windows keep painting.
 * UploadWindow holds the file, a read-only path box and a status bar. The subclasses add their own
 * widgets and then the status bar, so the bar always ends up at the bottom. The send and open_file
 * callbacks are set from outside; when send is unset, sending counts as a failure.
 * FeedbackFormWindow lays out the contact, product, summary and description fields, and adds OS
 * and environment only for problem reports. form() copies the field values back out.
 */
#include "app/feedback_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <future>

namespace tarvolo::app {

namespace {

QPushButton* add_button(QHBoxLayout* row, const QString& caption, const char* name)
{
    // Made without a parent; adding it to a layout that is installed on the window reparents it to
    // that window.
    auto* button = new QPushButton(caption);
    button->setObjectName(QString::fromLatin1(name));
    row->addWidget(button);
    return button;
}

QLineEdit* add_field(QFormLayout* form, const QString& caption, const char* name)
{
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    form->addRow(caption, field);
    return field;
}

} // namespace

bool run_with_events(const std::function<bool()>& work)
{
    // work is captured by reference. It stays valid because the loop below does not return until
    // the task has finished.
    auto result = std::async(std::launch::async, [&work] {
        try {
            return work();
        } catch (...) {
            return false;
        }
    });
    // Polls every 20 ms. User input is excluded while waiting, so the window repaints but clicks
    // and keys are left queued until the send ends.
    while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return result.get();
}

UploadWindow::UploadWindow(const QString& object_name, const QString& title, QWidget* parent) : QDialog(parent)
{
    setObjectName(object_name);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("File to upload:")));
    m_upload = new QLineEdit;
    m_upload->setObjectName(QStringLiteral("UploadFile"));
    m_upload->setReadOnly(true);
    layout->addWidget(m_upload);
    // Created here but added to the layout by each subclass after its own widgets.
    m_status = new QStatusBar;
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->setSizeGripEnabled(false);
}

void UploadWindow::prepare(const std::filesystem::path& file)
{
    m_file = file;
    // Clears the previous status, because the window is reused across commands.
    m_status->clearMessage();
    m_upload->setText(QString::fromStdString(file.string()));
    m_upload->selectAll();
}

QString UploadWindow::status_text() const
{
    return m_status->currentMessage();
}

void UploadWindow::open_the_file()
{
    m_status->showMessage(tr("Open File: ") + QString::fromStdString(m_file.filename().string()));
    if (open_file) {
        open_file(m_file);
    }
}

bool UploadWindow::send_with_status()
{
    m_status->showMessage(QString::fromLatin1(kThankYouStatus));
    QApplication::processEvents();
    // With no send callback set, the send counts as failed.
    const bool sent = send ? send() : false;
    m_status->clearMessage();
    return sent;
}

TMachineReportFalsePositive::TMachineReportFalsePositive(QWidget* parent)
    : UploadWindow(QStringLiteral("TMachineReportFalsePositive"), tr("Report False Positive"), parent)
{
    // The cast holds because the base constructor installed a QVBoxLayout on this window.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->addWidget(new QLabel(tr("Please explain for us why you think this malware is a false positive?")));
    m_explanation = new QPlainTextEdit;
    m_explanation->setObjectName(QStringLiteral("Explanation"));
    layout->addWidget(m_explanation);
    auto* row = new QHBoxLayout;
    connect(add_button(row, tr("Open File"), "btnOpenFile"), &QPushButton::clicked, this,
            &TMachineReportFalsePositive::open_the_file);
    row->addStretch();
    QPushButton* report = add_button(row, tr("Report Now"), "btnReportNow");
    report->setDefault(true);
    connect(report, &QPushButton::clicked, this, &TMachineReportFalsePositive::report_now);
    connect(add_button(row, tr("Cancel"), "btnCancel"), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(row);
    layout->addWidget(m_status);
    resize(460, 320);
}

void TMachineReportFalsePositive::prepare(const std::filesystem::path& file)
{
    UploadWindow::prepare(file);
    // Clears the explanation so that the kept window does not carry one over from an earlier
    // report.
    m_explanation->clear();
}

std::string TMachineReportFalsePositive::explanation() const
{
    return m_explanation->toPlainText().toStdString();
}

void TMachineReportFalsePositive::report_now()
{
    // The window closes whether or not the send went, because the send callback reports any
    // failure itself.
    send_with_status();
    accept();
}

TParticipateViaFTP::TParticipateViaFTP(QWidget* parent)
    : UploadWindow(QStringLiteral("TParticipateViaFTP"), tr("Anonymous Participate"), parent)
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* note = new QLabel(tr("Only the names, types and row numbers of the detected threats are sent: no computer "
                               "and no domain name."));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* row = new QHBoxLayout;
    connect(add_button(row, tr("&Open File"), "btnOpenFile"), &QPushButton::clicked, this,
            &TParticipateViaFTP::open_the_file);
    row->addStretch();
    QPushButton* send_button = add_button(row, tr("&Send Now"), "btnSendNow");
    send_button->setDefault(true);
    connect(send_button, &QPushButton::clicked, this, &TParticipateViaFTP::send_now);
    connect(add_button(row, tr("&Close Dialog"), "btnCloseDialog"), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(row);
    layout->addWidget(m_status);
    resize(460, 180);
}

void TParticipateViaFTP::send_now()
{
    // The thanks only follow a sending that went; a failure was reported by send.
    if (send_with_status() && thank) {
        thank();
    }
    // Closes after a failed send too.
    accept();
}

FeedbackFormWindow::FeedbackFormWindow(feedback::FeedbackKind kind, const QString& object_name, const QString& title,
                                       QWidget* parent)
    : QDialog(parent), m_kind(kind)
{
    setObjectName(object_name);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = add_field(form, tr("Name:"), "edtName");
    m_company = add_field(form, tr("Company:"), "edtCompany");
    m_email = add_field(form, tr("E-mail:"), "edtEmail");
    m_product = add_field(form, tr("Product:"), "edtProduct");
    m_product->setReadOnly(true);
    // m_os and m_environment stay null for suggestions, and prepare and form check m_os before
    // using either field.
    if (kind == feedback::FeedbackKind::Problem) {
        m_os = add_field(form, tr("OS:"), "edtOS");
        m_environment = add_field(form, tr("Environment:"), "edtEnvironment");
    }
    m_summary = add_field(form, tr("Summary:"), "edtSummary");
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("memDescription"));
    form->addRow(tr("Description:"), m_description);
    layout->addLayout(form);
    m_copy = new QCheckBox(tr("Send me a copy of this report"));
    m_copy->setObjectName(QStringLiteral("chkSendCopy"));
    layout->addWidget(m_copy);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("Buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(480, 420);
}

void FeedbackFormWindow::prepare(const std::string& product, const std::string& os, const std::string& environment)
{
    m_product->setText(QString::fromStdString(product));
    // m_environment is created together with m_os, so this one check covers both fields.
    if (m_os != nullptr) {
        m_os->setText(QString::fromStdString(os));
        m_environment->setText(QString::fromStdString(environment));
    }
    m_name->setFocus();
}

void FeedbackFormWindow::set_description(const std::string& text)
{
    m_description->setPlainText(QString::fromStdString(text));
}

feedback::FeedbackForm FeedbackFormWindow::form() const
{
    feedback::FeedbackForm form;
    form.name = m_name->text().toStdString();
    form.company = m_company->text().toStdString();
    form.email = m_email->text().toStdString();
    form.product = m_product->text().toStdString();
    form.summary = m_summary->text().toStdString();
    form.description = m_description->toPlainText().toStdString();
    form.send_copy = m_copy->isChecked();
    // For suggestions, os and environment keep the default values of FeedbackForm.
    if (m_os != nullptr) {
        form.os = m_os->text().toStdString();
        form.environment = m_environment->text().toStdString();
    }
    return form;
}

TMachineReportContentNewFeature::TMachineReportContentNewFeature(QWidget* parent)
    : FeedbackFormWindow(feedback::FeedbackKind::FeatureSuggestion, QStringLiteral("TMachineReportContentNewFeature"),
                         tr("Feature Suggestion"), parent)
{}

TMachineReportContentReportAProblem::TMachineReportContentReportAProblem(QWidget* parent)
    : FeedbackFormWindow(feedback::FeedbackKind::Problem, QStringLiteral("TMachineReportContentReportAProblem"),
                         tr("Report a Problem"), parent)
{}

} // namespace tarvolo::app
