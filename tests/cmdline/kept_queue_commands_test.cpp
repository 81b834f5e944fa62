// tarvolo-cli's commands for saved machine queues ("queue save|load|saved|delete") and
// command-line items ("item add|edit|list|show|delete"), run as a user runs them, on a tiny lab:
// what each prints and leaves on disk, and the exit code of each refusal.
#include <string>

#include <gtest/gtest.h>

#include "support/command_run.h"
#include "support/lab_builder.h"

namespace tarvolo::cmdline::test {
namespace {

namespace fs = std::filesystem;
using testsupport::CommandRun;
using testsupport::shell_quoted;

// True when the text appears anywhere in the command's captured output, whatever the exit code.
bool has(const CommandRun& run, const std::string& part)
{
    return run.output.find(part) != std::string::npos;
}

class KeptQueueCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path of the built tarvolo-cli comes from the environment; without it each test stops
        // in SetUp.
        const char* program = std::getenv("TARVOLO_CLI");
        ASSERT_NE(program, nullptr) << "TARVOLO_CLI is set by ctest";
        m_program = program;
        // Each test gets a fresh lab of three hosts and an empty config folder inside its own
        // temporary folder, so no state is carried between tests.
        testsupport::LabBuilder lab(m_dir.path() / "lab");
        for (const char* host : {"PC1", "PC2", "PC3"}) {
            lab.add_host(host);
        }
        lab.write();
        fs::create_directories(m_dir.path() / "config");
    }

    CommandRun cli(const std::string& args) const
    {
        // Unsets TARVOLO_LAB and TARVOLO_HOME and points XDG_CONFIG_HOME at the test's folder, so
        // the user's own settings cannot reach the run; every path is shell-quoted because the
        // line goes through a shell.
        return testsupport::run_command(
            "env -u TARVOLO_LAB -u TARVOLO_HOME XDG_CONFIG_HOME=" + shell_quoted((m_dir.path() / "config").string()) +
            " " + shell_quoted(m_program) + " --home " + shell_quoted(home().string()) + " --lab " +
            shell_quoted((m_dir.path() / "lab").string()) + " " + args);
    }

    fs::path home() const { return m_dir.path() / "home"; }

    testsupport::TempDir m_dir;
    std::string m_program;
};

TEST_F(KeptQueueCommandsTest, ASavedQueueComesBackWholeAndGoesWithItsFolder)
{
    ASSERT_EQ(cli("queue add PC1 PC2 --domain WORKGROUP").code, 0);
    // A save without --description exits with 1, names the missing option and creates no database
    // folder.
    const CommandRun nameless = cli("queue save 'branch office'");
    EXPECT_EQ(nameless.code, 1) << nameless.output;
    EXPECT_TRUE(has(nameless, "--description")) << nameless.output;
    EXPECT_FALSE(fs::exists(home() / "Machine Queue Database"));

    const CommandRun saved = cli("queue save 'branch office' --description 'the branch'");
    ASSERT_EQ(saved.code, 0) << saved.output;
    // The typed name is stored upper-cased with the blank as a dash; the count is the two hosts
    // added above.
    EXPECT_TRUE(has(saved, "2 computer(s) saved as BRANCH-OFFICE")) << saved.output;
    EXPECT_TRUE(fs::is_regular_file(home() / "Machine Queue Database" / "BRANCH-OFFICE" / "MachineQueue.dat"));
    const CommandRun list = cli("queue saved");
    EXPECT_TRUE(has(list, "BRANCH-OFFICE") && has(list, "the branch") && has(list, "1 saved machine queue(s)"))
        << list.output;

    ASSERT_EQ(cli("queue clear").code, 0);
    ASSERT_EQ(cli("queue add PC3 --domain WORKGROUP").code, 0);
    // The lookup ignores case, so BRANCH-office finds BRANCH-OFFICE, and the load replaces PC3
    // instead of adding to it.
    const CommandRun loaded = cli("queue load BRANCH-office");
    ASSERT_EQ(loaded.code, 0) << loaded.output;
    const CommandRun queue = cli("queue list");
    EXPECT_TRUE(has(queue, "PC1") && has(queue, "PC2") && !has(queue, "PC3")) << queue.output;

    struct Refusal
    {
        const char* args;
        int code;
        const char* says;
    };
    // Each refusal exits with 1 and names its reason; the names ".." and "../DATA" must not reach
    // past the parent folder.
    const Refusal refusals[] = {
        {"queue load NOTHING", 1, "no saved machine queue is named NOTHING"},
        {"queue load ..", 1, "cannot be a name"},
        {"queue save ../DATA --description x", 1, "cannot be a name"},
        {"queue delete ..", 1, "no saved machine queue is named"},
    };
    for (const Refusal& r : refusals) {
        const CommandRun run = cli(r.args);
        EXPECT_EQ(run.code, r.code) << r.args << "\n" << run.output;
        EXPECT_TRUE(has(run, r.says)) << r.args << "\n" << run.output;
    }
    // The DATA folder beside the saved queues survives every refused name.
    EXPECT_TRUE(fs::is_directory(home() / "DATA"));

    const CommandRun removed = cli("queue delete branch-office");
    ASSERT_EQ(removed.code, 0) << removed.output;
    // Deleting the only saved queue removes the parent folder too, and the listing then counts 0.
    EXPECT_FALSE(fs::exists(home() / "Machine Queue Database"));
    EXPECT_TRUE(has(cli("queue saved"), "0 saved machine queue(s)"));
}

TEST_F(KeptQueueCommandsTest, AnItemIsRenamedWithItsFolderShownAndDeleted)
{
    ASSERT_EQ(cli("queue add PC1 PC2 --domain WORKGROUP").code, 0);
    ASSERT_EQ(cli("item add 'night servers' --method custom").code, 0);
    // The second name differs only in case, so it maps to the same stored name NIGHT-SERVERS and
    // is refused with exit code 1.
    EXPECT_EQ(cli("item add 'NIGHT SERVERS'").code, 1);
    const fs::path items = home() / "Command Line Actions";

    // The rename moves the folder: NIGHT-SERVERS goes, WEEKEND holds the data file, and the
    // listing shows the new method.
    const CommandRun renamed = cli("item edit night-servers --rename weekend --method builtin");
    ASSERT_EQ(renamed.code, 0) << renamed.output;
    EXPECT_FALSE(fs::exists(items / "NIGHT-SERVERS"));
    EXPECT_TRUE(fs::is_regular_file(items / "WEEKEND" / "MachineQueue.dat"));

    const CommandRun list = cli("item list");
    EXPECT_TRUE(has(list, "WEEKEND") && has(list, "BUILT-IN SIGNATURES") && !has(list, "NIGHT-SERVERS")) << list.output;
    const CommandRun shown = cli("item show weekend");
    ASSERT_EQ(shown.code, 0) << shown.output;
    EXPECT_TRUE(has(shown, "PC1") && has(shown, "PC2") && has(shown, "2 computer(s) in the item's queue"))
        << shown.output;

    // "--queue" gives the item the machine queue as it stands now.
    ASSERT_EQ(cli("queue clear").code, 0);
    ASSERT_EQ(cli("queue add PC3 --domain WORKGROUP").code, 0);
    // Replaces the item's queue with the current one of PC3 alone, so the count drops from 2 to 1.
    ASSERT_EQ(cli("item edit WEEKEND --queue").code, 0);
    EXPECT_TRUE(has(cli("item show WEEKEND"), "1 computer(s) in the item's queue"));

    EXPECT_EQ(cli("item show NOTHING").code, 1);
    // A rename to ".." is refused with exit code 1.
    EXPECT_EQ(cli("item edit WEEKEND --rename ..").code, 1);
    ASSERT_EQ(cli("item delete weekend").code, 0);
    // Deleting the last item removes the items' parent folder, while DATA beside it stays.
    EXPECT_FALSE(fs::exists(items));
    EXPECT_TRUE(fs::is_directory(home() / "DATA"));
}

} // namespace
} // namespace tarvolo::cmdline::test
