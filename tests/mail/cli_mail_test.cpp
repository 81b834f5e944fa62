// "tarvolo-cli mail-results" (the built program, named by TARVOLO_CLI) against the loopback sink:
// options from a settings file and the command line, the log on stdout, and the exit codes.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "mail_fixture.h"
#include "settings/base64.h"
#include "smtp_sink.h"
#include "support/command_run.h"

namespace tarvolo::mail::test {
namespace {

constexpr const char* kPassword = "Pa55-Secret-word";

using CliRun = testsupport::CommandRun;

std::string quoted(const std::string& text)
{
    return testsupport::shell_quoted(text);
}

class CliMailTest : public MailTest
{
protected:
    void SetUp() override
    {
        if (std::getenv("TARVOLO_CLI") == nullptr) {
            GTEST_FAIL() << "TARVOLO_CLI is not set: run the tests through ctest";
        }
    }

    // The program on the temporary program folder and key folder; no TARVOLO_* variable of the
    // caller leaks in. `environment` adds NAME=VALUE words.
    CliRun cli(const std::string& args, const std::string& environment = {}) const
    {
        const char* program = std::getenv("TARVOLO_CLI");
        const std::string command = "env -u TARVOLO_LAB -u TARVOLO_HOME -u TARVOLO_MAIL_PASSWORD XDG_CONFIG_HOME=" +
                                    quoted((dir() / "config").string()) + " " + environment + " " + quoted(program) +
                                    " --home " + quoted((dir() / "home").string()) + " mail-results " + args;
        return testsupport::run_command(command);
    }

    // A settings file as the console would save it, the password in the older Base64 form.
    std::string settings_file(int port) const
    {
        const auto file = dir() / "settings.reg";
        write_file(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_CURRENT_USER\\Software\\Tarvolo 4\\Settings]\r\n"
                         "\"RecipientAddress\"=\"ops@lab.test\"\r\n"
                         "\"FromAddress\"=\"console@lab.test\"\r\n"
                         "\"MailServer\"=\"127.0.0.1\"\r\n"
                         "\"MailPort\"=\"" +
                             std::to_string(port) +
                             "\"\r\n"
                             "\"AttachmentFormat\"=\"2\"\r\n"
                             "\"UseAuthentication\"=\"1\"\r\n"
                             "\"MailAllowPlainLogin\"=\"1\"\r\n"
                             "\"MailUserName\"=\"mailer\"\r\n"
                             "\"MailPassword\"=\"" +
                             settings::base64_encode(std::string_view(kPassword)) + "\"\r\n");
        return quoted(file.string());
    }
};

TEST_F(CliMailTest, SendsWithTheSettingsFileAndPrintsTheLog)
{
    SmtpSink sink;
    const CliRun run = cli("--settings " + settings_file(sink.port()));
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("\nStarted : "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("220 sink.test ESMTP ready\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Sending Mail Successfull!\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(kPassword), std::string::npos);
    ASSERT_TRUE(sink.wait_for_sessions(1));
    const SinkSession session = sink.sessions().front();
    EXPECT_EQ(session.recipients, std::vector<std::string>{"ops@lab.test"});
    EXPECT_EQ(session.auth_user, "mailer");
    EXPECT_EQ(session.auth_password, kPassword);
    EXPECT_TRUE(std::filesystem::exists(dir() / "home" / "Email Attachment" / "ScanningStatistics.xml"));
}

TEST_F(CliMailTest, CommandLineOverridesTheSettingsFile)
{
    SmtpSink sink;
    const CliRun run = cli("--settings " + settings_file(closed_port()) + " --to boss@lab.test --port " +
                               std::to_string(sink.port()) + " --format html --user relay --allow-plain-login",
                           "TARVOLO_MAIL_PASSWORD=relay-pass");
    EXPECT_EQ(run.code, 0) << run.output;
    ASSERT_TRUE(sink.wait_for_sessions(1));
    const SinkSession session = sink.sessions().front();
    EXPECT_EQ(session.recipients, std::vector<std::string>{"boss@lab.test"});
    EXPECT_EQ(session.auth_user, "relay");
    EXPECT_EQ(session.auth_password, "relay-pass");
    EXPECT_TRUE(std::filesystem::exists(dir() / "home" / "Email Attachment" / "ScanningStatistics.html"));
}

TEST_F(CliMailTest, ALoginWithoutTlsIsNotSentUnlessAllowed)
{
    SmtpSink sink; // offers no STARTTLS
    const CliRun run = cli("--to ops@lab.test --from console@lab.test --server 127.0.0.1 --port " +
                               std::to_string(sink.port()) + " --user relay",
                           "TARVOLO_MAIL_PASSWORD=relay-pass");
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find(kLoginNeedsTlsText), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("relay-pass"), std::string::npos);
    ASSERT_TRUE(sink.wait_for_sessions(1));
    EXPECT_TRUE(sink.sessions().front().auth_mechanism.empty()) << "no login in the clear";
    EXPECT_TRUE(sink.sessions().front().data.empty());
}

struct ExitCase
{
    const char* name;
    SinkMode mode;
    bool closed;
    const char* extra_args;
    int code;
    const char* output;
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class CliMailExitTest : public CliMailTest, public ::testing::WithParamInterface<ExitCase>
{};

TEST_P(CliMailExitTest, ExitsWithItsCode)
{
    const ExitCase& c = GetParam();
    SmtpSink sink(c.mode);
    const CliRun run = cli("--to ops@lab.test --from console@lab.test --server 127.0.0.1 --port " +
                           std::to_string(c.closed ? closed_port() : sink.port()) + " " + c.extra_args);
    EXPECT_EQ(run.code, c.code) << run.output;
    EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Sending Mail Successfull!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliMailExitTest,
    ::testing::Values(
        ExitCase{"PortClosed", SinkMode::Accept, true, "", 1, "\nHost Unreachable!\n"},
        ExitCase{"RecipientRefused", SinkMode::RefuseRecipient, false, "", 1, "\nError Occurs!\nRCPT failed: 550\n"},
        ExitCase{"DroppedInData", SinkMode::DropInData, false, "", 1, "\nConnection Lost!\n"},
        ExitCase{"NoSuchSettingsFile", SinkMode::Accept, false, "--settings /nonexistent/settings.reg", 1,
                 "no such file"},
        ExitCase{"UnknownFormat", SinkMode::Accept, false, "--format pdf", 1, "--format"},
        ExitCase{"UserWithoutPassword", SinkMode::Accept, false, "--user mailer", 1, "TARVOLO_MAIL_PASSWORD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliMailTest, AMalformedSettingsFileIsNamedWithItsLineAndNothingIsSent)
{
    SmtpSink sink;
    const auto file = dir() / "broken.reg";
    write_file(file, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\r\n");
    const CliRun run = cli("--settings " + quoted(file.string()) + " --port " + std::to_string(sink.port()));
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.output.find(file.string() + ":3:"), std::string::npos) << run.output;
    EXPECT_EQ(sink.connections(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir() / "home" / "Email Attachment"));
}

TEST_F(CliMailTest, WithoutARecipientNothingIsExported)
{
    SmtpSink sink;
    const CliRun run = cli("--from console@lab.test --server 127.0.0.1 --port " + std::to_string(sink.port()));
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.output.find("no recipient"), std::string::npos) << run.output;
    EXPECT_EQ(sink.connections(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir() / "home" / "Email Attachment"));
}

} // namespace
} // namespace tarvolo::mail::test
