/*
 * ResultMailer runs each mail on one std::jthread through start(). The mail body writes to the
 * shared MailLog, whose listener posts each line to TMachineSendMailLogFrm on the GUI thread.
 * m_running is shared with the thread and goes false when the body ends, and busy() reports that
 * flag. A send_results call made while busy only sets m_queued; when the thread ends it posts
 * send_queued to the GUI thread, which starts the waiting mail. The log window is shown on every
 * start, and its Close button only hides it.
 */
#include "app/result_mailer.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "mail/result_mail.h"
#include "mail/test_mail.h"

namespace tarvolo::app {

TMachineSendMailLogFrm::TMachineSendMailLogFrm(mail::MailLog& log, FileChooser& files, QWidget* parent)
    : QDialog(parent), m_log(log), m_files(files)
{
    setObjectName(QStringLiteral("TMachineSendMailLogFrm"));
    setWindowTitle(tr("Send Mail - Log"));
    setModal(false);
    auto* title =
        new QLabel(QStringLiteral("<b>%1</b><br>%2").arg(tr("Send Mail"), tr("Logging of send mail progress")), this);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("MailLogText"));
    m_text->setReadOnly(true);
    // The window starts with every line the log already holds, because the log outlives earlier
    // sends.
    for (const auto& line : m_log.lines()) {
        m_text->appendPlainText(QString::fromStdString(line));
    }
    auto* save = new QPushButton(tr("Save Log"), this);
    connect(save, &QPushButton::clicked, this, &TMachineSendMailLogFrm::save_log);
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(560, 380);
}

void TMachineSendMailLogFrm::add_line(const QString& line)
{
    m_text->appendPlainText(line);
}

QString TMachineSendMailLogFrm::text() const
{
    return m_text->toPlainText();
}

void TMachineSendMailLogFrm::save_log()
{
    if (const auto file = m_files.save_file("Save Log", "Save Mail Log|*.txt", "txt")) {
        (void)m_log.save(*file); // a failed save is not reported
    }
}

ResultMailer::ResultMailer(store::TThreadsDatabaseDM& store, settings::Settings& settings,
                           std::filesystem::path program_folder, FileChooser& files, QWidget* parent)
    : QObject(parent), m_store(store), m_settings(settings), m_program_folder(std::move(program_folder))
{
    // The window is parented to the same widget as the mailer, not to the mailer itself.
    m_window = new TMachineSendMailLogFrm(m_log, files, parent);
    // Lines come from the sending thread; the window takes them on its own.
    QPointer<TMachineSendMailLogFrm> window = m_window;
    m_log.set_listener([window](const std::string& line) {
        const QString text = QString::fromStdString(line);
        QMetaObject::invokeMethod(
            window.data(),
            [window, text] {
                if (window) {
                    window->add_line(text);
                }
            },
            Qt::QueuedConnection);
    });
}

ResultMailer::~ResultMailer()
{
    // The listener is cleared first, so lines written while the thread stops stay in the log but
    // are no longer posted to the window.
    m_log.set_listener({});
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

bool ResultMailer::busy() const
{
    return m_running->load();
}

void ResultMailer::wait()
{
    // For example, two send_results calls give one thread and m_queued. The first join ends that
    // thread, processEvents runs the posted send_queued, which starts the second mail, and the
    // second join waits for it.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // A queued mail starts from the event loop; wait for it as well.
    QCoreApplication::processEvents();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void ResultMailer::start(std::function<void(std::stop_token)> body)
{
    // Both callers check busy() first, so this join only collects a thread whose body has already
    // ended.
    if (m_thread.joinable()) {
        m_thread.join(); // finished: busy() said so
    }
    m_running->store(true);
    m_thread = std::jthread([this, body = std::move(body), running = m_running](std::stop_token stop) {
        try {
            body(stop);
        } catch (...) {
            // A mail never takes the console down; the log has what happened so far.
        }
        running->store(false);
        // Only the destructor requests a stop, so a mailer that is going away never posts
        // send_queued.
        if (!stop.stop_requested()) {
            // Dropped by Qt when the mailer is gone before the event runs.
            QMetaObject::invokeMethod(this, &ResultMailer::send_queued, Qt::QueuedConnection);
        }
    });
    m_window->show();
    m_window->raise();
}

bool ResultMailer::send_results()
{
    if (!m_store.is_open()) {
        return false;
    }
    if (busy()) {
        // A job can ask twice (before and after removal): the second mail follows the first.
        m_queued = true;
        return true;
    }
    // The thread gets a session of its own. It is moved into a shared_ptr so the lambda stays
    // copyable, as std::function requires.
    auto session = m_store.GetNewSession();
    if (!session.ok()) {
        return false;
    }
    // The snapshot is taken on the GUI thread, so a send in progress never sees later changes to
    // the settings.
    const settings::Options options = m_settings.snapshot();
    start([this, options, session = std::shared_ptr<store::Session>(std::move(session.value()))](std::stop_token stop) {
        const auto call = mail::send_scan_results(options, m_program_folder, *session, m_log, stop);
        if (!call.ok) {
            m_log.append("Error Occurs!");
            m_log.append(call.error);
        }
    });
    return true;
}

void ResultMailer::send_queued()
{
    if (m_queued && !busy()) {
        m_queued = false;
        send_results();
    }
}

void ResultMailer::send_test(const settings::Options& options)
{
    // A test requested while a mail is being sent is dropped, not queued.
    if (busy()) {
        return;
    }
    start([this, options](std::stop_token stop) { mail::send_test_mail(options, m_log.handler(), stop); });
}

} // namespace tarvolo::app
