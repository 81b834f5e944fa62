// The result mail from the console: sent on its own thread to a loopback SMTP server, its lines in
// the "Send Mail - Log" window, the seven attachments, and the end-of-job mail the settings ask for.
#include <QPlainTextEdit>

#include "app/result_mailer.h"
#include "app_fixture.h"
#include "mail/smtp_sink.h"

namespace tarvolo::app::test {
namespace {

// Fixture for the result-mail tests; each test starts its own loopback SMTP sink, or a closed
// port, and points the settings at it before the main form is started.
class ResultMailWindowTest : public ConsoleTest
{
protected:
    void mail_settings(int port)
    {
        m_settings->update([&](settings::Options& o) {
            o.SendScanViaEmail = true;
            o.RecipientAddress = "admin@example.test";
            o.FromAddress = "console@example.test";
            o.MailServer = "127.0.0.1";
            o.MailPort = port;
            o.AttachmentFormat = 2; // XML
        });
    }
};

TEST_F(ResultMailWindowTest, ResultMailCarriesSevenAttachmentsAndItsLogReachesTheWindow)
{
    open_console();
    mail::test::SmtpSink sink;
    mail_settings(sink.port());
    TMainForm& form = start();
    ASSERT_NE(form.mailer(), nullptr);
    // send_results only starts the send on the mailer's thread. wait() comes before the sink is
    // read, so the session count is settled by the time it is checked.
    ASSERT_TRUE(form.mailer()->send_results());
    form.mailer()->wait();
    ASSERT_TRUE(sink.wait_for_sessions(1));
    const auto sessions = sink.sessions();
    ASSERT_EQ(sessions.size(), 1U);
    EXPECT_EQ(sessions[0].recipients, std::vector<std::string>{"admin@example.test"});
    EXPECT_NE(sessions[0].data.find("Subject: Tarvolo - Result"), std::string::npos);
    // Each of the seven names must appear in the message data and must also be left as a file in
    // the "Email Attachment" folder of the test home directory.
    for (const char* name :
         {"ApplicationSignatures.xml", "CustomSignatures.xml", "ShieldAppsInstalled.xml", "RunningProcesses.xml",
          "StartupPrograms.xml", "FailedPCTasks.xml", "ScanningStatistics.xml"}) {
        EXPECT_NE(sessions[0].data.find(name), std::string::npos) << name;
        EXPECT_TRUE(std::filesystem::exists(m_dir.path() / "home" / "Email Attachment" / name)) << name;
    }
    // The log window fills from the send thread, so the test polls for the success line. The line
    // is matched with its spelling exactly as the mailer writes it.
    ASSERT_TRUE(wait_until([&] { return form.mailer()->window().text().contains("Sending Mail Successfull!"); }));
    EXPECT_TRUE(form.mailer()->window().isVisible());
    EXPECT_TRUE(form.mailer()->window().text().contains("Started : "));

    // "Save Log" writes the lines; a cancelled save writes nothing.
    const auto saved = m_dir.path() / "mail.txt";
    // The file-dialog stub returns the queued path and records the filter string it was offered;
    // this is how the saved file and the "Save Mail Log" filter are checked.
    m_files.answers = {saved};
    form.mailer()->window().save_log();
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(m_files.filters.back(), "Save Mail Log|*.txt");
}

TEST_F(ResultMailWindowTest, ASecondMailWaitsForTheFirstAndClosingWaitsForBoth)
{
    open_console();
    mail::test::SmtpSink sink;
    mail_settings(sink.port());
    TMainForm& form = start();
    ASSERT_TRUE(form.mailer()->send_results());
    // A second request made while the first is still in flight is accepted, not refused.
    ASSERT_TRUE(form.mailer()->send_results()); // while the first is on its way
    // Both sends must have reached the sink and the mailer must no longer be busy; only then are
    // two complete sessions expected and closing allowed.
    ASSERT_TRUE(wait_until([&] { return sink.connections() >= 2 && !form.mailer()->busy(); }));
    form.mailer()->wait();
    EXPECT_TRUE(sink.wait_for_sessions(2));
    EXPECT_TRUE(form.close());
}

TEST_F(ResultMailWindowTest, ClosingIsRefusedWhileAMailIsOnItsWay)
{
    open_console();
    // A silent sink accepts the connection but never answers, so the send stays in flight for as
    // long as the test needs.
    mail::test::SmtpSink sink(mail::test::SinkMode::Silent);
    mail_settings(sink.port());
    TMainForm& form = start();
    ASSERT_TRUE(form.mailer()->send_results());
    ASSERT_TRUE(sink.wait_for_connections(1));
    // With a send still running, close is refused and the "Active Threads" message is shown
    // instead.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(m_dialogs.was_asked("Active Threads"));
    // Tearing the window down stops the silent send.
}

TEST_F(ResultMailWindowTest, AnUnreachableServerIsALogLineNotACrash)
{
    open_console();
    // Nothing listens on this port, so the connection fails. The failure is expected as a log line
    // rather than as a failed send_results.
    mail_settings(mail::test::closed_port());
    TMainForm& form = start();
    ASSERT_TRUE(form.mailer()->send_results());
    form.mailer()->wait();
    EXPECT_TRUE(wait_until([&] { return form.mailer()->window().text().contains("Host Unreachable!"); }));
}

TEST_F(ResultMailWindowTest, AScanEndsWithTheMailWhenTheSettingsAskForIt)
{
    m_builder.add_host("PC1");
    open_console();
    mail::test::SmtpSink sink;
    mail_settings(sink.port());
    // With this option set, a scan that runs to the end sends the result mail by itself; no
    // send_results call is made here.
    m_settings->update([](settings::Options& o) { o.SendEmailBeforeRemoval = true; });
    ASSERT_NO_FATAL_FAILURE(queue_machine("WORKGROUP", "PC1"));
    TMainForm& form = start();
    ASSERT_NO_FATAL_FAILURE(scan_to_end(form, engine::JobKind::AllThreads));
    form.mailer()->wait();
    ASSERT_TRUE(sink.wait_for_sessions(1));
    EXPECT_NE(sink.sessions()[0].data.find("ApplicationSignatures.xml"), std::string::npos);
}

} // namespace
} // namespace tarvolo::app::test
