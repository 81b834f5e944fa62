#pragma once
// Crash reports. While reporting is on (the setting DebugMode), a fatal signal (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) or an exception that nothing caught, in any thread, writes one report
// into the folder given at installation ("Crash Reports" in the program folder): the time, the
// program and its version, the thread, the exception or signal, the stack as the C library's
// backtrace gives it and the last lines of the log. The handler only does async-signal-safe work
// (it writes with write(2) into a file it opens itself); names are demangled when the reports are
// collected at the next start. Then the process ends as it would have without the handler.
// While reporting is off, nothing is recorded.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::feedback {

inline constexpr std::string_view kCrashReportsFolderName = "Crash Reports";

struct CrashReporterSetup
{
    std::filesystem::path folder;   // where reports go; made at the first crash
    std::string program;            // "tarvolo", "tarvolo-cli"
    std::filesystem::path log_file; // its last lines go into the report; may not exist
    bool enabled = false;           // DebugMode
};

// Installs the handlers (once per process; a later call changes the setup). Paths longer than
// the handler's fixed buffers are cut, so a report may then go nowhere, never somewhere else.
void install_crash_reporter(const CrashReporterSetup& setup);
// Follows the setting while the program runs.
void set_crash_reporting(bool enabled);
bool crash_reporting_enabled();

// The reports of earlier runs not yet offered, oldest first; each is made readable (names
// demangled) in place on the way.
std::vector<std::filesystem::path> collect_crash_reports(const std::filesystem::path& folder);
// A report once offered is kept under a name collect_crash_reports passes over; that name.
std::filesystem::path mark_crash_report_offered(const std::filesystem::path& report);

// A backtrace line with its mangled name demangled: "prog(_ZN1a1bEv+0x1) [0x..]" becomes
// "prog(a::b()+0x1) [0x..]"; other lines are left as they are.
std::string demangle_frame(std::string_view line);

} // namespace tarvolo::feedback
