// The systemd units of an item whose program and folders carry what a unit line reads specially
// ("%" specifiers, "$" variables, quotes, backslashes): systemd-analyze finds the program where it
// is, so its path was read back exactly.
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "cmdline/scheduler_lines.h"
#include "support/command_run.h"
#include "support/lab_builder.h"

namespace tarvolo::cmdline::test {
namespace {

namespace fs = std::filesystem;
using testsupport::shell_quoted;

// For each folder, the units are written, and systemd-analyze must then accept them and find the
// program. Once the program is renamed it must reject them, so a line that passed only by naming
// some other path would fail.
TEST(SystemdUnits, NameTheProgramExactlyWhateverItsPathHolds)
{
    // A missing systemd-analyze skips the test instead of failing it.
    if (testsupport::run_command("command -v systemd-analyze").code != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed: the units are not verified";
    }
    testsupport::TempDir dir;
    // The first folder is a plain control. The second holds "%", "$" variables and shell
    // characters, and the third holds specifiers and a literal "%%". Each must come through the
    // unit's escaping naming the very same folder.
    for (const char* folder : {"plain", "100% $HOME ${X} ; & | `id`", "%h %n %%"}) {
        SCOPED_TRACE(folder);
        const fs::path bin = dir.path() / folder;
        fs::create_directories(bin);
        // A symlink to /bin/true gives verify a real executable at the escaped path.
        fs::create_symlink("/bin/true", bin / "tarvolo-cli");
        // The program, home and config all lie in the special folder, so every path written into
        // the unit carries its characters.
        const ScheduleEntry entry{"NIGHT",
                                  cli_command({(bin / "tarvolo-cli").string(), (bin / "home").string(), ""}, "NIGHT",
                                              "", (bin / "config").string()),
                                  ScheduleTime{2, 0}};
        const SchedulerText text = scheduler_format(Scheduler::Systemd).write(entry);
        // When writing fails, text.error is printed and the row stops here.
        ASSERT_TRUE(text.ok()) << text.error;
        const fs::path units = dir.path() / "units";
        // The units folder is emptied for each folder so no file from the previous row is verified
        // again.
        fs::remove_all(units);
        fs::create_directories(units);
        for (const auto& file : text.files) {
            std::ofstream(units / file.name) << file.text;
        }
        fs::create_directories(dir.path() / "runtime");
        ::chmod((dir.path() / "runtime").c_str(), 0700);
        // HOME and XDG_RUNTIME_DIR point into the temporary folder, and the runtime folder is made
        // private to its owner just before, so verify --user reads no setup of the user running
        // the test.
        const auto run = testsupport::run_command(
            "cd " + shell_quoted(units.string()) + " && env HOME=" + shell_quoted(dir.path().string()) +
            " XDG_RUNTIME_DIR=" + shell_quoted((dir.path() / "runtime").string()) +
            " systemd-analyze verify --user tarvolo-NIGHT.service tarvolo-NIGHT.timer");
        EXPECT_EQ(run.code, 0) << run.output << "\n" << text.text;
        // A warning about either unit would name it, so any "tarvolo" in the output fails the row
        // even when the exit code is 0.
        EXPECT_EQ(run.output.find("tarvolo"), std::string::npos) << run.output << "\n" << text.text;

        // Moving the program away makes verification fail: it really looked where the line says.
        fs::rename(bin / "tarvolo-cli", bin / "moved");
        // Only the service is verified after the move, since it is the unit that names the
        // program.
        EXPECT_NE(testsupport::run_command("cd " + shell_quoted(units.string()) +
                                           " && env HOME=" + shell_quoted(dir.path().string()) +
                                           " XDG_RUNTIME_DIR=" + shell_quoted((dir.path() / "runtime").string()) +
                                           " systemd-analyze verify --user tarvolo-NIGHT.service")
                      .code,
                  0);
    }
}

// Systemd refuses a quote or backslash in the program path but cron accepts it. A relative program
// is refused by both, and a control character by every format scheduler_formats lists.
TEST(SchedulerLines, RefuseWhatNoLineCanCarry)
{
    // Quotes and backslashes are fine in the arguments, not in the program's own path.
    const ScheduleEntry quoted_home{
        "NIGHT", cli_command({"/opt/t/tarvolo-cli", "/h \"q\" \\ 'a'", ""}, "NIGHT", "", ""), ScheduleTime{}};
    EXPECT_TRUE(scheduler_format(Scheduler::Systemd).write(quoted_home).ok());
    for (const char* program : {"/opt/\"t\"/tarvolo-cli", "/opt/it's/tarvolo-cli", "/opt/a\\b/tarvolo-cli"}) {
        const ScheduleEntry entry{"NIGHT", cli_command({program, "/h", ""}, "NIGHT", "", ""), ScheduleTime{}};
        EXPECT_NE(scheduler_format(Scheduler::Systemd).write(entry).error.find("quote or a backslash"),
                  std::string::npos)
            << program;
        EXPECT_TRUE(scheduler_format(Scheduler::Cron).write(entry).ok()) << program;
    }
    const ScheduleEntry relative{"NIGHT", cli_command({"tarvolo-cli", "/h", ""}, "NIGHT", "", ""), ScheduleTime{}};
    EXPECT_NE(scheduler_format(Scheduler::Cron).write(relative).error.find("absolute"), std::string::npos);
    EXPECT_NE(scheduler_format(Scheduler::Systemd).write(relative).error.find("absolute"), std::string::npos);
    // A newline in an argument would end the written line and start another; each format's error
    // must say "control character".
    const ScheduleEntry newline{"NIGHT", cli_command({"/bin/t", "/h\n* * * * * evil", ""}, "NIGHT", "", ""),
                                ScheduleTime{}};
    for (const auto& format : scheduler_formats()) {
        EXPECT_NE(format.write(newline).error.find("control character"), std::string::npos) << format.name;
    }
}

} // namespace
} // namespace tarvolo::cmdline::test
