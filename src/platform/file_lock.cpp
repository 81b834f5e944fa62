#include "platform/file_lock.h"

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvolo::platform {

namespace {

// The holder writes its id right after it took the lock; a caller refused in between waits a
// moment for it rather than name nobody.
constexpr int kPidReads = 20;
constexpr auto kPidReadPause = std::chrono::milliseconds(5);

long read_pid(int fd)
{
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) {
        return 0;
    }
    long pid = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        pid = pid * 10 + (text[i] - '0');
        if (pid > 1'000'000'000L) {
            return 0;
        }
    }
    return pid;
}

} // namespace

FileLock::FileLock(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        m_error = {errno, std::generic_category()};
        return;
    }
    int rc = 0;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        if (errno == EWOULDBLOCK) {
            m_refused = true;
            for (int i = 0; i < kPidReads && m_holder_pid == 0; ++i) {
                if (i > 0) {
                    std::this_thread::sleep_for(kPidReadPause);
                }
                m_holder_pid = read_pid(fd);
            }
        } else {
            m_error = {errno, std::generic_category()};
        }
        ::close(fd);
        return;
    }
    const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        m_error = {errno, std::generic_category()};
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FileLock::~FileLock()
{
    release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_fd(other.m_fd), m_refused(other.m_refused), m_holder_pid(other.m_holder_pid), m_error(other.m_error)
{
    other.m_fd = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        m_refused = other.m_refused;
        m_holder_pid = other.m_holder_pid;
        m_error = other.m_error;
        other.m_fd = -1;
    }
    return *this;
}

void FileLock::release()
{
    if (m_fd >= 0) {
        // The id goes first: a caller refused later reads no stale holder.
        (void)::ftruncate(m_fd, 0);
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace tarvolo::platform
