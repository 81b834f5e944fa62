#pragma once
// The log file's operating-system side: open (emptying it), append one entry under a lock that
// other processes honour too (a byte-range lock on Windows, an advisory lock on POSIX systems).
// Internal to the log unit.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvolo::orv::detail {

class LogFile final
{
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool is_open() const;
    // Creates or empties the file. Throws OrvError("LogOrv CreateFile, Error: %s").
    void open(const std::filesystem::path& file);
    void close();
    // Waits at most wait_ms for the lock, then appends. Throws OrvError with the failing step.
    void append(std::string_view line, std::uint32_t wait_ms);

private:
    int m_fd = -1;
};

} // namespace tarvolo::orv::detail
