// Crash reports from a crash forced in a child process: a null write (SIGSEGV) and an exception
// that escapes a worker thread leave a readable report while reporting is on, and nothing while
// it is off.

#include <csignal>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "feedback/crash_report.h"
#include "feedback/report_files.h"
#include "support/lab_builder.h"

namespace tarvolo::feedback::test {

// Outside an anonymous namespace, so that the stack names them.
[[gnu::noinline]] void crash_with_null_write()
{
    // Making both the pointer and the pointee volatile stops the compiler from dropping the write,
    // so the store really reaches address zero and raises SIGSEGV.
    volatile int* volatile target = nullptr;
    *target = 42;
}

[[gnu::noinline]] void throw_from_worker()
{
    // Nothing on the worker thread catches this, so std::terminate runs, and by default that
    // aborts the process; this is why those cases expect SIGABRT.
    throw std::runtime_error("worker lost its store session");
}

namespace {

enum class Crash
{
    NullWrite,
    WorkerException,
};

struct CrashCase
{
    const char* name;
    Crash crash;
    bool enabled;
    // The process ends with this signal whether reporting is on or off; only the report differs.
    int signal;             // how the process ends
    // This and stack_name are empty in the "off" cases, which return before either is searched.
    const char* cause;      // a line of the report
    const char* stack_name; // a demangled frame of the stack
};

// Makes gtest print the case name instead of the struct's raw bytes in its messages.
void PrintTo(const CrashCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrashReportTest : public ::testing::TestWithParam<CrashCase>
{
protected:
    void SetUp() override
    { // A forked child writes into this fixture's folder; a re-executed one would make its own.
        GTEST_FLAG_SET(death_test_style, "fast");
    }

    std::filesystem::path folder() const { return m_home.path() / std::string(kCrashReportsFolderName); }
    std::filesystem::path log_file() const { return m_home.path() / "tarvolo.Log"; }

    // This runs only inside the death-test child, so the reporter is installed there and never in
    // the parent that checks the result.
    void crash(const CrashCase& c)
    {
        install_crash_reporter({folder(), "feedback_tests", log_file(), c.enabled});
        if (c.crash == Crash::NullWrite) {
            crash_with_null_write();
        } else {
            std::thread([] { throw_from_worker(); }).join();
        }
    }

    testsupport::TempDir m_home;
};

TEST_P(CrashReportTest, LeavesAReadableReportOnlyWhileReportingIsOn)
{
    const CrashCase& c = GetParam();
    {
        std::ofstream log(log_file(), std::ios::binary);
        for (int i = 1; i <= 400; ++i) {
            log << "INFO,Scan,line " << i << "\r\n";
        }
    }
    // An empty regex accepts any stderr; only the terminating signal is checked.
    EXPECT_EXIT(crash(c), ::testing::KilledBySignal(c.signal), "");

    const auto reports = collect_crash_reports(folder());
    // With reporting off, the crash must create neither a report nor the reports folder.
    if (!c.enabled) {
        EXPECT_TRUE(reports.empty());
        EXPECT_FALSE(std::filesystem::exists(folder()));
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    const std::string text = read_text_file(reports.front());
    for (const char* expected :
         {"Tarvolo crash report", "Program: feedback_tests 4.10.35.110", "Time: ", " UTC", "Thread: ", c.cause,
          "Stack:", c.stack_name, "Last log lines:", "INFO,Scan,line 400"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    EXPECT_EQ(text.find("INFO,Scan,line 1\r"), std::string::npos) << "only the last lines";
    // "(main thread)" must appear exactly when the crash happened on the main thread, that is the
    // null write and not the worker exception.
    EXPECT_EQ(text.find("(main thread)") != std::string::npos, c.crash == Crash::NullWrite) << text;

    // Once a report is marked as offered, collecting again returns nothing, so each report is
    // offered only once.
    mark_crash_report_offered(reports.front());
    EXPECT_TRUE(collect_crash_reports(folder()).empty()) << "offered once";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrashReportTest,
    ::testing::Values(CrashCase{"NullWriteOn", Crash::NullWrite, true, SIGSEGV, "Signal: 11 SIGSEGV",
                                "tarvolo::feedback::test::crash_with_null_write()"},
                      CrashCase{"NullWriteOff", Crash::NullWrite, false, SIGSEGV, "", ""},
                      CrashCase{"WorkerExceptionOn", Crash::WorkerException, true, SIGABRT,
                                "Exception: uncaught std::runtime_error: worker lost its store session",
                                "tarvolo::feedback::test::throw_from_worker()"},
                      CrashCase{"WorkerExceptionOff", Crash::WorkerException, false, SIGABRT, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// demangle_frame swaps a mangled symbol inside the parentheses for its demangled name and keeps
// the offset. Lines with no symbol, with a plain C name, or with a "_Z" text that fails to
// demangle come back unchanged.
TEST(DemangleFrame, NamesTheFunctionAndKeepsOtherLines)
{
    EXPECT_EQ(demangle_frame("/opt/tarvolo(_ZN7tarvolo6engine3runEv+0x1c) [0x55d0]"),
              "/opt/tarvolo(tarvolo::engine::run()+0x1c) [0x55d0]");
    EXPECT_EQ(demangle_frame("/opt/tarvolo(+0x1c) [0x55d0]"), "/opt/tarvolo(+0x1c) [0x55d0]");
    EXPECT_EQ(demangle_frame("/lib/libc.so.6(abort+0x10) [0x1]"), "/lib/libc.so.6(abort+0x10) [0x1]");
    EXPECT_EQ(demangle_frame("(_Znot-a-name)"), "(_Znot-a-name)");
}

} // namespace
} // namespace tarvolo::feedback::test
