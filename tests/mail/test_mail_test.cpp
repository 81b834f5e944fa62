// The settings window's test mail: what it sends, and that an empty recipient sends nothing.

#include <gtest/gtest.h>

#include "mail/test_mail.h"
#include "mail_fixture.h"
#include "mime_reader.h"
#include "smtp_sink.h"

namespace tarvolo::mail::test {
namespace {

class TestMailTest : public MailTest
{
protected:
    static settings::Options options_for(const SmtpSink& sink)
    {
        settings::Options options = settings::Options::defaults();
        options.RecipientAddress = " ops@lab.test ";
        options.FromAddress = "console@lab.test";
        options.MailServer = "127.0.0.1";
        options.MailPort = sink.port();
        options.AttachmentFormat = 1;
        options.UseAuthentication = true;
        options.MailUserName = "mailer";
        options.MailPassword = settings::Secret("Pa55-Secret-word");
        options.MailAllowPlainLogin = true; // the sink speaks no TLS
        return options;
    }

    EventRecorder m_events;
};

TEST_F(TestMailTest, SendsOneBareMessageToTarvoloUser)
{
    SmtpSink sink;
    const auto outcome = send_test_mail(options_for(sink), m_events.handler());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, SendOutcome::Sent);
    ASSERT_TRUE(sink.wait_for_sessions(1));
    const SinkSession session = sink.sessions().front();
    EXPECT_EQ(session.recipients, std::vector<std::string>{"ops@lab.test"});
    EXPECT_EQ(session.auth_user, "mailer");
    const ReadMail mail = read_mail(session.data, dir());
    ASSERT_TRUE(mail.ok) << mail.error;
    EXPECT_EQ(mail.subject, "Test Email from Tarvolo");
    EXPECT_EQ(mail.from, "Tarvolo <console@lab.test>");
    EXPECT_EQ(mail.reply_to, "console@lab.test");
    EXPECT_EQ(mail.to, "Tarvolo User <ops@lab.test>");
    EXPECT_TRUE(mail.attachment_names().empty());
    ASSERT_NE(mail.body(), nullptr);
    EXPECT_EQ(mail.body()->payload, "");
    EXPECT_EQ(m_events.lines().back(), kSentText);
    EXPECT_FALSE(any_line_contains(m_events.lines(), "Pa55-Secret-word"));
}

TEST_F(TestMailTest, AnEmptyRecipientSendsNothing)
{
    SmtpSink sink;
    settings::Options options = options_for(sink);
    options.RecipientAddress = "  ";
    EXPECT_FALSE(send_test_mail(options, m_events.handler()).has_value());
    EXPECT_TRUE(m_events.events().empty());
    EXPECT_EQ(sink.connections(), 0u);
}

} // namespace
} // namespace tarvolo::mail::test
