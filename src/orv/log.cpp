// The log unit: the forced-log switch, the file name and the one open log file of the process.

#include "orv/log.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "orv/log_file.h"
#include "orv/orv_error.h"
#include "platform/program_file.h"
#include "platform/text.h"

namespace tarvolo::orv {

namespace {

constexpr std::uint32_t kLockWaitMs = 1000;

std::filesystem::path default_log_file()
{
    const std::filesystem::path program = platform::program_file_path();
    std::filesystem::path folder = program.parent_path();
    if (const char* home = std::getenv("TARVOLO_HOME"); home != nullptr && *home != '\0') {
        folder = home;
    }
    std::filesystem::path name = program.empty() ? std::filesystem::path("tarvolo") : program.filename();
    name.replace_extension(".Log");
    return folder / name;
}

// One entry is one line: line breaks inside a message (a list of dependents) become blanks.
void append_flat(std::string& line, std::string_view text)
{
    for (const char c : text) {
        line.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
}

bool has_force_switch(const std::vector<std::string>& args)
{
    for (const auto& arg : args) {
        if (OrvIsForceLogArgument(arg)) {
            return true;
        }
    }
    return false;
}

class LogState final
{
public:
    static LogState& instance()
    {
        static LogState state;
        return state;
    }

    void set_command_line(std::vector<std::string> args)
    {
        const std::lock_guard lock(m_mutex);
        m_args = std::move(args);
        m_forced.reset();
    }

    bool forced()
    {
        const std::lock_guard lock(m_mutex);
        if (!m_forced) {
            m_forced = has_force_switch(m_args);
        }
        return *m_forced;
    }

    void set_file(std::filesystem::path file)
    {
        const std::lock_guard lock(m_mutex);
        m_file_override = std::move(file);
        m_file.close(); // the next entry starts the new file
    }

    std::filesystem::path file_name()
    {
        const std::lock_guard lock(m_mutex);
        return current_name();
    }

    void write(const std::string& line)
    {
        const std::lock_guard lock(m_mutex);
        try {
            if (!m_file.is_open()) {
                m_file.open(current_name());
            }
            m_file.append(line, kLockWaitMs);
        } catch (const OrvError& e) {
            m_last_failure = e.what();
            throw;
        }
    }

    std::string last_failure()
    {
        const std::lock_guard lock(m_mutex);
        return m_last_failure;
    }

private:
    LogState() = default;

    std::filesystem::path current_name() const
    {
        return m_file_override.empty() ? default_log_file() : m_file_override;
    }

    std::mutex m_mutex; // also keeps the threads of this process in line; the file lock does the rest
    std::vector<std::string> m_args;
    std::optional<bool> m_forced;
    std::filesystem::path m_file_override;
    detail::LogFile m_file;
    std::string m_last_failure;
};

} // namespace

void OrvSetCommandLine(std::vector<std::string> args)
{
    LogState::instance().set_command_line(std::move(args));
}

bool OrvIsForceLogArgument(std::string_view argument)
{
    return argument.size() > 1 && (argument.front() == '-' || argument.front() == '/') &&
           platform::iequals(argument.substr(1), "FORCELOG");
}

bool OrvIsLogForced()
{
    return LogState::instance().forced();
}

void OrvSetLogFileName(std::filesystem::path file)
{
    LogState::instance().set_file(std::move(file));
}

std::filesystem::path OrvGetLogFileName()
{
    return LogState::instance().file_name();
}

void OrvLogWrite(std::string_view level, std::string_view category, std::string_view message,
                 std::initializer_list<std::string_view> fields)
{
    std::string line;
    append_flat(line, level);
    line.push_back(',');
    append_flat(line, category);
    line.push_back(',');
    append_flat(line, message);
    for (const auto field : fields) {
        if (!field.empty()) {
            line.push_back(',');
            append_flat(line, field);
        }
    }
    line.append("\r\n");
    LogState::instance().write(line);
}

std::string OrvLogLastFailure()
{
    return LogState::instance().last_failure();
}

} // namespace tarvolo::orv
