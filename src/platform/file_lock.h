#pragma once
// An exclusive lock between processes (and between objects of one process) held on a lock file
// for as long as the object lives. The holder writes its process id into the file, so a refused
// caller can say who holds the lock. The system drops the lock of a process that ends, however it
// ends: a killed holder never leaves a stale lock behind.

#include <filesystem>
#include <system_error>

namespace tarvolo::platform {

class FileLock final
{
public:
    // Tries once, without waiting. The lock file is created owner-only when missing; a link in
    // its place is refused.
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return m_fd >= 0; }
    // Refused: another holder has the lock; holder_pid() names it when it could be read (0: not
    // known yet). Any other failure leaves error() set.
    bool refused() const { return m_refused; }
    long holder_pid() const { return m_holder_pid; }
    const std::error_code& error() const { return m_error; }

    void release();

private:
    int m_fd = -1;
    bool m_refused = false;
    long m_holder_pid = 0;
    std::error_code m_error;
};

} // namespace tarvolo::platform
