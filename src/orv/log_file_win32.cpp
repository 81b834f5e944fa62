// Windows side of the log file through the C runtime: a lock on one byte far beyond any log's
// end stands in for the named mutex (the system honours it between processes), polled without
// blocking so that a writer gives up after the wait.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/locking.h>
#include <sys/stat.h>

#include "orv/log_file.h"
#include "orv/orv_error.h"

namespace tarvolo::orv::detail {

namespace {

constexpr long kLockOffset = 0x7FFFFFF0L;

[[noreturn]] void fail(std::string_view step, int error)
{
    throw OrvError("LogOrv " + std::string(step) + ", Error: " + std::strerror(error));
}

} // namespace

LogFile::~LogFile()
{
    close();
}

bool LogFile::is_open() const
{
    return m_fd >= 0;
}

void LogFile::open(const std::filesystem::path& file)
{
    close();
    int fd = -1;
    const errno_t e = _wsopen_s(&fd, file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                                _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (e != 0 || fd < 0) {
        fail("CreateFile", e != 0 ? e : EINVAL);
    }
    m_fd = fd;
}

void LogFile::close()
{
    if (m_fd >= 0) {
        _close(m_fd);
        m_fd = -1;
    }
}

void LogFile::append(std::string_view line, std::uint32_t wait_ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        if (_lseek(m_fd, kLockOffset, SEEK_SET) < 0) {
            fail("SetFilePointer", errno);
        }
        if (_locking(m_fd, _LK_NBLCK, 1) == 0) {
            break;
        }
        const int error = errno;
        if (error != EACCES && error != EDEADLOCK) {
            fail("WaitForSingleObject", error);
        }
        if (Clock::now() >= deadline) {
            fail("WaitForSingleObject", ETIMEDOUT);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Released on every way out, also when a step below throws.
    struct Unlock
    {
        int fd;
        ~Unlock()
        {
            if (_lseek(fd, kLockOffset, SEEK_SET) >= 0) {
                _locking(fd, _LK_UNLCK, 1);
            }
        }
    };
    const Unlock unlock{m_fd};
    if (_lseek(m_fd, 0, SEEK_END) < 0) {
        fail("SetFilePointer", errno);
    }
    std::size_t written = 0;
    while (written < line.size()) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(line.size() - written, 1u << 30));
        const int n = _write(m_fd, line.data() + written, chunk);
        if (n < 0) {
            fail("WriteFile", errno);
        }
        written += static_cast<std::size_t>(n);
    }
}

} // namespace tarvolo::orv::detail
