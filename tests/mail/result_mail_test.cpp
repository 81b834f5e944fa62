// The result mail end to end: the seven grids exported from a real store into "Email Attachment"
// and mailed to the loopback sink, with the log lines of each way it can end.

#include <ostream>

#include <gtest/gtest.h>

#include "mail/result_mail.h"
#include "mail_fixture.h"
#include "mime_reader.h"
#include "smtp_sink.h"
#include "store/store_fixture.h"

namespace tarvolo::mail::test {
namespace {

// The order here is the order the mail must list its attachments in; the disk check sorts both
// sides, but the mail check does not.
const std::vector<std::string> kAttachmentNames = {"ApplicationSignatures", "CustomSignatures", "ShieldAppsInstalled",
                                                   "RunningProcesses",      "StartupPrograms",  "FailedPCTasks",
                                                   "ScanningStatistics"};
// Used as the login password, then searched for in the log, where it must never appear.
constexpr const char* kPassword = "Pa55-Secret-word";

class ResultMailTest : public store::test::StoreTest
{
protected:
    // Turns mail on and points it at the sink's loopback port with a user name and password; each
    // test then changes only the option it is about.
    settings::Options options_for(const SmtpSink& sink) const
    {
        settings::Options options = settings::Options::defaults();
        options.SendScanViaEmail = true;
        options.RecipientAddress = "ops@lab.test";
        options.FromAddress = "console@lab.test";
        options.MailServer = "127.0.0.1";
        options.MailPort = sink.port();
        options.MailUserName = "mailer";
        options.MailPassword = settings::Secret(kPassword);
        return options;
    }

    std::filesystem::path attachment_folder() const { return m_home.path() / "Email Attachment"; }

    // Waits up to the sink's guard time for one session and parses the first one's DATA. With no
    // session it returns a default ReadMail, whose ok is false and whose fields are empty.
    ReadMail received(const SmtpSink& sink)
    {
        EXPECT_TRUE(sink.wait_for_sessions(1));
        const auto sessions = sink.sessions();
        if (sessions.empty()) {
            return {};
        }
        // The reader's script and files go into their own subfolder, so they never mix with the
        // attachment folder's contents.
        const auto scratch = m_home.path() / "reader";
        std::filesystem::create_directories(scratch);
        ReadMail mail = read_mail(sessions.front().data, scratch);
        EXPECT_TRUE(mail.ok) << mail.error;
        return mail;
    }

    MailLog m_log;
};

// attachment_format is the numeric option value: 0, 1 and 2 map to .html, .xlsx and .xml, and 3 is
// rejected by a test below.
struct FormatCase
{
    const char* name;
    int attachment_format;
    const char* extension;
};

// Lets gtest print a parameter by its short name instead of its bytes.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResultMailFormatTest : public ResultMailTest, public ::testing::WithParamInterface<FormatCase>
{};

// Checks that all seven grids land on disk with the format's extension, and that they reach the
// sink as attachments whose bytes equal the files. It also checks the log's framing lines.
TEST_P(ResultMailFormatTest, MailsTheSevenGridsJustExported)
{
    SmtpSink sink;
    settings::Options options = options_for(sink);
    options.AttachmentFormat = GetParam().attachment_format;
    const ResultMailCall call = send_scan_results(options, m_home.path(), session(), m_log);
    ASSERT_TRUE(call.ok) << call.error;
    EXPECT_EQ(call.outcome, SendOutcome::Sent);
    EXPECT_TRUE(call.export_problems.empty()) << ::testing::PrintToString(call.export_problems);

    std::vector<std::string> expected;
    for (const auto& name : kAttachmentNames) {
        expected.push_back(name + GetParam().extension);
    }
    std::vector<std::string> on_disk;
    for (const auto& entry : std::filesystem::directory_iterator(attachment_folder())) {
        on_disk.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so both lists are sorted before being compared; the
    // folder must hold exactly the seven files.
    std::sort(on_disk.begin(), on_disk.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(on_disk, sorted);

    ASSERT_TRUE(sink.wait_for_sessions(1));
    EXPECT_EQ(sink.sessions().front().recipients, std::vector<std::string>{"ops@lab.test"});
    EXPECT_EQ(sink.sessions().front().mail_from, "console@lab.test");
    const ReadMail mail = received(sink);
    EXPECT_EQ(mail.from, "Tarvolo <console@lab.test>");
    EXPECT_EQ(mail.reply_to, "console@lab.test");
    EXPECT_EQ(mail.to, "ops@lab.test");
    EXPECT_EQ(mail.subject, "Tarvolo - Result");
    ASSERT_NE(mail.body(), nullptr);
    EXPECT_EQ(mail.body()->payload, "Attached");
    ASSERT_EQ(mail.attachment_names(), expected);
    for (const auto& part : mail.parts) {
        if (!part.filename.empty()) {
            // Each decoded attachment must match the file on disk byte for byte.
            EXPECT_EQ(part.payload, read_bytes(attachment_folder() / part.filename)) << part.filename;
        }
    }

    const auto lines = m_log.lines();
    // The log opens with an empty line, a "Started : " line carrying some text after the prefix,
    // and another empty line. Next comes the sink's greeting, and it ends with the sent line.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1].rfind("Started : ", 0), 0u) << lines[1];
    EXPECT_GT(lines[1].size(), std::string("Started : ").size());
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "220 sink.test ESMTP ready");
    EXPECT_EQ(lines.back(), kSentText);
}

// The lambda names each instance after its case, e.g.
// AttachmentFormat/ResultMailFormatTest.MailsTheSevenGridsJustExported/Html.
INSTANTIATE_TEST_SUITE_P(AttachmentFormat, ResultMailFormatTest,
                         ::testing::Values(FormatCase{"Html", 0, ".html"}, FormatCase{"Excel", 1, ".xlsx"},
                                           FormatCase{"Xml", 2, ".xml"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AuthCase
{
    const char* name;
    bool use_authentication;
};

void PrintTo(const AuthCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResultMailAuthTest : public ResultMailTest, public ::testing::WithParamInterface<AuthCase>
{};

// With authentication off the sink must see no AUTH at all; with it on, the exact user and
// password. Either way the password stays out of the log.
TEST_P(ResultMailAuthTest, LogsInOnlyWhenAuthenticationIsTicked)
{
    SmtpSink sink;
    settings::Options options = options_for(sink);
    options.UseAuthentication = GetParam().use_authentication;
    options.MailAllowPlainLogin = true; // the sink speaks no TLS
    const ResultMailCall call = send_scan_results(options, m_home.path(), session(), m_log);
    ASSERT_TRUE(call.ok) << call.error;
    EXPECT_EQ(call.outcome, SendOutcome::Sent);
    ASSERT_TRUE(sink.wait_for_sessions(1));
    const SinkSession session = sink.sessions().front();
    if (GetParam().use_authentication) {
        EXPECT_EQ(session.auth_user, "mailer");
        EXPECT_EQ(session.auth_password, kPassword);
    } else {
        EXPECT_TRUE(session.auth_mechanism.empty()) << "name and password stay home";
    }
    EXPECT_FALSE(any_line_contains(m_log.lines(), kPassword));
}

INSTANTIATE_TEST_SUITE_P(UseAuthentication, ResultMailAuthTest,
                         ::testing::Values(AuthCase{"Off", false}, AuthCase{"On", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A FailedPCTasks.html left in the folder by an earlier mail must not ride along when that grid's
// export fails now. The export failure is reported, the log names the stale path as unattachable,
// and six attachments arrive.
TEST_F(ResultMailTest, AGridThatCannotBeExportedIsNotMailedFromAnOlderMail)
{
    SmtpSink sink;
    std::filesystem::create_directories(attachment_folder());
    const auto stale = attachment_folder() / "FailedPCTasks.html";
    write_file(stale, "<p>the previous mail's failures</p>");
    const GridExporter store_exporter = store_grid_exporter(session());
    // Fails only the failures grid, with a Locked store status, and hands every other grid to the
    // real store exporter.
    const GridExporter failing_one = [&](review::ResultGrid grid, review::GridExportFormat format,
                                         const std::filesystem::path& file) {
        if (grid == review::ResultGrid::FailedTasks) {
            return review::ExportOutcome{store::StoreStatus(store::StoreErrc::Locked, "Failures is locked"), 0};
        }
        return store_exporter(grid, format, file);
    };
    const ResultMailCall call = send_scan_results(options_for(sink), m_home.path(), failing_one, m_log);
    ASSERT_TRUE(call.ok) << call.error;
    EXPECT_EQ(call.outcome, SendOutcome::Sent);
    ASSERT_EQ(call.export_problems.size(), 1u);
    EXPECT_NE(call.export_problems[0].find("Failures is locked"), std::string::npos);

    const auto lines = m_log.lines();
    EXPECT_TRUE(has_line(lines, "Cant Attach File : " + stale.string())) << ::testing::PrintToString(lines);
    const auto names = received(sink).attachment_names();
    EXPECT_EQ(names.size(), 6u);
    EXPECT_EQ(std::find(names.begin(), names.end(), "FailedPCTasks.html"), names.end());
}

// A refused recipient still counts as a working call: only the outcome and the failed log line
// tell of it.
TEST_F(ResultMailTest, AMailFailureIsOnlyALogLine)
{
    SmtpSink sink(SinkMode::RefuseRecipient);
    const ResultMailCall call = send_scan_results(options_for(sink), m_home.path(), session(), m_log);
    EXPECT_TRUE(call.ok) << "the call itself worked";
    EXPECT_EQ(call.outcome, SendOutcome::Refused);
    const auto lines = m_log.lines();
    EXPECT_TRUE(has_line(lines, kFailedText));
    EXPECT_FALSE(has_line(lines, kSentText));
}

TEST_F(ResultMailTest, AClosedPortIsAnUnreachableHost)
{
    SmtpSink sink;
    settings::Options options = options_for(sink);
    // closed_port gives a port with no listener, so the connect itself fails.
    options.MailPort = closed_port();
    const ResultMailCall call = send_scan_results(options, m_home.path(), session(), m_log);
    EXPECT_TRUE(call.ok);
    EXPECT_EQ(call.outcome, SendOutcome::HostUnreachable);
    EXPECT_EQ(m_log.lines().back(), kHostUnreachableText);
}

// A plain file stands where the program folder should be, so the attachment folder cannot be made.
// The call fails naming that folder, with no log line and no connection.
TEST_F(ResultMailTest, NoAttachmentFolderMeansTheCallFailedAndNothingWasSent)
{
    SmtpSink sink;
    const auto not_a_folder = m_home.path() / "program";
    write_file(not_a_folder, "a file where the program folder should be");
    const ResultMailCall call = send_scan_results(options_for(sink), not_a_folder, session(), m_log);
    EXPECT_FALSE(call.ok);
    EXPECT_NE(call.error.find("Email Attachment"), std::string::npos) << call.error;
    EXPECT_TRUE(m_log.lines().empty());
    EXPECT_EQ(sink.connections(), 0u);
}

TEST_F(ResultMailTest, AnUnknownAttachmentFormatMeansTheCallFailed)
{
    SmtpSink sink;
    settings::Options options = options_for(sink);
    // 3 lies past the three formats tested above; it must fail before the attachment folder is
    // created or the sink is contacted.
    options.AttachmentFormat = 3;
    const ResultMailCall call = send_scan_results(options, m_home.path(), session(), m_log);
    EXPECT_FALSE(call.ok);
    EXPECT_FALSE(call.error.empty());
    EXPECT_FALSE(std::filesystem::exists(attachment_folder()));
    EXPECT_EQ(sink.connections(), 0u);
}

} // namespace
} // namespace tarvolo::mail::test
