// Suggestion, problem and error mails through the loopback SMTP sink: what the maker receives,
// who gets a copy, and that a typed line break never becomes a header.

#include <gtest/gtest.h>

#include "feedback/feedback_mail.h"
#include "mail/smtp_sink.h"

namespace tarvolo::feedback::test {
namespace {

using mail::test::SinkSession;
using mail::test::SmtpSink;

// The maker's address that every feedback mail is sent to. The recipient checks below expect it
// first in the list, and alone when no copy goes out.
constexpr const char* kMaker = "suggestions@maker.test";

// Starts from the defaults and sets only the sender and the host 127.0.0.1. The port is the one
// this sink listens on, so each test reaches only its own sink.
settings::Options options_for(const SmtpSink& sink)
{
    settings::Options options = settings::Options::defaults();
    options.FromAddress = "console@lab.test";
    options.MailServer = "127.0.0.1";
    options.MailPort = sink.port();
    return options;
}

// The header section of a received message, one entry per header line.
std::vector<std::string> header_lines(const std::string& data)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < data.size()) {
        const std::size_t end = data.find("\r\n", start);
        const std::string line = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The first empty line is the blank line between headers and body, so nothing after it is
        // returned. For example, "A: 1\r\nB: 2\r\n\r\nbody" gives "A: 1" and "B: 2". A folded
        // continuation line stays an entry of its own.
        if (line.empty()) {
            break;
        }
        lines.push_back(line);
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    return lines;
}

// On failure this prints the error but does not stop the test. The wait_for_sessions assertion
// that follows then ends it.
void send(const settings::Options& options, const mail::MailMessage& message)
{
    const MailResult result = send_feedback_mail(options, message);
    EXPECT_TRUE(result.sent) << result.error;
}

// The description holds a bare LF, so the problem-report test can show it turned into CRLF. The
// company is filled in so the first test can show that it is left out.
FeedbackForm form()
{
    FeedbackForm f;
    f.name = "Dana Admin";
    f.company = "Lab Corp";
    f.email = "dana@lab.test";
    f.product = product_field();
    f.summary = "Export to PDF";
    f.description = "first line\nsecond line";
    return f;
}

// The summary goes into the Subject header, so a CR LF in it could start a new header.
TEST(FeedbackMail, ASummaryWithALineBreakAddsNoHeaderAndNoRecipient)
{
    SmtpSink sink;
    FeedbackForm f = form();
    f.summary = "a\r\nBcc: x@y";
    const auto message =
        feedback_mail(FeedbackKind::FeatureSuggestion, f, mail::MailAddress{"console@lab.test", "Tarvolo"}, kMaker);
    send(options_for(sink), message);
    ASSERT_TRUE(sink.wait_for_sessions(1));
    const SinkSession session = sink.sessions().front();
    EXPECT_EQ(session.recipients, std::vector<std::string>{"suggestions@maker.test"});
    bool subject_seen = false;
    for (const auto& line : header_lines(session.data)) {
        EXPECT_FALSE(line.starts_with("Bcc")) << line;
        if (line.starts_with("Subject: ")) {
            subject_seen = true;
            // The expected line shows "a  Bcc" with two spaces: the CR and the LF each became a
            // space, and the text stayed inside the subject.
            EXPECT_EQ(line, "Subject: [Feature suggestion] Tarvolo 4.10.35.110 : a  Bcc: x@y");
        }
    }
    EXPECT_TRUE(subject_seen);
    // A search of the whole message for the word, headers and body alike.
    EXPECT_EQ(session.data.find("Company"), std::string::npos) << "the company is not sent";
}

// ticked is the form's copy box and email is the form's address. copied is the expected outcome:
// the address is added as a recipient and a Cc header appears.
struct CopyCase
{
    const char* name;
    bool ticked;
    const char* email;
    bool copied;
};

// gtest prints a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const CopyCase& c, std::ostream* os)
{
    *os << c.name;
}

class CopyTest : public ::testing::TestWithParam<CopyCase>
{};

TEST_P(CopyTest, GoesOnlyToATickedValidAddress)
{
    SmtpSink sink;
    FeedbackForm f = form();
    f.send_copy = GetParam().ticked;
    f.email = GetParam().email;
    const auto message =
        feedback_mail(FeedbackKind::Problem, f, mail::MailAddress{"console@lab.test", "Tarvolo"}, kMaker);
    send(options_for(sink), message);
    ASSERT_TRUE(sink.wait_for_sessions(1));
    const SinkSession session = sink.sessions().front();
    // The maker always comes first, and the copy address is appended only when the case expects a
    // copy.
    std::vector<std::string> expected = {"suggestions@maker.test"};
    if (GetParam().copied) {
        expected.push_back(GetParam().email);
    }
    EXPECT_EQ(session.recipients, expected);
    bool cc_header = false;
    for (const auto& line : header_lines(session.data)) {
        cc_header = cc_header || line.starts_with("Cc: ");
    }
    // The Cc header must appear exactly when the address is among the recipients.
    EXPECT_EQ(cc_header, GetParam().copied);
}

// Only the ticked, well-formed address gets a copy. An empty address, a missing domain, an
// embedded CR LF and a blank are each refused. The last argument names each instance after its
// case.
INSTANTIATE_TEST_SUITE_P(Cases, CopyTest,
                         ::testing::Values(CopyCase{"Ticked", true, "dana@lab.test", true},
                                           CopyCase{"Unticked", false, "dana@lab.test", false},
                                           CopyCase{"TickedEmpty", true, "", false},
                                           CopyCase{"TickedNoDomain", true, "dana", false},
                                           CopyCase{"TickedWithLineBreak", true, "dana@lab.test\r\nBcc: x@y", false},
                                           CopyCase{"TickedWithBlank", true, "dana @lab.test", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// No sink is used: only the built message is compared. Each group is followed by a blank line, and
// the description's LF comes out as CRLF.
TEST(FeedbackMail, ProblemReportCarriesItsBodyLines)
{
    FeedbackForm f = form();
    f.os = "Debian GNU/Linux";
    f.environment = "Debian GNU/Linux 12";
    const auto message = feedback_mail(FeedbackKind::Problem, f, {}, kMaker);
    EXPECT_EQ(message.subject, "[Report a Problem] Tarvolo 4.10.35.110 : Export to PDF");
    EXPECT_EQ(message.body, "\r\nRequest type: Report a problem\r\nContact: Dana Admin\r\n\r\n"
                            "Product: Tarvolo 4.10.35.110\r\n\r\nSummary: Export to PDF\r\n\r\nDescription:\r\n\r\n"
                            "first line\r\nsecond line\r\n\r\n"
                            "Operating system: Debian GNU/Linux\r\nEnvironment: Debian GNU/Linux 12\r\n\r\n");
}

TEST(ErrorReportMail, HasTheMessageAsSubjectAndBody)
{
    const auto message = error_report_mail("Error in Tarvolo - Error Code : 1321", {}, "support@maker.test");
    EXPECT_EQ(message.to.address, "support@maker.test");
    EXPECT_EQ(message.subject, "Error in Tarvolo - Error Code : 1321");
    EXPECT_EQ(message.body, "Hello.\r\n\r\nPlease help me resolve this error.\r\n\r\n"
                            "Error Msg: Error in Tarvolo - Error Code : 1321\r\n\r\nThank you.\r\n\r\n");
}

// The defaults set no mail server, so the first send fails with a message that names it. The
// second send reaches a closed port and fails with some error.
TEST(FeedbackMail, FailsClearlyWithoutAServerOrWithANoAnswer)
{
    settings::Options options = settings::Options::defaults();
    const auto message = feedback_mail(FeedbackKind::FeatureSuggestion, form(), {}, kMaker);
    MailResult result = send_feedback_mail(options, message);
    EXPECT_FALSE(result.sent);
    EXPECT_NE(result.error.find("mail server"), std::string::npos) << result.error;

    options.MailServer = "127.0.0.1";
    options.MailPort = mail::test::closed_port();
    result = send_feedback_mail(options, message);
    EXPECT_FALSE(result.sent);
    EXPECT_FALSE(result.error.empty());
}

} // namespace
} // namespace tarvolo::feedback::test
