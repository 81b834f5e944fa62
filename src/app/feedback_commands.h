#pragma once
// The feedback commands of the main window: the false-positive report, the participation upload,
// the feature suggestion, the problem report, the error report offered with an error code, and
// at start the offer to send crash reports of earlier runs. Every sending says whether it went:
// the thanks follow only a sending that did.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/help.h"
#include "app/message_dialog.h"
#include "feedback/console_os.h"
#include "mail/mail_message.h"
#include "settings/settings.h"
#include "store/threads_database.h"

namespace tarvolo::app {

class TMachineReportFalsePositive;
class TParticipateViaFTP;
class TMachineReportContentNewFeature;
class TMachineReportContentReportAProblem;

struct FeedbackContext
{
    store::TThreadsDatabaseDM& store;
    settings::Settings& settings;
    std::filesystem::path program_folder;
    DialogPresenter& dialogs;
    UrlOpener& opener;
    // Shows a window modally; empty: QDialog::exec (tests drive the window instead).
    std::function<void(QDialog&)> run_modal{};
    // The console's operating system for problem reports.
    std::function<feedback::ConsoleOs()> console_os{};
};

class FeedbackCommands final
{
public:
    FeedbackCommands(FeedbackContext context, QWidget* parent);
    ~FeedbackCommands();

    // An empty `threat`: nothing is selected.
    void ReportFalsePositive(const std::string& threat);
    void btnParticipateClick();
    void mmnFeatureSuggestionClick();
    void mmnReportAProblemClick();
    // `detail` (why it failed) is shown but not sent.
    void ReportCustomErrorMsg(const std::string& message, const std::string& detail = {});
    // Crash reports of earlier runs: each is offered once, through "Report a Problem".
    void offer_crash_reports();

    TMachineReportFalsePositive& false_positive_window();
    TParticipateViaFTP& participate_window();
    TMachineReportContentNewFeature& suggestion_window();
    TMachineReportContentReportAProblem& problem_window();

private:
    void run(QDialog& window);
    void send_problem_report(const std::string& description);
    void send_form_mail(const std::string& caption, const std::string& thanks, int thanks_lines,
                        const mail::MailMessage& message);

    FeedbackContext m_context;
    QWidget* m_parent;
    std::unique_ptr<TMachineReportFalsePositive> m_false_positive;
    std::unique_ptr<TParticipateViaFTP> m_participate;
    std::unique_ptr<TMachineReportContentNewFeature> m_suggestion;
    std::unique_ptr<TMachineReportContentReportAProblem> m_problem;
};

} // namespace tarvolo::app
