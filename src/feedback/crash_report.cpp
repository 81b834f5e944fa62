/*
 * Installs signal and terminate handlers that, while enabled, write one plain-text crash report
 * per process into a folder, using only static buffers and write(2). At the next start, the
 * reports are collected, their stack lines are demangled in place, and offered reports are renamed
 * so they are passed over. install_crash_reporter copies the setup into the shared HandlerState
 * before any handler exists, and the handlers read only those char arrays and atomics. An uncaught
 * exception goes through on_terminate, which stores a reason and aborts. The resulting SIGABRT
 * reaches on_signal, which writes the report with that reason instead of the signal.
 */
#include "feedback/crash_report.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "feedback/product.h"

namespace tarvolo::feedback {

namespace {

constexpr std::size_t kPathSize = 4096;
constexpr std::size_t kReasonSize = 1024;
constexpr int kMaxFrames = 128;
// Both the size of the window read from the end of the log and the size of the static buffer that
// receives it.
constexpr std::size_t kLogTailBytes = 4096;
// Used both to name reports and, in is_pending_report, to recognise them, so the two stay in step.
constexpr std::string_view kReportPrefix = "Crash ";
// Appended after ".txt", so the extension becomes ".offered" and is_pending_report skips the file.
constexpr std::string_view kOfferedSuffix = ".offered";

// Everything the handler reads lives in fixed buffers: it may not allocate.
struct HandlerState
{
    // folder, log_file and program are filled by install_crash_reporter through copy_text, so each
    // is always NUL-terminated, possibly cut short.
    std::array<char, kPathSize> folder{};
    std::array<char, kPathSize> log_file{};
    std::array<char, 64> program{};
    std::array<char, kReasonSize> reason{}; // set by the terminate handler before it aborts
    std::atomic<bool> enabled{false};
    std::atomic<bool> installed{false};
    // Set by the first handler call that writes a report and never cleared, so at most one report
    // is written per process.
    std::atomic<bool> writing{false};
};

HandlerState& state()
{
    // Constructed by the first call, which install_crash_reporter makes before the handlers are
    // installed, so a handler never runs the initialisation.
    static HandlerState instance;
    return instance;
}

constexpr std::array<int, 5> kSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const char* signal_name(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV (invalid memory access)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (aborted)";
    default:
        return "signal";
    }
}

template <std::size_t N>
void copy_text(std::array<char, N>& target, std::string_view text)
{
    // Keeps room for the terminator: a 70-character program name in the 64-byte array keeps 63
    // characters.
    const std::size_t size = std::min(text.size(), N - 1);
    std::memcpy(target.data(), text.data(), size);
    target[size] = '\0';
}

// A small writer of async-signal-safe output into a fixed buffer or a file descriptor.
class SafeText final
{
public:
    // Clears the buffer at once, so size must be at least 1; building a second SafeText over the
    // same buffer starts it empty.
    explicit SafeText(char* buffer, std::size_t size) : m_buffer(buffer), m_size(size) { m_buffer[0] = '\0'; }

    SafeText& add(const char* text)
    {
        // Stops one byte short of capacity, so the terminator always fits; text beyond that is
        // dropped silently.
        while (text != nullptr && *text != '\0' && m_used + 1 < m_size) {
            m_buffer[m_used++] = *text++;
        }
        m_buffer[m_used] = '\0';
        return *this;
    }
    // Digits are produced least significant first and then emitted in reverse, with leading zeros
    // up to width: number(7, 2) writes "07" and number(255, 0, 16) writes "ff".
    SafeText& number(unsigned long long value, int width = 0, unsigned base = 10)
    {
        char digits[32];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && count < 32);
        while (count < width && count < 32) {
            digits[count++] = '0';
        }
        while (count > 0 && m_used + 1 < m_size) {
            m_buffer[m_used++] = digits[--count];
        }
        m_buffer[m_used] = '\0';
        return *this;
    }
    const char* c_str() const { return m_buffer; }
    std::size_t size() const { return m_used; }

private:
    char* m_buffer;
    std::size_t m_size;
    std::size_t m_used = 0;
};

void write_all(int fd, const char* data, std::size_t size)
{
    // Retries partial writes; on an error or a zero-length write it gives up quietly, since the
    // handler has no way to report it.
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done <= 0) {
            return;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
}

void write_text(int fd, const SafeText& text)
{
    write_all(fd, text.c_str(), text.size());
}

struct CivilTime
{
    long long year;
    unsigned month, day, hour, minute, second;
};

// UTC calendar time from seconds since 1970 without the C library (gmtime is not
// async-signal-safe); days to civil date after H. Hinnant's algorithm.
CivilTime civil_time(long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Keeps rest in 0..86399 for times before 1970: -1 seconds gives days -1, rest 86399, that is
    // 23:59:59 of the day before.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            static_cast<unsigned>(rest / 3600),
            static_cast<unsigned>(rest % 3600 / 60),
            static_cast<unsigned>(rest % 60)};
}

// Writes YYYY<sep>MM<sep>DD<between>hh<sep>mm<sep>ss, each part zero-padded; the callers pass "-"
// as the time separator for file names and ":" for the report text.
void add_date(SafeText& text, const CivilTime& t, const char* date_sep, const char* between, const char* time_sep)
{
    text.number(static_cast<unsigned long long>(t.year), 4).add(date_sep).number(t.month, 2).add(date_sep);
    text.number(t.day, 2).add(between).number(t.hour, 2).add(time_sep).number(t.minute, 2).add(time_sep);
    text.number(t.second, 2);
}

// The last lines of the log: its final bytes from the first line start on.
void copy_log_tail(int out)
{
    const char* log = state().log_file.data();
    if (log[0] == '\0') {
        return;
    }
    const int in = ::open(log, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return;
    }
    const off_t end = ::lseek(in, 0, SEEK_END);
    // A 10000-byte log is read from offset 5904; a log of 4096 bytes or fewer is read whole.
    const off_t start = end > static_cast<off_t>(kLogTailBytes) ? end - static_cast<off_t>(kLogTailBytes) : 0;
    // Static, so the 4 KiB do not sit on the handler's stack, which may be the 64 KiB alternate
    // one.
    static char tail[kLogTailBytes];
    ssize_t got = 0;
    if (::lseek(in, start, SEEK_SET) == start) {
        got = ::read(in, tail, sizeof tail);
    }
    ::close(in);
    if (got <= 0) {
        return;
    }
    std::size_t from = 0;
    // When reading starts mid-file, everything up to and including the first newline is skipped,
    // so the output begins at a line start; with no newline in the window, from ends at got + 1
    // and nothing is written.
    if (start > 0) {
        while (from < static_cast<std::size_t>(got) && tail[from] != '\n') {
            ++from;
        }
        ++from;
    }
    if (from < static_cast<std::size_t>(got)) {
        write_all(out, tail + from, static_cast<std::size_t>(got) - from);
    }
}

void write_report(int signal, const siginfo_t* info)
{
    HandlerState& s = state();
    const long long now = static_cast<long long>(::time(nullptr));
    const CivilTime t = civil_time(now);
    const auto pid = static_cast<unsigned long long>(::getpid());
    const auto tid = static_cast<unsigned long long>(::syscall(SYS_gettid));

    ::mkdir(s.folder.data(), 0700);
    static char path_buffer[kPathSize + 128];
    SafeText path(path_buffer, sizeof path_buffer);
    // Builds "<folder>/Crash <program> YYYY-MM-DD hh-mm-ss <pid>.txt"; the process id keeps apart
    // reports from different processes in the same second.
    path.add(s.folder.data()).add("/").add(kReportPrefix.data()).add(s.program.data()).add(" ");
    add_date(path, t, "-", " ", "-");
    path.add(" ").number(pid).add(".txt");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // Shared by the header and the cause: the header is written out before cause reuses and clears
    // the buffer.
    static char line_buffer[kReasonSize + 256];
    SafeText head(line_buffer, sizeof line_buffer);
    head.add("Tarvolo crash report\n");
    head.add("Program: ").add(s.program.data()).add(" ").add(kProgramVersion.data()).add("\n");
    head.add("Time: ");
    add_date(head, t, "-", " ", ":");
    head.add(" UTC\n");
    head.add("Process: ").number(pid).add("\n");
    head.add("Thread: ").number(tid).add(tid == pid ? " (main thread)\n" : "\n");
    write_text(fd, head);

    SafeText cause(line_buffer, sizeof line_buffer);
    // reason is set only by on_terminate, so the abort that follows an uncaught exception reports
    // the exception, not SIGABRT.
    if (s.reason[0] != '\0') {
        cause.add("Exception: ").add(s.reason.data()).add("\n");
    } else {
        cause.add("Signal: ").number(static_cast<unsigned>(signal)).add(" ").add(signal_name(signal));
        if (info != nullptr && (signal == SIGSEGV || signal == SIGBUS)) {
            // si_addr is written in lowercase hex without padding, for memory faults only.
            cause.add(" at address 0x").number(reinterpret_cast<std::uintptr_t>(info->si_addr), 0, 16);
        }
        cause.add("\n");
    }
    write_text(fd, cause);

    static void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    // 8 and 17 are the lengths of these literals. The blank line that starts "\nLast log lines:\n"
    // is what ends the stack section when collect_crash_reports demangles it.
    write_all(fd, "\nStack:\n", 8);
    ::backtrace_symbols_fd(frames, count, fd);
    write_all(fd, "\nLast log lines:\n", 17);
    copy_log_tail(fd);
    ::close(fd);
}

void on_signal(int signal, siginfo_t* info, void*)
{
    HandlerState& s = state();
    // exchange(true) lets exactly one call write. A second crashing thread, or a crash inside
    // write_report itself, goes straight to the default action.
    if (s.enabled.load() && !s.writing.exchange(true)) {
        write_report(signal, info);
    }
    // The default action ends the process as it would have ended without us.
    struct sigaction fallback
    {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// The exception that ended the process, named by its type and what() when it has one; the
// abort that follows writes the report (with this as its cause) from the signal handler.
[[noreturn]] void on_terminate()
{
    HandlerState& s = state();
    if (s.enabled.load()) {
        // Writes straight into the shared reason array, clearing it first, with the same
        // truncation as every SafeText.
        SafeText reason(s.reason.data(), s.reason.size());
        std::exception_ptr current = std::current_exception();
        if (!current) {
            reason.add("std::terminate called without an active exception");
        } else {
            // The demangled type name is preferred, then the raw name, then "exception" when no
            // type is known.
            const std::type_info* type = abi::__cxa_current_exception_type();
            int status = 0;
            std::unique_ptr<char, decltype(&std::free)> name(
                type != nullptr ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr, &std::free);
            reason.add("uncaught ").add(name ? name.get() : (type != nullptr ? type->name() : "exception"));
            try {
                // Rethrown only to reach what(); an exception not derived from std::exception is
                // named by its type alone.
                std::rethrow_exception(current);
            } catch (const std::exception& error) {
                reason.add(": ").add(error.what());
            } catch (...) {
            }
        }
    }
    // Also reached while reporting is off; the SIGABRT then passes through on_signal without a
    // report.
    std::abort();
}

void install_handlers()
{
    // Loads the unwinder now: its first use may allocate, which the handler must not do.
    void* probe[1];
    (void)::backtrace(probe, 1);
    // A stack overflow in the main thread still gets a report.
    static char alternate[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    ::sigaltstack(&stack, nullptr);
    // SA_SIGINFO supplies si_addr for the cause line, and SA_ONSTACK runs the handler on the
    // alternate stack where one is set.
    for (const int signal : kSignals) {
        struct sigaction action
        {};
        action.sa_sigaction = &on_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
    std::set_terminate(&on_terminate);
}

bool is_pending_report(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    // "Crash x.txt" qualifies; "Crash x.txt.offered" does not, because its extension is
    // ".offered".
    return name.starts_with(kReportPrefix) && file.extension() == ".txt";
}

} // namespace

// Later calls only replace the buffers and the enabled flag, since installed makes
// install_handlers run once per process.
void install_crash_reporter(const CrashReporterSetup& setup)
{
    HandlerState& s = state();
    copy_text(s.folder, setup.folder.string());
    copy_text(s.log_file, setup.log_file.string());
    copy_text(s.program, setup.program);
    s.enabled = setup.enabled;
    if (!s.installed.exchange(true)) {
        install_handlers();
    }
}

void set_crash_reporting(bool enabled)
{
    state().enabled = enabled;
}

bool crash_reporting_enabled()
{
    return state().enabled.load();
}

std::string demangle_frame(std::string_view line)
{
    const std::size_t open = line.find('(');
    // Only names that follow '(' and begin with "_Z" are touched; frames such as "prog(+0x12)" or
    // C symbols pass through unchanged.
    if (open == std::string_view::npos || line.substr(open + 1, 2) != "_Z") {
        return std::string(line);
    }
    // The mangled name ends at the offset's '+', or at ')' when there is no offset.
    const std::size_t end = line.find_first_of("+)", open + 1);
    if (end == std::string_view::npos) {
        return std::string(line);
    }
    const std::string mangled(line.substr(open + 1, end - open - 1));
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    if (status != 0 || !name) {
        return std::string(line);
    }
    // Keeps everything up to and including '(' and from the '+' or ')' on, so offsets and
    // addresses stay as written.
    return std::string(line.substr(0, open + 1)) + name.get() + std::string(line.substr(end));
}

std::vector<std::filesystem::path> collect_crash_reports(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> reports;
    std::error_code ec;
    // With ec, a missing or unreadable folder gives an empty list rather than an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && is_pending_report(entry.path())) {
            reports.push_back(entry.path());
        }
    }
    // Oldest first by modification time; a file whose time cannot be read is compared with an
    // error value, and ties come in no fixed order.
    std::sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) {
        std::error_code ignored;
        return std::filesystem::last_write_time(a, ignored) < std::filesystem::last_write_time(b, ignored);
    });
    for (const auto& report : reports) {
        std::ifstream in(report, std::ios::binary);
        std::ostringstream readable;
        std::string line;
        bool in_stack = false;
        // Demangling applies from the "Stack:" line to the next empty line. Demangled lines no
        // longer show "_Z" after '(', so running this again leaves a report unchanged.
        while (std::getline(in, line)) {
            if (line == "Stack:") {
                in_stack = true;
            } else if (line.empty()) {
                in_stack = false;
            }
            readable << (in_stack ? demangle_frame(line) : line) << '\n';
        }
        in.close();
        // Each report is rewritten in full with the readable text before its path is returned.
        std::ofstream out(report, std::ios::binary | std::ios::trunc);
        out << readable.str();
    }
    return reports;
}

std::filesystem::path mark_crash_report_offered(const std::filesystem::path& report)
{
    std::filesystem::path offered(report.string() + std::string(kOfferedSuffix));
    std::error_code ec;
    std::filesystem::rename(report, offered, ec);
    // When the rename fails, the original path is returned, so the caller can tell by comparing it
    // with the input.
    return ec ? report : offered;
}

} // namespace tarvolo::feedback
