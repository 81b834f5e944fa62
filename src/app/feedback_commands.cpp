/*
 * Runs the main window's feedback commands. Each command checks its input, builds a report or
 * mail, shows its window modally, sends in the background while events keep flowing, and reports
 * the outcome through the dialog presenter. The four windows are created on first use and kept for
 * this object's life, with their file-open and thanks callbacks bound to this object. An upload
 * window's send callback captures the command's local report and account by reference. It is set
 * just before the window runs and cleared right after, so the kept window never holds a callback
 * to locals that are gone. Form windows are read only when the user accepted them.
 */
#include "app/feedback_commands.h"

#include <QUrl>

#include "app/feedback_windows.h"
#include "feedback/crash_report.h"
#include "feedback/feedback_mail.h"
#include "feedback/report_files.h"
#include "feedback/reports.h"
#include "mail/mail_settings.h"

namespace tarvolo::app {

namespace {

// Shared by both FTP uploads. The fourth field is the message's line count, which is what
// send_form_mail passes as thanks_lines.
const MessageRequest kFtpFailed{"Failed to connect to FTP server, please try again later.\r", "FTP Connect",
                                IconKind::Error, 2, false};

MessageRequest mail_failed(const std::string& caption, const std::string& error)
{
    // The mail error sits between two fixed lines, which gives a five-line message.
    return {"Sending the report failed:\r" + error + "\r\rCheck the e-mail settings and try again.\r", caption,
            IconKind::Error, 5, false};
}

} // namespace

FeedbackCommands::FeedbackCommands(FeedbackContext context, QWidget* parent)
    : m_context(std::move(context)), m_parent(parent)
{}

FeedbackCommands::~FeedbackCommands() = default;

// When this returns, window.result() tells whether the window was accepted or rejected.
void FeedbackCommands::run(QDialog& window)
{
    if (m_context.run_modal) {
        m_context.run_modal(window);
    } else {
        window.exec();
    }
}

TMachineReportFalsePositive& FeedbackCommands::false_positive_window()
{
    // Created once and reused. The open-file lambda captures this, and the window is owned by
    // m_false_positive, so the lambda cannot outlive the object it calls.
    if (!m_false_positive) {
        m_false_positive = std::make_unique<TMachineReportFalsePositive>(m_parent);
        m_false_positive->open_file = [this](const std::filesystem::path& file) {
            m_context.opener.open(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        };
    }
    return *m_false_positive;
}

TParticipateViaFTP& FeedbackCommands::participate_window()
{
    if (!m_participate) {
        m_participate = std::make_unique<TParticipateViaFTP>(m_parent);
        m_participate->open_file = [this](const std::filesystem::path& file) {
            m_context.opener.open(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        };
        // The window calls thank only after a send that went.
        m_participate->thank = [this] {
            m_context.dialogs.message({"Thank you!\r\rWe are very happy with your decision to help us\rmake this "
                                       "program even better in the next updates!\r",
                                       "Participate", IconKind::Information, 5, false});
        };
    }
    return *m_participate;
}

TMachineReportContentNewFeature& FeedbackCommands::suggestion_window()
{
    if (!m_suggestion) {
        m_suggestion = std::make_unique<TMachineReportContentNewFeature>(m_parent);
    }
    return *m_suggestion;
}

TMachineReportContentReportAProblem& FeedbackCommands::problem_window()
{
    if (!m_problem) {
        m_problem = std::make_unique<TMachineReportContentReportAProblem>(m_parent);
    }
    return *m_problem;
}

void FeedbackCommands::ReportFalsePositive(const std::string& threat)
{
    if (threat.empty()) {
        m_context.dialogs.message(
            {"Please select item from the list first!\r", "Please Select Item", IconKind::Information, 2, false});
        return;
    }
    // The report and its folder go when this block ends, whatever the window did.
    feedback::FalsePositiveReport report(m_context.program_folder, threat);
    // A report that cannot be written stops the command before any window is shown.
    if (!report.problem().empty()) {
        m_context.dialogs.message({"The report cannot be written:\r" + report.problem() + "\r", "Report False Positive",
                                   IconKind::Error, 3, false});
        return;
    }
    TMachineReportFalsePositive& window = false_positive_window();
    window.prepare(report.file());
    // The account is read from the settings once, before the window opens.
    const feedback::FtpAccount account = feedback::feedback_account(m_context.settings.snapshot());
    // Captures window, report and account by reference. These exist only until this function
    // returns, which is why send is cleared after run.
    window.send = [&] {
        const std::string explanation = window.explanation();
        // The upload runs on a worker thread. An exception in it counts as a failed send.
        const bool sent = run_with_events([&] { return report.send(account, explanation).ok; });
        if (!sent) {
            m_context.dialogs.message(kFtpFailed);
        }
        return sent;
    };
    run(window);
    // The window is kept between calls, so its callback must not keep referring to this call's
    // locals.
    window.send = {};
}

void FeedbackCommands::btnParticipateClick()
{
    // Null means the store is not open.
    auto* session = m_context.store.session();
    if (session == nullptr) {
        m_context.dialogs.message({"The store is not open.\r", "Participate", IconKind::Error, 2, false});
        return;
    }
    feedback::ParticipationReport report(m_context.program_folder, *session);
    // The no-findings check comes before the file check, so a session without detections always
    // gets the information message.
    if (report.no_findings()) {
        m_context.dialogs.message(
            {"No malware infections available!\r", "Malware Infections NonAvailable", IconKind::Information, 2, false});
        return;
    }
    if (!report.problem().empty()) {
        m_context.dialogs.message({"The participation file cannot be written:\r" + report.problem() + "\r",
                                   "Participate", IconKind::Error, 3, false});
        return;
    }
    TParticipateViaFTP& window = participate_window();
    window.prepare(report.file());
    const feedback::FtpAccount account = feedback::feedback_account(m_context.settings.snapshot());
    window.send = [&] {
        const bool sent = run_with_events([&] { return report.send(account).ok; });
        if (!sent) {
            m_context.dialogs.message(kFtpFailed);
        }
        return sent;
    };
    run(window);
    window.send = {};
}

void FeedbackCommands::send_form_mail(const std::string& caption, const std::string& thanks, int thanks_lines,
                                      const mail::MailMessage& message)
{
    // The worker reads this copy, so the settings object is not touched from the worker thread.
    const settings::Options options = m_context.settings.snapshot();
    std::string error;
    const bool sent = run_with_events([&] {
        const feedback::MailResult result = feedback::send_feedback_mail(options, message);
        // error is written on the worker and read only after run_with_events has waited for the
        // worker to finish.
        error = result.error;
        return result.sent;
    });
    if (sent) {
        m_context.dialogs.message({thanks, caption, IconKind::Information, thanks_lines, false});
    } else {
        m_context.dialogs.message(mail_failed(caption, error));
    }
}

void FeedbackCommands::mmnFeatureSuggestionClick()
{
    TMachineReportContentNewFeature& window = suggestion_window();
    window.prepare(feedback::product_field());
    run(window);
    // A cancelled form sends nothing and shows no message.
    if (window.result() != QDialog::Accepted) {
        return;
    }
    const settings::Options options = m_context.settings.snapshot();
    // Suggestions go to FeedbackSuggestionAddress, while problem reports go to
    // FeedbackSupportAddress.
    const auto message = feedback::feedback_mail(feedback::FeedbackKind::FeatureSuggestion, window.form(),
                                                 mail::program_sender(options), options.FeedbackSuggestionAddress);
    send_form_mail("Feature Suggestion", "Feature Suggestion\r\rThank you for your feedback we appreciate it.\r", 4,
                   message);
}

void FeedbackCommands::send_problem_report(const std::string& description)
{
    // The context hook supplies the OS when it is set; otherwise feedback::console_os is used.
    const feedback::ConsoleOs os = m_context.console_os ? m_context.console_os() : feedback::console_os();
    TMachineReportContentReportAProblem& window = problem_window();
    window.prepare(feedback::product_field(), os.os, os.environment);
    // prepare does not touch the description box, so only a non-empty text replaces what the kept
    // window already holds.
    if (!description.empty()) {
        window.set_description(description);
    }
    run(window);
    if (window.result() != QDialog::Accepted) {
        return;
    }
    const settings::Options options = m_context.settings.snapshot();
    const auto message = feedback::feedback_mail(feedback::FeedbackKind::Problem, window.form(),
                                                 mail::program_sender(options), options.FeedbackSupportAddress);
    send_form_mail("Report Problem", "Report a Problem\r\rThank you for your bug report we appreciate it.\r", 4,
                   message);
}

void FeedbackCommands::mmnReportAProblemClick()
{
    send_problem_report({});
}

void FeedbackCommands::ReportCustomErrorMsg(const std::string& message, const std::string& detail)
{
    // For example, message "E1" with detail "timeout" shows "E1\rtimeout". The extra line raises
    // the line count from 4 to 5.
    const std::string shown = detail.empty() ? message : message + "\r" + detail;
    if (m_context.dialogs.yes_no({shown + "\r\rLet Brisandel know about this error?\r", "Report Custom Error",
                                  IconKind::Error, detail.empty() ? 4 : 5, false}) != YesNo::Yes) {
        return;
    }
    const settings::Options options = m_context.settings.snapshot();
    const auto mail_message =
        feedback::error_report_mail(message, mail::program_sender(options), options.FeedbackSupportAddress);
    std::string error;
    const bool sent = run_with_events([&] {
        const feedback::MailResult result = feedback::send_feedback_mail(options, mail_message);
        error = result.error;
        return result.sent;
    });
    // A successful send shows no thanks here; only a failure gets a message.
    if (!sent) {
        m_context.dialogs.message(mail_failed("Report Custom Error", error));
    }
}

void FeedbackCommands::offer_crash_reports()
{
    const auto folder = m_context.program_folder / std::string(feedback::kCrashReportsFolderName);
    for (const auto& report : feedback::collect_crash_reports(folder)) {
        // The report is marked before the question, so it counts as offered whatever the answer.
        // Its text is then read from the path the mark returns.
        const std::filesystem::path offered = feedback::mark_crash_report_offered(report);
        if (m_context.dialogs.yes_no({"Tarvolo ended unexpectedly in an earlier run and wrote a crash report:\r" +
                                          report.filename().string() +
                                          "\r\rDo you want to send it to Brisandel with \"Report a Problem\"?\r",
                                      "Crash Report", IconKind::Warning, 5, false}) != YesNo::Yes) {
            continue;
        }
        // Each report the user accepts opens the problem window in turn, with the report's text as
        // the description.
        send_problem_report(feedback::read_text_file(offered));
    }
}

} // namespace tarvolo::app
