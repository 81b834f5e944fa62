// "tarvolo-cli report" (the built program, named by TARVOLO_CLI) against the loopback FTP server:
// what it prints, what the server stores, and its exit codes.

#include <cstdlib>

#include <gtest/gtest.h>

#include "feedback/report_files.h"
#include "ftp_server.h"
#include "settings/options.h"
#include "store/result_rows.h"
#include "store/store_files.h"
#include "store/threads_database.h"
#include "support/command_run.h"
#include "support/lab_builder.h"

namespace tarvolo::feedback::test {
namespace {

// Runs the built command-line program as a shell command against a loopback FTP server, then
// checks its exit code, what it prints and what the server stores. Each test first writes
// detected-malware rows into the home's threats database through detect. It then starts an
// FtpServer rooted at server_root and calls cli with that server's port. Finally it lists the
// server's "tarvolo" folder (false-positive reports) or its "tarvolo4" folder (findings) through
// stored. The password reaches the program only through the environment, and the tests check that
// it never shows in the output. The exit codes checked are 0 on success, 1 when the program
// refuses or has nothing to send, and 2 when the upload fails.
constexpr const char* kPassword = "Ftp-Secret-42";

class CliReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // cli builds its command from this variable, and a null pointer there would break the
        // string concatenation, so the test fails before anything runs.
        if (std::getenv("TARVOLO_CLI") == nullptr) {
            GTEST_FAIL() << "TARVOLO_CLI is not set: run the tests through ctest";
        }
        // directory_iterator throws on a missing folder, so both upload folders must exist before
        // any server starts; the checks that nothing was stored depend on this.
        std::filesystem::create_directories(server_root() / "tarvolo");
        std::filesystem::create_directories(server_root() / "tarvolo4");
    }

    // Both paths sit under the fixture's temporary folder, so each test gets its own home and
    // server root.
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path server_root() const { return m_dir.path() / "server"; }

    // A fatal ASSERT inside this helper returns only from detect, not from the calling test. An
    // empty list still opens the database, so the program finds an empty detected list.
    void detect(std::initializer_list<store::FoundMalwareRow> rows)
    {
        store::TThreadsDatabaseDM dm(home());
        ASSERT_TRUE(dm.OpenDatabase(store::data_folder_of(home()), settings::Options::defaults().DatabasePassword));
        for (const auto& row : rows) {
            ASSERT_TRUE(dm.session()->append(row).ok());
        }
    }

    testsupport::CommandRun cli(const std::string& args, int port) const
    {
        using testsupport::shell_quoted;
        // env -u removes TARVOLO_LAB and TARVOLO_HOME, so the caller's environment cannot redirect
        // the program, and the config folder is a fresh one under the fixture. args is inserted
        // unquoted, so callers quote multi-word values themselves, as with --explanation 'our own
        // tool'.
        const std::string command =
            "env -u TARVOLO_LAB -u TARVOLO_HOME XDG_CONFIG_HOME=" + shell_quoted((m_dir.path() / "config").string()) +
            " TARVOLO_FTP_PASSWORD=" + kPassword + " " + shell_quoted(std::getenv("TARVOLO_CLI")) + " --home " +
            shell_quoted(home().string()) + " report " + args + " --ftp-host 127.0.0.1 --ftp-user reports --ftp-port " +
            std::to_string(port);
        return testsupport::run_command(command);
    }

    // Returns every entry of one server folder in directory order; the tests check only the count
    // and the contents, never the names.
    std::vector<std::filesystem::path> stored(const char* folder) const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(server_root() / folder)) {
            files.push_back(entry.path());
        }
        return files;
    }

    testsupport::TempDir m_dir;
};

TEST_F(CliReportTest, FalsePositivePrintsAndUploadsTheReport)
{
    // The command line below gives the threat and computer in lower case, so this also covers
    // matching without regard to case; the printed name comes out upper-cased.
    detect({{"LABNET", "FINANCE-PC7", "Trojan.Qhost", "TROJAN", "4"}});
    FtpServer server(server_root(), "reports", kPassword);
    // A zero port means the server did not bind, and cli would then point the program at port 0.
    ASSERT_NE(server.port(), 0);
    const auto run =
        cli("false-positive trojan.qhost --computer finance-pc7 --explanation 'our own tool'", server.port());
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("Malware Threat Name: TROJAN.QHOST"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("our own tool"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(kPassword), std::string::npos);
    const auto files = stored("tarvolo");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front().extension(), ".txt");
    // The stored report uses CRLF line endings, and the explanation follows "Your explanations
    // below" after one blank line.
    EXPECT_NE(read_text_file(files.front()).find("Your explanations below\r\n\r\nour own tool\r\n"), std::string::npos);
    // The report is staged under the home before upload; after a successful upload that folder
    // must be gone.
    EXPECT_FALSE(std::filesystem::exists(home() / std::string(kFalsePositiveFolderName))) << "nothing left behind";
}

TEST_F(CliReportTest, FalsePositiveRefusesAThreatNotDetectedThere)
{
    detect({{"LABNET", "FINANCE-PC7", "Trojan.Qhost", "TROJAN", "4"}});
    FtpServer server(server_root(), "reports", kPassword);
    // RECEPTION never detected Trojan.Qhost, so the program refuses with exit code 1 and uploads
    // nothing.
    const auto run = cli("false-positive Trojan.Qhost --computer RECEPTION", server.port());
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("is not in the detected-malware list"), std::string::npos) << run.output;
    EXPECT_TRUE(stored("tarvolo").empty());
}

TEST_F(CliReportTest, FindingsUploadNamesNoComputerOrDomain)
{
    // Two rows with different domains and computers: the upload must keep the threat names, such
    // as Adware.Gator, but none of the four domain or computer names.
    detect({{"LABNET", "FINANCE-PC7", "Trojan.Qhost", "TROJAN", "4"},
            {"CORPDOMAIN", "RECEPTION", "Adware.Gator", "ADWARE", "2"}});
    FtpServer server(server_root(), "reports", kPassword);
    const auto run = cli("findings --passive", server.port());
    EXPECT_EQ(run.code, 0) << run.output;
    const auto files = stored("tarvolo4");
    ASSERT_EQ(files.size(), 1u);
    const std::string xml = read_text_file(files.front());
    // The program must print the exact XML document that the server received.
    EXPECT_NE(run.output.find(xml), std::string::npos) << "prints what it sent:\n" << run.output;
    for (const char* leaked : {"LABNET", "FINANCE-PC7", "CORPDOMAIN", "RECEPTION"}) {
        EXPECT_EQ(xml.find(leaked), std::string::npos) << leaked;
    }
    EXPECT_NE(xml.find("Adware.Gator"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home() / std::string(kParticipationFolderName)));
}

TEST_F(CliReportTest, FindingsWithAnEmptyListSendsNothing)
{
    // An empty list opens the database with no rows, so the program has nothing to report.
    detect({});
    FtpServer server(server_root(), "reports", kPassword);
    const auto run = cli("findings", server.port());
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("No malware infections available!"), std::string::npos) << run.output;
    EXPECT_TRUE(stored("tarvolo4").empty());
}

TEST_F(CliReportTest, AFailedUploadSaysSoAndFails)
{
    detect({{"LABNET", "FINANCE-PC7", "Trojan.Qhost", "TROJAN", "4"}});
    // The server expects a password other than kPassword, so login fails. The program must exit
    // with 2 and still not print the password it tried.
    FtpServer server(server_root(), "reports", "another-password");
    const auto run = cli("false-positive Trojan.Qhost", server.port());
    EXPECT_EQ(run.code, 2) << run.output;
    EXPECT_NE(run.output.find("Failed to connect to FTP server, please try again later."), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find(kPassword), std::string::npos);
}

} // namespace
} // namespace tarvolo::feedback::test
