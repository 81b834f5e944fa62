// The schtasks command for a command-line item, read back as Windows reads it: cmd.exe takes the
// typed line, schtasks splits its arguments, and the task scheduler starts the /TR text, which the
// console splits again. Every hostile path comes back exactly, or the line is refused with the
// reason.
#include <cctype>

#include <gtest/gtest.h>

#include "cmdline/command_quoting.h"
#include "cmdline/scheduler_lines.h"
#include "windows_command_line.h"

namespace tarvolo::cmdline::test {
namespace {

// One set of paths for the Task Scheduler line; a null refusal means the line must round-trip.
struct TaskCase
{
    const char* what;
    const char* program;
    const char* home;
    const char* lab;
    const char* refusal; // a part of the reason; nullptr: the line must round-trip
};

class SchtasksLine : public ::testing::TestWithParam<TaskCase>
{};

TEST_P(SchtasksLine, ComesBackAsTheConsolesArgumentsOrIsRefused)
{
    const TaskCase& c = GetParam();
    // The item runs daily at 03:05, which must appear as "/ST 03:05", with the built-in method.
    const ScheduleEntry entry{"NIGHT-SERVERS",
                              console_command({c.program, c.home, c.lab}, "NIGHT-SERVERS", ScanMethod::BuiltIn),
                              ScheduleTime{3, 5}};
    const SchedulerText text = scheduler_format(Scheduler::TaskScheduler).write(entry);
    if (c.refusal != nullptr) {
        ASSERT_FALSE(text.ok()) << text.text;
        EXPECT_NE(text.error.find(c.refusal), std::string::npos) << text.error;
        return;
    }
    ASSERT_TRUE(text.ok()) << text.error;
    // An empty result means cmd.exe would cut or change the typed line, so nothing after this
    // could be trusted to match.
    const auto passed = cmd_passes(text.text);
    ASSERT_TRUE(passed) << "cmd.exe would cut " << text.text;
    const std::vector<std::string> schtasks = split_windows_command_line(*passed);
    const std::vector<std::string> expected_schtasks{"schtasks", "/Create", "/F",  "/TN",   "Tarvolo NIGHT-SERVERS",
                                                     "/SC",      "DAILY",   "/ST", "03:05", "/TR"};
    ASSERT_EQ(schtasks.size(), expected_schtasks.size() + 1) << *passed;
    // Every argument before /TR is fixed; only the last one, the run text, depends on the paths.
    EXPECT_EQ(std::vector<std::string>(schtasks.begin(), schtasks.end() - 1), expected_schtasks);
    const std::string& run = schtasks.back();
    EXPECT_EQ(run, task_run_text(entry.command).text);
    std::vector<std::string> expected{c.program, "--home", c.home};
    // An empty lab adds no --lab pair, as in the plain case.
    if (*c.lab != '\0') {
        expected.insert(expected.end(), {"--lab", c.lab});
    }
    // The item goes to the console as /SCANONLY followed by a slash and its name.
    expected.insert(expected.end(), {"/SCANONLY", "/NIGHT-SERVERS"});
    // The console's own split of the run text must give back every path unchanged.
    EXPECT_EQ(split_windows_command_line(run), expected) << run;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SchtasksLine,
    ::testing::Values(
        TaskCase{"plain", R"(C:\Tools\Tarvolo.exe)", R"(C:\Tools)", "", nullptr},
        TaskCase{"blanks", R"(C:\Program Files\Tarvolo 4\tarvolo.exe)", R"(C:\Program Files\Tarvolo 4)",
                 R"(D:\lab folder)", nullptr},
        TaskCase{"ampersand", R"(C:\R&D\tarvolo.exe)", R"(C:\R&D\Scans & Reports)", "", nullptr},
        TaskCase{"pipe and angles", R"(C:\Tools\tarvolo.exe)", R"(C:\a|b<c>d)", "", nullptr},
        TaskCase{"carets", R"(C:\x^y\tarvolo.exe)", R"(C:\x^^y ^)", "", nullptr},
        TaskCase{"trailing backslash", R"(C:\Tools\tarvolo.exe)", R"(C:\Data dir\)", R"(C:\lab\\)", nullptr},
        TaskCase{"backslashes and blanks", R"(\\server\share\tarvolo.exe)", R"(\\server\share\a b\\c)", "", nullptr},
        TaskCase{"parentheses and quotes of one kind", R"(C:\Tools (x86)\tarvolo.exe)", R"(C:\it's (here))", "",
                 nullptr},
        TaskCase{"non-ASCII", "C:\\Überprüfung\\Ünïcödé 漢字\\tarvolo.exe", "C:\\Überprüfung\\Ünïcödé 漢字",
                 "C:\\Данные", nullptr},
        TaskCase{"double quote", R"(C:\Tools\tarvolo.exe)", R"(C:\say "hi")", "", "double quote"},
        TaskCase{"percent", R"(C:\Tools\tarvolo.exe)", R"(C:\100%\%USERNAME%)", "", "environment variable"},
        TaskCase{"control character", R"(C:\Tools\tarvolo.exe)", "C:\\a\nb", "", "control character"},
        TaskCase{
            "too long", R"(C:\Tools\tarvolo.exe)",
            R"(C:\a very long folder name that goes on\and on and on and on and on and on\and on and on and on and on and on and on and on\and on and on and on and on and on and on and on and on and on and on and on and on\and on and on)",
            "", "at most 261"}),
    [](const ::testing::TestParamInfo<TaskCase>& info) {
        // Test names may hold only letters, digits and underscores, so each other character of the
        // label becomes "_", e.g. "pipe and angles" gives pipe_and_angles.
        std::string name;
        for (const char* c = info.param.what; *c != '\0'; ++c) {
            name.push_back(std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_');
        }
        return name;
    });

TEST(SchtasksLine, TheRunTextIsAtMost261Characters)
{
    // The 230-letter home keeps the run text under the limit at first, so the padding below can be
    // measured.
    ScheduledCommand command{R"(C:\T\t.exe)", {"--home", std::string(230, 'x')}, {}};
    ASSERT_TRUE(task_run_text(command).ok());
    // Pads by exactly the room left, so the text reaches the limit; one more letter then pushes it
    // over.
    const std::size_t fits = kMaxTaskRunLength - task_run_text(command).text.size();
    command.arguments[1].append(fits, 'y');
    EXPECT_EQ(task_run_text(command).text.size(), kMaxTaskRunLength);
    command.arguments[1].push_back('z');
    EXPECT_FALSE(task_run_text(command).ok());
}

TEST(WindowsQuoting, EveryArgumentSplitsBackAsItWas)
{
    // Covers the hard cases of Windows splitting: empty, blanks, lone quotes, backslashes before a
    // quote or at the end, and a tab.
    const std::vector<std::string> arguments{"",     "a b",    "\"",        "\\",         "a\\",          "a\\\\ b\\",
                                             "\\\"", "x\"y z", "tab\there", "\\\\srv\\s", "end with \\\\"};
    const std::vector<std::string> back = split_windows_command_line(windows_command_line("prog", arguments));
    // The first part of the split is the program, so the rest must equal the arguments in order.
    ASSERT_EQ(back.size(), arguments.size() + 1);
    EXPECT_EQ(std::vector<std::string>(back.begin() + 1, back.end()), arguments);
}

} // namespace
} // namespace tarvolo::cmdline::test
