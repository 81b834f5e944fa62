// POSIX side of the log file: an advisory lock (flock) on the file itself stands in for the
// named mutex, polled without blocking so that a writer gives up after the wait.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "orv/log_file.h"
#include "orv/orv_error.h"

namespace tarvolo::orv::detail {

namespace {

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
    // A link planted in the log's place is refused, not written through.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("CreateFile", errno);
    }
    m_fd = fd;
}

void LogFile::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void LogFile::append(std::string_view line, std::uint32_t wait_ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            break;
        }
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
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
        ~Unlock() { ::flock(fd, LOCK_UN); }
    };
    const Unlock unlock{m_fd};
    if (::lseek(m_fd, 0, SEEK_END) < 0) {
        fail("SetFilePointer", errno);
    }
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + written, line.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("WriteFile", errno);
        }
        written += static_cast<std::size_t>(n);
    }
}

} // namespace tarvolo::orv::detail
