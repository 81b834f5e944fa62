// The SMTP sender against the loopback sink: what arrives, when AUTH is used, and which log lines
// each ending gives.

#include <ostream>
#include <thread>

#include <gtest/gtest.h>

#include "mail/smtp_sender.h"
#include "mail_fixture.h"
#include "mime_reader.h"
#include "settings/base64.h"
#include "smtp_sink.h"

namespace tarvolo::mail::test {
namespace {

// The five lines that can close a send; each send must log exactly one of them.
constexpr std::string_view kEndings[] = {kSentText, kAbortedText, kFailedText, kConnectionLostText,
                                         kHostUnreachableText};

// Counts lines equal to any ending, so a send that logged two endings would give 2.
std::size_t ending_lines(const std::vector<std::string>& lines)
{
    std::size_t count = 0;
    for (const auto& line : lines) {
        for (const auto ending : kEndings) {
            count += line == ending ? 1 : 0;
        }
    }
    return count;
}

// Builds servers and messages for the sender and records its events through m_events. received
// parses the sink's most recent session into a ReadMail.
class SenderTest : public MailTest
{
protected:
    static SmtpServer server_at(int port)
    {
        SmtpServer server;
        server.host = "127.0.0.1";
        server.port = port;
        return server;
    }

    // A message that matches the result mail's addresses, subject and body; the attachments
    // default to none.
    static MailMessage message(std::vector<std::filesystem::path> attachments = {})
    {
        MailMessage m;
        m.from = MailAddress{"console@lab.test", "Tarvolo"};
        m.reply_to = "console@lab.test";
        m.to = MailAddress{"ops@lab.test", ""};
        m.subject = "Tarvolo - Result";
        m.body = "Attached";
        m.attachments = std::move(attachments);
        return m;
    }

    // A default std::stop_token can never be stopped, so sends without a token run to their end.
    SendOutcome send(const SmtpServer& server, const MailMessage& m, std::stop_token stop = {})
    {
        return send_mail(server, m, m_events.handler(), std::move(stop));
    }

    ReadMail received(const SmtpSink& sink)
    {
        const auto sessions = sink.sessions();
        if (sessions.empty()) {
            ADD_FAILURE() << "the sink saw no connection";
            return {};
        }
        // Takes the last session, unlike the result-mail fixture, which takes the first; dir()
        // serves as the reader's scratch folder.
        ReadMail mail = read_mail(sessions.back().data, dir());
        EXPECT_TRUE(mail.ok) << mail.error;
        return mail;
    }

    EventRecorder m_events;
};

TEST_F(SenderTest, DeliversTheMessageWithItsAttachments)
{
    SmtpSink sink;
    // The HTML holds a line that is a lone dot, and the XLSX bytes include a NUL and high bytes;
    // each must come back unchanged.
    write_file(dir() / "Grid.html", "<table><tr><td>one</td></tr></table>\n.\nline after a dot\n");
    write_file(dir() / "Grid.xml", "<?xml version=\"1.0\"?><grid/>");
    // The length 8 is needed because the literal contains a NUL, which would otherwise end the
    // string early.
    const std::string binary("PK\x03\x04\0\x01\xff\xfe", 8);
    write_file(dir() / "Grid.xlsx", binary);

    ASSERT_EQ(send(server_at(sink.port()), message({dir() / "Grid.html", dir() / "Grid.xml", dir() / "Grid.xlsx"})),
              SendOutcome::Sent);
    ASSERT_TRUE(sink.wait_for_sessions(1));
    const SinkSession session = sink.sessions().front();
    EXPECT_EQ(session.mail_from, "console@lab.test");
    EXPECT_EQ(session.recipients, std::vector<std::string>{"ops@lab.test"});
    EXPECT_TRUE(session.quit);

    const ReadMail mail = received(sink);
    EXPECT_EQ(mail.from, "Tarvolo <console@lab.test>");
    EXPECT_EQ(mail.reply_to, "console@lab.test");
    EXPECT_EQ(mail.to, "ops@lab.test");
    EXPECT_EQ(mail.subject, "Tarvolo - Result");
    EXPECT_FALSE(mail.date.empty());
    EXPECT_EQ(mail.mime_version, "1.0");
    ASSERT_NE(mail.body(), nullptr);
    EXPECT_EQ(mail.body()->content_type, "text/plain");
    EXPECT_EQ(mail.body()->payload, "Attached");
    ASSERT_EQ(mail.attachment_names(), (std::vector<std::string>{"Grid.html", "Grid.xml", "Grid.xlsx"}));
    // parts[0] is the body, so the attachments follow at indexes 1 to 3 in the order they were
    // given.
    EXPECT_EQ(mail.parts[1].payload, read_bytes(dir() / "Grid.html"));
    EXPECT_EQ(mail.parts[1].content_type, "text/html");
    EXPECT_EQ(mail.parts[2].payload, read_bytes(dir() / "Grid.xml"));
    EXPECT_EQ(mail.parts[3].payload, binary);

    // The log carries the server's replies: it starts with the greeting and ends with the single
    // sent line.
    const auto lines = m_events.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "220 sink.test ESMTP ready");
    EXPECT_TRUE(has_line(lines, "250 2.0.0 Ok: queued as 42"));
    EXPECT_TRUE(has_line(lines, "221 2.0.0 Bye"));
    EXPECT_EQ(lines.back(), kSentText);
    EXPECT_EQ(ending_lines(lines), 1u);
    EXPECT_EQ(m_events.count(MailEventKind::SmtpError), 0u);
    EXPECT_FALSE(any_line_contains(lines, "MAIL FROM")) << "the program's own commands stay out of the log";
}

TEST_F(SenderTest, NamesAndSubjectBeyondAsciiArriveIntact)
{
    SmtpSink sink;
    MailMessage m = message();
    // Accents, CJK text and a dash in a subject long enough to exceed one header line; after the
    // parser decodes it, it must equal the original.
    m.subject = "Résultats de l'analyse – 扫描结果 – Ergebnisse für alle Rechner im Netzwerk";
    m.to = MailAddress{"ops@lab.test", "Jörg Müller"};
    ASSERT_EQ(send(server_at(sink.port()), m), SendOutcome::Sent);
    ASSERT_TRUE(sink.wait_for_sessions(1));
    const ReadMail mail = received(sink);
    EXPECT_EQ(mail.subject, m.subject);
    EXPECT_EQ(mail.to, "Jörg Müller <ops@lab.test>");
}

// The sink offers no STARTTLS: a login goes only where the settings allow a plain one, and the log
// then says so; otherwise nothing of the login reaches the wire.
struct AuthCase
{
    const char* name;
    bool login;
    bool allow_plain;
    SendOutcome outcome;
};

void PrintTo(const AuthCase& c, std::ostream* os)
{
    *os << c.name;
}

class SenderAuthTest : public SenderTest, public ::testing::WithParamInterface<AuthCase>
{};

TEST_P(SenderAuthTest, LogsInOnlyWhereAllowedAndNeverLogsThePassword)
{
    const AuthCase& c = GetParam();
    SmtpSink sink;
    SmtpServer server = server_at(sink.port());
    const std::string password = "Pa55-Secret-word";
    if (c.login) {
        // The login is only set in the cases that ask for one; otherwise the server has none.
        server.login = SmtpLogin{"mailer", settings::Secret(password)};
    }
    server.allow_plain_login = c.allow_plain;
    ASSERT_EQ(send(server, message()), c.outcome);
    ASSERT_TRUE(sink.wait_for_sessions(1));
    const SinkSession session = sink.sessions().front();
    // The sink offers AUTH but no STARTTLS, so a login happens only when one is set and plain
    // login is allowed.
    const bool logged_in = c.login && c.allow_plain;
    if (logged_in) {
        EXPECT_FALSE(session.auth_mechanism.empty());
        EXPECT_EQ(session.auth_user, "mailer");
        EXPECT_EQ(session.auth_password, password);
    } else {
        EXPECT_TRUE(session.auth_mechanism.empty()) << session.auth_mechanism;
    }
    const auto lines = m_events.lines();
    EXPECT_EQ(m_events.count(MailEventKind::PlainLogin), logged_in ? 1u : 0u);
    // A login that was set but may not go in the clear must stop the send before MAIL FROM and log
    // the needs-TLS line.
    if (c.login && !c.allow_plain) {
        EXPECT_TRUE(session.mail_from.empty()) << "no mail without the login it was set up with";
        EXPECT_TRUE(any_line_contains(lines, std::string(kLoginNeedsTlsText)));
    }
    // Checks the raw password, its base64 form as LOGIN would send it, and the base64 of NUL,
    // user, NUL, password as PLAIN would send it; the length 8 keeps the NULs in that prefix.
    for (const std::string& secret :
         {password, settings::base64_encode(std::string_view(password)),
          settings::base64_encode(std::string_view(std::string("\0mailer\0", 8) + password))}) {
        EXPECT_FALSE(any_line_contains(lines, secret)) << secret;
    }
    // rfind with position 0 only matches at the start, so this flags any line that begins with
    // AUTH.
    for (const auto& line : lines) {
        EXPECT_NE(line.rfind("AUTH", 0), 0u) << "the program's AUTH command stays out of the log: " << line;
    }
}

// The four combinations of login and allow_plain; only a login without permission ends as Failed.
INSTANTIATE_TEST_SUITE_P(Login, SenderAuthTest,
                         ::testing::Values(AuthCase{"Without", false, false, SendOutcome::Sent},
                                           AuthCase{"WithoutTlsRefused", true, false, SendOutcome::Failed},
                                           AuthCase{"PlainAllowed", true, true, SendOutcome::Sent},
                                           AuthCase{"AllowedButNoLogin", false, true, SendOutcome::Sent}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase
{
    const char* name;
    SinkMode mode;
    bool closed_port;
    SendOutcome outcome;
    std::string_view ending;
    // nullptr for the cases where the server never sends an error reply.
    const char* server_error; // an error response the log must show, or nullptr
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class SenderFailureTest : public SenderTest, public ::testing::WithParamInterface<FailureCase>
{};

TEST_P(SenderFailureTest, EndsWithItsOwnLogLine)
{
    const FailureCase& c = GetParam();
    SmtpSink sink(c.mode);
    // A 256 KiB attachment gives the DATA phase a large body, so DropInData cuts the connection
    // while the message is still being sent.
    write_file(dir() / "Big.xml", std::string(256 * 1024, 'x'));
    // PortClosed never reaches the sink, so it has no session to check later.
    const int port = c.closed_port ? closed_port() : sink.port();
    const SmtpServer server = server_at(port);

    EXPECT_EQ(send(server, message({dir() / "Big.xml"})), c.outcome);
    const auto lines = m_events.lines();
    EXPECT_TRUE(has_line(lines, c.ending)) << ::testing::PrintToString(lines);
    EXPECT_EQ(ending_lines(lines), 1u) << ::testing::PrintToString(lines);
    EXPECT_FALSE(has_line(lines, kSentText));
    if (c.server_error != nullptr) {
        EXPECT_TRUE(has_line(lines, c.server_error)) << ::testing::PrintToString(lines);
        EXPECT_GE(m_events.count(MailEventKind::SmtpError), 1u);
    }
    // A refused recipient and a connection dropped during DATA both leave the sink's data empty.
    if (!c.closed_port) {
        ASSERT_TRUE(sink.wait_for_sessions(1));
        EXPECT_TRUE(sink.sessions().front().data.empty()) << "no message was delivered";
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, SenderFailureTest,
                         ::testing::Values(FailureCase{"RecipientRefused", SinkMode::RefuseRecipient, false,
                                                       SendOutcome::Refused, kFailedText,
                                                       "550 5.1.1 <ops@lab.test>: Recipient address rejected"},
                                           FailureCase{"PortClosed", SinkMode::Accept, true,
                                                       SendOutcome::HostUnreachable, kHostUnreachableText, nullptr},
                                           FailureCase{"DroppedInData", SinkMode::DropInData, false,
                                                       SendOutcome::ConnectionLost, kConnectionLostText, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// The missing file comes first, so the first event must be its CannotAttach line; the file after
// it must still arrive alone.
TEST_F(SenderTest, AFileThatCannotBeReadIsReportedAndTheRestStillGoes)
{
    SmtpSink sink;
    write_file(dir() / "Present.html", "<p>here</p>");
    const auto missing = dir() / "Missing.html";
    ASSERT_EQ(send(server_at(sink.port()), message({missing, dir() / "Present.html"})), SendOutcome::Sent);
    const auto events = m_events.events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, MailEventKind::CannotAttach);
    EXPECT_EQ(events.front().text, "Cant Attach File : " + missing.string());
    ASSERT_TRUE(sink.wait_for_sessions(1));
    EXPECT_EQ(received(sink).attachment_names(), std::vector<std::string>{"Present.html"});
}

struct BadSetupCase
{
    const char* name;
    const char* host;
    int port;
    const char* recipient;
    const char* sender;
    // A fragment of the log line that follows "Error Occurs!".
    const char* detail; // part of the line after "Error Occurs!"
};

void PrintTo(const BadSetupCase& c, std::ostream* os)
{
    *os << c.name;
}

class SenderSetupTest : public SenderTest, public ::testing::WithParamInterface<BadSetupCase>
{};

TEST_P(SenderSetupTest, IsRefusedBeforeAnyConnection)
{
    const BadSetupCase& c = GetParam();
    SmtpSink sink;
    // A negative port in a case means use the sink's real port, so only the field under test is
    // wrong.
    SmtpServer server = server_at(c.port < 0 ? sink.port() : c.port);
    server.host = c.host;
    MailMessage m = message();
    m.to.address = c.recipient;
    m.from.address = c.sender;
    EXPECT_EQ(send(server, m), SendOutcome::Failed);
    const auto lines = m_events.lines();
    // Exactly two lines: the failed ending, then the detail. With no connection there are no
    // server replies in between.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], kFailedText);
    EXPECT_NE(lines[1].find(c.detail), std::string::npos) << lines[1];
    EXPECT_EQ(sink.connections(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, SenderSetupTest,
    ::testing::Values(BadSetupCase{"NoServer", "  ", -1, "ops@lab.test", "console@lab.test", "no mail server"},
                      BadSetupCase{"PortZero", "127.0.0.1", 0, "ops@lab.test", "console@lab.test", "port 0"},
                      BadSetupCase{"NoRecipient", "127.0.0.1", -1, "", "console@lab.test", "recipient"},
                      BadSetupCase{"RecipientWithBlank", "127.0.0.1", -1, "ops @lab.test", "console@lab.test",
                                   "recipient"},
                      BadSetupCase{"RecipientSmugglingACommand", "127.0.0.1", -1, "ops@lab.test>\r\nRCPT TO:<x@y",
                                   "console@lab.test", "recipient"},
                      BadSetupCase{"NoSender", "127.0.0.1", -1, "ops@lab.test", "", "sender"}),
    [](const auto& info) { return std::string(info.param.name); });

// With TLS required and a sink that offers no STARTTLS, the send fails before any AUTH or MAIL
// FROM.
TEST_F(SenderTest, RequiredTlsIsNeverGivenUpForAPlainConversation)
{
    SmtpSink sink; // offers no STARTTLS
    SmtpServer server = server_at(sink.port());
    server.require_tls = true;
    server.login = SmtpLogin{"mailer", settings::Secret("Pa55-Secret-word")};
    EXPECT_EQ(send(server, message()), SendOutcome::Failed);
    EXPECT_TRUE(has_line(m_events.lines(), kFailedText));
    ASSERT_TRUE(sink.wait_for_sessions(1));
    const SinkSession session = sink.sessions().front();
    EXPECT_TRUE(session.auth_mechanism.empty()) << "no login in the clear";
    EXPECT_TRUE(session.mail_from.empty());
}

// A stop already requested means no connection is opened, and the only log line is the aborted
// one.
TEST_F(SenderTest, AStopRequestedBeforehandSendsNothing)
{
    SmtpSink sink;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(send(server_at(sink.port()), message(), stop.get_token()), SendOutcome::Aborted);
    EXPECT_EQ(m_events.lines(), std::vector<std::string>{std::string(kAbortedText)});
    EXPECT_EQ(sink.connections(), 0u);
}

TEST_F(SenderTest, AStopEndsAWaitForASilentServer)
{
    SmtpSink sink(SinkMode::Silent);
    std::stop_source stop;
    SendOutcome outcome = SendOutcome::Sent;
    // The silent sink never sends its greeting, so the sender blocks waiting for it until the stop
    // arrives.
    std::jthread sending([&] { outcome = send(server_at(sink.port()), message(), stop.get_token()); });
    const bool connected = sink.wait_for_connections(1);
    // Stop and join come before the assertion. An early return would leave the jthread's
    // destructor to join a sender still waiting on the silent sink, which is destroyed later. That
    // destructor's own stop request does not reach this stop_source.
    stop.request_stop();
    sending.join();
    ASSERT_TRUE(connected);
    EXPECT_EQ(outcome, SendOutcome::Aborted);
    EXPECT_EQ(m_events.lines(), std::vector<std::string>{std::string(kAbortedText)});
}

} // namespace
} // namespace tarvolo::mail::test
