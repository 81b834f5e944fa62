// F1 help and the feedback commands of the console: the topic each window opens, the help pages
// it links, and the false-positive, participation and error reports as the windows drive them.

#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <fstream>
#include <regex>
#include <set>

#include "app/detected_malware_page.h"
#include "app/feedback_commands.h"
#include "app/feedback_windows.h"
#include "app/help.h"
#include "app/variables_window.h"
#include "app_fixture.h"
#include "feedback/crash_report.h"
#include "feedback/report_files.h"
#include "mail/smtp_sink.h"
#include "store/result_rows.h"

namespace tarvolo::app::test {
namespace {

// An unset TARVOLO_SOURCE_DIR gives an empty path, so help_dir falls back to "data/help" relative
// to the working directory.
std::filesystem::path source_dir()
{
    const char* dir = std::getenv("TARVOLO_SOURCE_DIR");
    return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path();
}

std::filesystem::path help_dir()
{
    return source_dir() / "data" / "help";
}

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string, so the
// later find() calls report npos instead of failing.
std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// F1 pressed while `widget` has the keyboard.
void press_f1(QWidget* widget)
{
    // Only a press is sent, no release; sendEvent delivers synchronously, so the opener has
    // already recorded the URL when press_f1 returns.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Stands in for the real opener: each URL is kept in order and nothing is launched.
class RecordingOpener final : public UrlOpener
{
public:
    void open(const QUrl& url) override { opened.push_back(url); }
    // "page.html#anchor" of the last page opened.
    std::string last_topic() const
    {
        if (opened.empty()) {
            return {};
        }
        const QUrl& url = opened.back();
        // Only the file name and the fragment are kept, e.g. a local file ".../help/results.html"
        // with fragment "detected-malware" gives "results.html#detected-malware"; with nothing
        // opened the result is empty.
        std::string topic = std::filesystem::path(url.toLocalFile().toStdString()).filename().string();
        if (url.hasFragment()) {
            topic += "#" + url.fragment().toStdString();
        }
        return topic;
    }
    std::vector<QUrl> opened;
};

class HelpTest : public ConsoleTest
{
protected:
    // The recording opener and the source tree's help folder are placed into the context before
    // start, so F1 resolves to real pages and is only recorded.
    TMainForm& start_with_help()
    {
        open_console();
        MainFormContext c = context();
        c.opener = &m_opener;
        c.help_folder = help_dir();
        return start(std::move(c));
    }

    RecordingOpener m_opener;
};

TEST_F(HelpTest, F1OpensTheTopicOfTheFocusedWindowOrControl)
{
    TMainForm& form = start_with_help();
    auto* settings = form.findChild<QDialog*>(QStringLiteral("TMachineSetting"));
    ASSERT_NE(settings, nullptr);
    TFrmVariables variables;
    TMachineReportFalsePositive false_positive;
    auto* explanation = false_positive.findChild<QPlainTextEdit*>(QStringLiteral("Explanation"));
    ASSERT_NE(explanation, nullptr);

    // The cases cover the whole main window, a page inside it, a dialog owned by the form, a
    // window of its own, and a single control inside a dialog, which must resolve to its window's
    // topic.
    const std::vector<std::pair<QWidget*, std::string>> cases = {
        {&form.pager(), "main-window.html"},
        {&form.malware_page(), "results.html#detected-malware"},
        {settings, "settings.html"},
        {&variables, "script-variables.html"},
        {explanation, "feedback.html#false-positive"},
    };
    for (const auto& [widget, topic] : cases) {
        press_f1(widget);
        EXPECT_EQ(m_opener.last_topic(), topic) << widget->objectName().toStdString();
    }
    // Each F1 must open exactly one page, so the count equals the number of cases.
    EXPECT_EQ(m_opener.opened.size(), cases.size()) << "one page per F1";
    const QUrl url = m_opener.opened.front();
    EXPECT_TRUE(url.isLocalFile());
    // The first URL must be a local file that exists under the help folder.
    EXPECT_TRUE(std::filesystem::exists(url.toLocalFile().toStdString())) << url.toString().toStdString();

    // A widget outside every known window gets the contents.
    QWidget stray;
    // A parentless widget belongs to no known window, so its F1 falls back to the contents page.
    press_f1(&stray);
    EXPECT_EQ(m_opener.last_topic(), "index.html");
}

TEST(HelpPages, EveryWindowHasATopicAndEveryLinkedPageExists)
{
    ASSERT_TRUE(std::filesystem::exists(help_dir() / "index.html"));
    // Every window the console makes names itself T...; each must have a topic whose page exists.
    std::set<std::string> windows;
    // Group 1 captures the whole quoted name, e.g. QStringLiteral("TFrmVariables") yields
    // "TFrmVariables".
    const std::regex window_name(R"re(QStringLiteral\("((TMachine|TFrm|TMain|TParticipate)\w*)"\))re");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source_dir() / "src" / "app")) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string text = read_file(entry.path());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), window_name); it != std::sregex_iterator();
             ++it) {
            windows.insert((*it)[1].str());
        }
    }
    // The lower bound keeps the test from passing on an empty scan, e.g. when TARVOLO_SOURCE_DIR
    // points at the wrong tree.
    EXPECT_GE(windows.size(), 20u);
    std::map<std::string, std::string> topics;
    for (const auto& entry : window_topics()) {
        topics.emplace(entry.window, entry.topic);
    }
    for (const auto& window : windows) {
        const auto topic = topics.find(window);
        ASSERT_NE(topic, topics.end()) << window << " has no help topic";
        // The page is the topic up to '#'; without a '#', find gives npos and substr keeps the
        // whole topic.
        const std::string page = topic->second.substr(0, topic->second.find('#'));
        EXPECT_TRUE(std::filesystem::exists(help_dir() / page)) << window << ": " << page;
    }

    // Every page reachable from the contents exists, and every anchor a link names is there.
    const std::regex link(R"re(href="([^"#:]+\.html)(#([\w-]+))?")re");
    // A depth-first walk from the contents page (back and pop_back); seen keeps each page to one
    // visit, so pages that link to each other still end the loop.
    std::set<std::string> seen = {"index.html"};
    std::vector<std::string> queue = {"index.html"};
    while (!queue.empty()) {
        const std::string page = queue.back();
        queue.pop_back();
        const std::string text = read_file(help_dir() / page);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
            const std::string target = (*it)[1].str();
            ASSERT_TRUE(std::filesystem::exists(help_dir() / target)) << page << " links to " << target;
            if ((*it)[3].matched) {
                // An anchor counts as present when the target's text contains id="anchor"
                // literally.
                EXPECT_NE(read_file(help_dir() / target).find("id=\"" + (*it)[3].str() + "\""), std::string::npos)
                    << page << " links to " << target << "#" << (*it)[3].str();
            }
            if (seen.insert(target).second) {
                queue.push_back(target);
            }
        }
    }
    // Topics of windows are checked the same way: a topic with '#' needs that id on its page.
    for (const auto& [window, topic] : topics) {
        const auto hash = topic.find('#');
        if (hash != std::string::npos) {
            EXPECT_NE(read_file(help_dir() / topic.substr(0, hash)).find("id=\"" + topic.substr(hash + 1) + "\""),
                      std::string::npos)
                << topic;
        }
    }
    // seen holds the contents page plus each distinct page reached from it.
    EXPECT_GE(seen.size(), 15u) << "the contents reach every page";
}

class FeedbackWindowsTest : public ConsoleTest
{
protected:
    void SetUp() override
    {
        open_console();
        // An FTP server that does not answer: every upload fails at once.
        m_settings->update([](settings::Options& o) {
            o.FeedbackFtpHost = "127.0.0.1";
            o.FeedbackFtpPort = mail::test::closed_port();
        });
    }

    FeedbackCommands commands()
    {
        FeedbackContext c{*m_store, *m_settings, m_dir.path() / "home", m_dialogs, m_opener};
        // The hook reads m_drive through this at call time, so a test can replace m_drive after
        // commands() has been built and the new driver is the one used.
        c.run_modal = [this](QDialog& window) { m_drive(window); };
        return FeedbackCommands(std::move(c), nullptr);
    }

    void add_found(const std::string& machine, const std::string& threat)
    {
        // The row is a detection of the given threat on the given machine in WORKGROUP;
        // participation needs at least one such row.
        ASSERT_TRUE(
            m_store->session()->append(store::FoundMalwareRow{"WORKGROUP", machine, threat, "ADWARE", "3"}).ok());
    }

    RecordingOpener m_opener;
    std::function<void(QDialog&)> m_drive = [](QDialog&) {};
};

TEST_F(FeedbackWindowsTest, FalsePositiveReportSaysWhenTheUploadFailedAndLeavesNoFile)
{
    FeedbackCommands feedback = commands();
    // An empty threat name only asks "Please Select Item"; no report window is driven.
    feedback.ReportFalsePositive("");
    EXPECT_TRUE(m_dialogs.was_asked("Please Select Item"));

    const auto folder = m_dir.path() / "home" / std::string(feedback::kFalsePositiveFolderName);
    std::string shown_file;
    m_drive = [&](QDialog& window) {
        auto& report = dynamic_cast<TMachineReportFalsePositive&>(window);
        shown_file = report.findChild<QLineEdit*>(QStringLiteral("UploadFile"))->text().toStdString();
        // The report file already holds the threat name in capitals, "ADWARE.GATOR" from
        // "Adware.Gator", before anything is sent.
        EXPECT_NE(feedback::read_text_file(shown_file).find("Malware Threat Name: ADWARE.GATOR"), std::string::npos);
        report.findChild<QPushButton*>(QStringLiteral("btnOpenFile"))->click();
        EXPECT_EQ(report.status_text().toStdString(), "Open File: Anonymous False Positive Report.txt");
        report.findChild<QPlainTextEdit*>(QStringLiteral("Explanation"))->setPlainText("our own tool");
        report.findChild<QPushButton*>(QStringLiteral("btnReportNow"))->click();
        // After Report Now the status line is empty again even though the upload failed.
        EXPECT_TRUE(report.status_text().isEmpty());
    };
    feedback.ReportFalsePositive("Adware.Gator");
    ASSERT_FALSE(shown_file.empty());
    // The only URL opened is the one from Open File, and it is the same file the window showed.
    ASSERT_EQ(m_opener.opened.size(), 1u);
    EXPECT_EQ(m_opener.opened.front().toLocalFile().toStdString(), shown_file);
    const MessageRequest* failed = m_dialogs.find("FTP Connect");
    ASSERT_NE(failed, nullptr);
    // The message uses \r as its line ending, as the other texts of this file do.
    EXPECT_EQ(failed->text, "Failed to connect to FTP server, please try again later.\r");
    // After the failed upload the false-positive folder must not exist.
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing left behind";
}

TEST_F(FeedbackWindowsTest, ParticipationThanksOnlyAfterASendingThatWent)
{
    FeedbackCommands feedback = commands();
    // With no detections stored, participation only tells the user there is nothing to send.
    feedback.btnParticipateClick();
    EXPECT_TRUE(m_dialogs.was_asked("Malware Infections NonAvailable"));

    add_found("FINANCE-PC7", "Adware.Gator");
    // With one detection the window opens and Send Now is clicked; the upload meets the closed
    // port.
    m_drive = [](QDialog& window) { window.findChild<QPushButton*>(QStringLiteral("btnSendNow"))->click(); };
    feedback.btnParticipateClick();
    EXPECT_TRUE(m_dialogs.was_asked("FTP Connect"));
    EXPECT_FALSE(m_dialogs.was_asked("Participate")) << "no thanks for a failed sending";
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "home" / std::string(feedback::kParticipationFolderName)));
}

TEST_F(FeedbackWindowsTest, ErrorReportMailsOnlyOnYes)
{
    // A local SMTP sink; its port goes into the settings so mails reach it.
    mail::test::SmtpSink sink;
    m_settings->update([&](settings::Options& o) {
        o.MailServer = "127.0.0.1";
        o.MailPort = sink.port();
        o.FromAddress = "console@lab.test";
        o.FeedbackSupportAddress = "support@maker.test";
    });
    FeedbackCommands feedback = commands();
    // The answers are used in order; this call gets No.
    m_dialogs.answers = {YesNo::No};
    feedback.ReportCustomErrorMsg("Error in Tarvolo - Error Code : 1321", "the table is locked");
    const MessageRequest* asked = m_dialogs.find("Report Custom Error");
    ASSERT_NE(asked, nullptr);
    // The question is the title, \r, the detail, a blank line, then the question, ending in \r.
    EXPECT_EQ(asked->text,
              "Error in Tarvolo - Error Code : 1321\rthe table is locked\r\rLet Brisandel know about this error?\r");
    EXPECT_EQ(sink.connections(), 0u) << "No sends nothing";

    m_dialogs.answers = {YesNo::Yes};
    feedback.ReportCustomErrorMsg("Error in Tarvolo - Error Code : 1321", "the table is locked");
    ASSERT_TRUE(sink.wait_for_sessions(1));
    const auto session = sink.sessions().front();
    EXPECT_EQ(session.recipients, std::vector<std::string>{"support@maker.test"});
    EXPECT_NE(session.data.find("Subject: Error in Tarvolo - Error Code : 1321\r\n"), std::string::npos);
    // The subject carries the title, but the detail text does not appear in the mail data.
    EXPECT_EQ(session.data.find("the table is locked"), std::string::npos) << "the detail is shown, not sent";
}

TEST_F(FeedbackWindowsTest, SuggestionSentWithACopyAndThanksAfterwards)
{
    mail::test::SmtpSink sink;
    m_settings->update([&](settings::Options& o) {
        o.MailServer = "127.0.0.1";
        o.MailPort = sink.port();
        o.FromAddress = "console@lab.test";
        o.FeedbackSuggestionAddress = "ideas@maker.test";
    });
    FeedbackCommands feedback = commands();
    // The driver fills the form, asks for a copy and accepts the dialog.
    m_drive = [](QDialog& window) {
        window.findChild<QLineEdit*>(QStringLiteral("edtName"))->setText("Dana");
        window.findChild<QLineEdit*>(QStringLiteral("edtEmail"))->setText("dana@lab.test");
        window.findChild<QLineEdit*>(QStringLiteral("edtSummary"))->setText("Dark theme");
        window.findChild<QCheckBox*>(QStringLiteral("chkSendCopy"))->setChecked(true);
        window.accept();
    };
    feedback.mmnFeatureSuggestionClick();
    ASSERT_TRUE(sink.wait_for_sessions(1));
    // Recipients come in this order: the suggestion address, then the copy to the address typed
    // into the form.
    EXPECT_EQ(sink.sessions().front().recipients, (std::vector<std::string>{"ideas@maker.test", "dana@lab.test"}));
    EXPECT_TRUE(m_dialogs.was_asked("Feature Suggestion"));
}

TEST_F(FeedbackWindowsTest, ACrashReportOfAnEarlierRunIsOfferedOnceThroughReportAProblem)
{
    const auto folder = m_dir.path() / "home" / std::string(feedback::kCrashReportsFolderName);
    std::filesystem::create_directories(folder);
    // A crash report left in the crash folder as if by an earlier run.
    std::ofstream(folder / "Crash tarvolo 2026-12-14 01-02-03 4242.txt")
        << "Tarvolo crash report\nSignal: 11 SIGSEGV (invalid memory access) at address 0x0\n";
    std::string description;
    m_drive = [&](QDialog& window) {
        // Yes to the crash question opens the report-a-problem window; the driver reads its
        // description and rejects it.
        EXPECT_EQ(window.objectName().toStdString(), "TMachineReportContentReportAProblem");
        description = window.findChild<QPlainTextEdit*>(QStringLiteral("memDescription"))->toPlainText().toStdString();
        window.reject();
    };
    FeedbackCommands feedback = commands();
    m_dialogs.answers = {YesNo::Yes};
    feedback.offer_crash_reports();
    EXPECT_TRUE(m_dialogs.was_asked("Crash Report"));
    EXPECT_NE(description.find("Signal: 11 SIGSEGV"), std::string::npos) << description;

    // Clearing the recorded questions lets the second call be judged on its own: it asks nothing.
    m_dialogs.asked.clear();
    feedback.offer_crash_reports();
    EXPECT_FALSE(m_dialogs.was_asked("Crash Report")) << "offered once";
}

} // namespace
} // namespace tarvolo::app::test
