#pragma once
// The result mail from the console: the send runs on a thread of its own (a mail server may take
// minutes), its lines reach the "Send Mail - Log" window (TMachineSendMailLogFrm, not modal) on the
// GUI thread, and the log keeps them for the life of the program. The settings window's test mail
// goes the same way.

#include <QDialog>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/file_chooser.h"
#include "mail/mail_log.h"
#include "settings/settings.h"
#include "store/threads_database.h"

class QPlainTextEdit;

namespace tarvolo::app {

class TMachineSendMailLogFrm final : public QDialog
{
    Q_OBJECT

public:
    TMachineSendMailLogFrm(mail::MailLog& log, FileChooser& files, QWidget* parent = nullptr);
    // Adds a line the log got (GUI thread).
    void add_line(const QString& line);
    QString text() const;
    void save_log();

private:
    mail::MailLog& m_log;
    FileChooser& m_files;
    QPlainTextEdit* m_text = nullptr;
};

class ResultMailer final : public QObject
{
    Q_OBJECT

public:
    ResultMailer(store::TThreadsDatabaseDM& store, settings::Settings& settings, std::filesystem::path program_folder,
                 FileChooser& files, QWidget* parent);
    // Stops a send in progress and waits for it.
    ~ResultMailer() override;

    // Starts the result mail and shows the log window; while one is being sent the next waits
    // for it. False when it cannot start (no store).
    bool send_results();
    // "Test Email" with the options as the settings window shows them.
    void send_test(const settings::Options& options);
    bool busy() const;
    // Waits for the send in progress (tests).
    void wait();

    mail::MailLog& log() { return m_log; }
    TMachineSendMailLogFrm& window() { return *m_window; }

private:
    void start(std::function<void(std::stop_token)> body);
    void send_queued();

    store::TThreadsDatabaseDM& m_store;
    settings::Settings& m_settings;
    std::filesystem::path m_program_folder;
    mail::MailLog m_log;
    TMachineSendMailLogFrm* m_window = nullptr;
    bool m_queued = false; // GUI thread only
    std::shared_ptr<std::atomic<bool>> m_running = std::make_shared<std::atomic<bool>>(false);
    std::jthread m_thread; // last: it ends before what it uses goes away
};

} // namespace tarvolo::app
