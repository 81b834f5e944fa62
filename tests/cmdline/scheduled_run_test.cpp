// A command-line item kept and scheduled with tarvolo-cli itself (TARVOLO_CLI), on a tiny lab in a
// program folder whose path holds what shells, cron and systemd read specially. The cron line runs
// the way cron runs it (no environment, /bin/sh -c), the systemd units pass systemd-analyze verify,
// and --install keeps the rest of a crontab.
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/command_run.h"
#include "support/lab_builder.h"

namespace tarvolo::cmdline::test {
namespace {

namespace fs = std::filesystem;
using testsupport::CommandRun;
using testsupport::shell_quoted;

// What cron hands /bin/sh of a crontab entry: the five time fields go, "\%" becomes "%", and an
// unescaped "%" ends the command.
std::string cron_command(const std::string& entry)
{
    std::size_t at = 0;
    for (int field = 0; field < 5; ++field) {
        at = entry.find(' ', at);
        if (at == std::string::npos) {
            return {};
        }
        ++at;
    }
    std::string command;
    for (std::size_t i = at; i < entry.size(); ++i) {
        if (entry[i] == '\\' && i + 1 < entry.size() && entry[i + 1] == '%') {
            command.push_back('%');
            ++i;
        } else if (entry[i] == '%') {
            break;
        } else {
            command.push_back(entry[i]);
        }
    }
    return command;
}

std::string read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

class ScheduledRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* program = std::getenv("TARVOLO_CLI");
        ASSERT_NE(program, nullptr) << "TARVOLO_CLI is set by ctest";
        m_program = program;
        // Every folder the program is told about carries the characters that a line must quote.
        m_place = m_dir.path() / "it's \"odd\" 100% $HOME `id` & ; (x)";
        testsupport::LabBuilder lab(m_place / "lab dir");
        lab.add_host("PC1");
        lab.add_host("PC2");
        lab.write();
        fs::create_directories(m_place / "config");
        ASSERT_EQ(cli("queue add PC1 PC2 --domain WORKGROUP").code, 0);
        const CommandRun added = cli("item add 'night servers'");
        ASSERT_EQ(added.code, 0) << added.output;
    }

    // The tool with this test's folders: its own configuration folder, program folder and lab.
    std::string prefix(const std::string& extra_environment = {}) const
    {
        return "env -u TARVOLO_LAB -u TARVOLO_HOME XDG_CONFIG_HOME=" + shell_quoted((m_place / "config").string()) +
               " " + extra_environment + " " + shell_quoted(m_program) + " --home " +
               shell_quoted((m_place / "home").string()) + " --lab " + shell_quoted((m_place / "lab dir").string());
    }

    CommandRun cli(const std::string& args, const std::string& extra_environment = {}) const
    {
        return testsupport::run_command(prefix(extra_environment) + " " + args);
    }

    int statistics_rows() const
    {
        const CommandRun rows = cli("results ScanStatistics --format csv");
        std::istringstream in(rows.output);
        int count = -1; // the header
        for (std::string line; std::getline(in, line);) {
            count += line.empty() ? 0 : 1;
        }
        return count;
    }

    testsupport::TempDir m_dir;
    fs::path m_place;
    std::string m_program;
};

TEST_F(ScheduledRunTest, TheCronLineRunsTheItemWithNoEnvironmentAtAll)
{
    const CommandRun line = cli("item schedule NIGHT-SERVERS --cron --at 01:30");
    ASSERT_EQ(line.code, 0) << line.output;
    const std::string entry = trimmed(line.output);
    ASSERT_EQ(entry.rfind("30 1 * * * ", 0), 0u) << entry;
    const std::string command = cron_command(entry);
    ASSERT_NE(command.find(m_program), std::string::npos) << "the line names the program's real path: " << command;

    fs::create_directories(m_dir.path() / "cron home");
    const CommandRun run =
        testsupport::run_command("env -i HOME=" + shell_quoted((m_dir.path() / "cron home").string()) +
                                 " PATH=/usr/bin:/bin /bin/sh -c " + shell_quoted(command));
    ASSERT_EQ(run.code, 0) << command << "\n" << run.output;
    EXPECT_NE(run.output.find("Scanned 2 of 2"), std::string::npos) << run.output;
    EXPECT_EQ(statistics_rows(), 2);
    // Nothing was made where the run had no business: not in cron's HOME, not in the working folder.
    EXPECT_TRUE(fs::is_empty(m_dir.path() / "cron home"));
}

TEST_F(ScheduledRunTest, RunEndsWithTheExitCodesOfTheReadme)
{
    EXPECT_EQ(cli("run NO-SUCH-ITEM").code, 1);
    EXPECT_EQ(cli("run ../DATA").code, 1);
    // A queue folder that lost its data file: no scan of whatever the machine queue held.
    fs::remove(m_place / "home" / "Command Line Actions" / "NIGHT-SERVERS" / "MachineQueue.dat");
    const CommandRun broken = cli("run night-servers");
    EXPECT_EQ(broken.code, 2) << broken.output;
    EXPECT_NE(broken.output.find("Machine Queue files does not exists in"), std::string::npos) << broken.output;
    EXPECT_EQ(statistics_rows(), 0);
}

TEST_F(ScheduledRunTest, TheSystemdUnitsPassVerification)
{
    if (testsupport::run_command("command -v systemd-analyze").code != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed: the units are not verified";
    }
    const CommandRun installed = cli("item schedule NIGHT-SERVERS --systemd --install --at 23:59",
                                     "XDG_CONFIG_HOME=" + shell_quoted((m_place / "config").string()));
    ASSERT_EQ(installed.code, 0) << installed.output;
    const fs::path units = m_place / "config" / "systemd" / "user";
    ASSERT_TRUE(fs::exists(units / "tarvolo-NIGHT-SERVERS.service")) << installed.output;
    ASSERT_TRUE(fs::exists(units / "tarvolo-NIGHT-SERVERS.timer"));
    const std::string service = read(units / "tarvolo-NIGHT-SERVERS.service");
    EXPECT_NE(service.find("100%% $$HOME"), std::string::npos) << service;

    fs::create_directories(m_dir.path() / "runtime");
    ::chmod((m_dir.path() / "runtime").c_str(), 0700);
    const CommandRun verified = testsupport::run_command(
        "cd " + shell_quoted(units.string()) + " && env HOME=" + shell_quoted(m_dir.path().string()) +
        " XDG_RUNTIME_DIR=" + shell_quoted((m_dir.path() / "runtime").string()) +
        " systemd-analyze verify --user tarvolo-NIGHT-SERVERS.service tarvolo-NIGHT-SERVERS.timer");
    EXPECT_EQ(verified.code, 0) << verified.output << "\n" << service;
    EXPECT_EQ(verified.output.find("tarvolo"), std::string::npos) << verified.output;
}

TEST_F(ScheduledRunTest, InstallingTheCronEntryKeepsTheRestOfTheCrontab)
{
    // A crontab command of the test's own, over a file of the test's own.
    const fs::path bin = m_dir.path() / "bin";
    fs::create_directories(bin);
    const fs::path table = m_dir.path() / "crontab";
    std::ofstream(bin / "crontab") << "#!/bin/sh\n"
                                      "if [ \"$1\" = -l ]; then\n"
                                      "  [ -f \"$FAKE_CRONTAB\" ] && exec cat \"$FAKE_CRONTAB\"\n"
                                      "  echo \"no crontab for tester\" >&2; exit 1\n"
                                      "fi\n"
                                      "[ \"$1\" = - ] && exec cat > \"$FAKE_CRONTAB\"\n"
                                      "exit 2\n";
    ::chmod((bin / "crontab").c_str(), 0755);
    const std::string environment =
        "PATH=" + shell_quoted(bin.string()) + ":/usr/bin:/bin FAKE_CRONTAB=" + shell_quoted(table.string());

    ASSERT_EQ(cli("item schedule NIGHT-SERVERS --cron --install", environment).code, 0);
    std::ofstream(table, std::ios::app) << "0 5 * * * /usr/bin/backup\n";
    const CommandRun again = cli("item schedule NIGHT-SERVERS --cron --install --at 04:00", environment);
    ASSERT_EQ(again.code, 0) << again.output;
    const std::string text = read(table);
    EXPECT_NE(text.find("0 5 * * * /usr/bin/backup\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("0 2 * * *"), std::string::npos) << "the old entry was replaced:\n" << text;
    EXPECT_NE(text.find("0 4 * * * "), std::string::npos) << text;
    EXPECT_EQ(text.find("# tarvolo item NIGHT-SERVERS"), text.rfind("# tarvolo item NIGHT-SERVERS")) << text;

    // A crontab that cannot be read is never overwritten.
    std::ofstream(bin / "crontab", std::ios::trunc) << "#!/bin/sh\n"
                                                       "[ \"$1\" = - ] && exec cat > \"$FAKE_CRONTAB\"\n"
                                                       "echo \"crontab: permission denied\" >&2; exit 1\n";
    const CommandRun refused = cli("item schedule NIGHT-SERVERS --cron --install", environment);
    EXPECT_EQ(refused.code, 2) << refused.output;
    EXPECT_NE(refused.output.find("permission denied"), std::string::npos) << refused.output;
    EXPECT_EQ(read(table), text);
}

} // namespace
} // namespace tarvolo::cmdline::test
