#include "platform/lab/posix_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <stop_token>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/work_file.h"

namespace tarvolo::platform::lab {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::string_view kWorkPrefix = kWorkFilePrefix;

std::int64_t to_ns(const struct statx_timestamp& ts)
{
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

void fill(const struct statx& sx, RealStat& out)
{
    out.is_dir = S_ISDIR(sx.stx_mode);
    out.is_regular = S_ISREG(sx.stx_mode);
    out.size = sx.stx_size;
    out.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    out.inode = sx.stx_ino;
    out.mode = sx.stx_mode;
    out.has_birth = (sx.stx_mask & STATX_BTIME) != 0 && sx.stx_btime.tv_sec != 0;
    out.birth_ns = out.has_birth ? to_ns(sx.stx_btime) : 0;
    out.access_ns = to_ns(sx.stx_atime);
    out.write_ns = to_ns(sx.stx_mtime);
    out.change_ns = to_ns(sx.stx_ctime);
}

int stat_at(int dir_fd, const char* name, int flags, RealStat& out)
{
    struct statx sx = {};
    if (::statx(dir_fd, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        return errno;
    }
    fill(sx, out);
    return 0;
}

Error write_all(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return error_from_errno(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return err::Success;
}

} // namespace

int real_stat(const char* path, RealStat& out)
{
    return stat_at(AT_FDCWD, path, 0, out);
}

int real_stat_at(int dir_fd, const char* name, RealStat& out)
{
    return stat_at(dir_fd, name, 0, out);
}

int real_stat_fd(int fd, RealStat& out)
{
    return stat_at(fd, "", AT_EMPTY_PATH, out);
}

std::int64_t realtime_ns()
{
    struct timespec ts = {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

Error error_from_errno(int error, Error missing)
{
    switch (error) {
    case 0:
        return err::Success;
    case ENOENT:
        return missing;
    case ENOTDIR:
        return err::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
        return err::AccessDenied;
    case EEXIST:
        return err::AlreadyExists;
    case ENOTEMPTY:
        return err::DirNotEmpty;
    case ENAMETOOLONG:
    case ELOOP:
        return err::InvalidName;
    case EROFS:
        return err::WriteProtect;
    case ENOSPC:
    case EDQUOT:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
        return err::NotEnoughMemory;
    case EBUSY:
    case ETXTBSY:
        return err::SharingViolation;
    case EXDEV:
        return err::NotSupported;
    case EINVAL:
        return err::InvalidParameter;
    case EBADF:
        return err::InvalidHandle;
    default:
        return err::InvalidFunction;
    }
}

FileInfo make_file_info(std::string name, const RealStat& st, std::uint32_t attributes)
{
    FileInfo info;
    info.name = std::move(name);
    info.attributes = attributes;
    info.size = st.is_dir ? 0 : st.size;
    info.creation = filetime_from_unix_ns(st.has_birth ? st.birth_ns : st.write_ns);
    info.last_access = filetime_from_unix_ns(st.access_ns);
    info.last_write = filetime_from_unix_ns(st.write_ns);
    return info;
}

bool is_work_file_name(std::string_view name)
{
    return platform::is_work_file_name(name);
}

bool access_reads(std::uint32_t desired_access)
{
    // GENERIC_READ, GENERIC_ALL, GENERIC_EXECUTE, FILE_READ_DATA, FILE_EXECUTE
    return (desired_access & (access::Read | 0x10000000u | 0x20000000u | 0x0001u | 0x0020u)) != 0;
}

bool access_writes(std::uint32_t desired_access)
{
    // GENERIC_WRITE, GENERIC_ALL, FILE_WRITE_DATA, FILE_APPEND_DATA, DELETE
    return (desired_access & (access::Write | 0x10000000u | 0x0002u | 0x0004u | 0x00010000u)) != 0;
}

std::uint32_t hresult_from_error(Error error)
{
    return error == err::Success ? 0u : (0x80070000u | (error & 0xFFFFu));
}

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = other.release();
    }
    return *this;
}

int UniqueFd::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

std::uint64_t blocks_64k(std::uint64_t bytes)
{
    constexpr std::uint64_t kBlock = 64 * 1024;
    return bytes == 0 ? 1 : (bytes + kBlock - 1) / kBlock;
}

Error charge_times(LabHost* host, OpKind kind, std::uint64_t count)
{
    if (host == nullptr) {
        return err::Success;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        if (const Error e = host->charge_admin(kind); e != err::Success) {
            return e;
        }
    }
    return err::Success;
}

FdFileHandle::FdFileHandle(UniqueFd fd, bool can_read, bool can_write, LabHost* charged_host,
                           std::shared_ptr<void> hold)
    : m_fd(std::move(fd)), m_can_read(can_read), m_can_write(can_write), m_host(charged_host), m_hold(charged_host),
      m_sharing(std::move(hold))
{}

Error FdFileHandle::read(std::span<std::uint8_t> buffer, std::size_t& read)
{
    read = 0;
    if (!m_can_read) {
        return err::AccessDenied;
    }
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t n =
            ::pread(m_fd.get(), buffer.data() + total, buffer.size() - total, static_cast<off_t>(m_position + total));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return error_from_errno(errno);
        }
        if (n == 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    // The bytes only count as read once the wire has carried them.
    if (const Error e = charge_times(m_host, OpKind::FileRead, blocks_64k(total)); e != err::Success) {
        return e;
    }
    m_position += total;
    read = total;
    return err::Success;
}

Error FdFileHandle::write(std::span<const std::uint8_t> data)
{
    if (!m_can_write) {
        return err::AccessDenied;
    }
    if (const Error e = charge_times(m_host, OpKind::FileWrite, blocks_64k(data.size())); e != err::Success) {
        return e;
    }
    if (const Error e = write_all(m_fd.get(), data.data(), data.size(), m_position); e != err::Success) {
        return e;
    }
    m_position += data.size();
    return err::Success;
}

Error FdFileHandle::size(std::uint64_t& size)
{
    RealStat st;
    if (const int e = real_stat_fd(m_fd.get(), st); e != 0) {
        return error_from_errno(e);
    }
    size = st.size;
    return err::Success;
}

Error open_real(const std::string& real, bool exists, std::uint32_t desired_access, Disposition disposition,
                UniqueFd& out, bool& created, bool no_follow)
{
    created = false;
    const bool reads = access_reads(desired_access);
    const bool writes = access_writes(desired_access);
    int flags = O_CLOEXEC | O_NOCTTY | (no_follow ? O_NOFOLLOW : 0);
    if (reads && writes) {
        flags |= O_RDWR;
    } else if (writes) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    switch (disposition) {
    case Disposition::CreateNew:
        if (exists) {
            return err::FileExists;
        }
        flags |= O_CREAT | O_EXCL;
        break;
    case Disposition::CreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    case Disposition::OpenExisting:
        if (!exists) {
            return err::FileNotFound;
        }
        break;
    case Disposition::OpenAlways:
        flags |= O_CREAT;
        break;
    case Disposition::TruncateExisting:
        if (!writes) {
            return err::InvalidParameter;
        }
        if (!exists) {
            return err::FileNotFound;
        }
        flags |= O_TRUNC;
        break;
    default:
        return err::InvalidParameter;
    }
    int fd = ::open(real.c_str(), flags, 0644);
    if (fd < 0 && errno == EACCES && !reads && !writes && (flags & O_CREAT) == 0) {
        // A handle that neither reads nor writes only needs the name to exist.
        fd = ::open(real.c_str(), O_PATH | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0));
    }
    if (fd < 0) {
        const int e = errno;
        if (e == ELOOP && no_follow) {
            return err::AccessDenied;
        }
        return e == EEXIST ? err::FileExists : error_from_errno(e);
    }
    out = UniqueFd(fd);
    created = !exists && (flags & O_CREAT) != 0;
    return err::Success;
}

Error copy_into(CopySource& source, const std::string& dir_real, const std::string& name)
{
    std::string work = dir_real + "/" + std::string(kWorkPrefix) + "XXXXXX";
    UniqueFd out(::mkostemp(work.data(), O_CLOEXEC));
    if (!out) {
        return error_from_errno(errno, err::PathNotFound);
    }
    auto fail = [&](Error e) {
        ::unlink(work.c_str());
        return e;
    };
    ::fchmod(out.get(), 0644);
    std::vector<std::uint8_t> buffer(256 * 1024);
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(source.fd.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(error_from_errno(errno));
        }
        if (n == 0) {
            break;
        }
        if (const Error e = write_all(out.get(), buffer.data(), static_cast<std::size_t>(n), offset);
            e != err::Success) {
            return fail(e);
        }
        offset += static_cast<std::uint64_t>(n);
    }
    // CopyFile keeps the last-write time.
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = static_cast<time_t>(source.st.write_ns / kNsPerSecond);
    times[1].tv_nsec = static_cast<long>(source.st.write_ns % kNsPerSecond);
    ::futimens(out.get(), times);
    if (::close(out.release()) != 0) {
        return fail(error_from_errno(errno));
    }
    if (::rename(work.c_str(), (dir_real + "/" + name).c_str()) != 0) {
        return fail(error_from_errno(errno, err::PathNotFound));
    }
    return err::Success;
}

Error read_fd_whole(int fd, std::vector<std::uint8_t>& out)
{
    out.clear();
    RealStat st;
    if (real_stat_fd(fd, st) == 0 && st.size > 0) {
        out.reserve(static_cast<std::size_t>(st.size));
    }
    std::uint8_t chunk[64 * 1024];
    std::uint64_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return error_from_errno(errno);
        }
        if (n == 0) {
            return err::Success;
        }
        out.insert(out.end(), chunk, chunk + n);
        offset += static_cast<std::uint64_t>(n);
    }
}

bool read_lab_file(const std::filesystem::path& file, std::uint64_t limit, std::string& out, std::string& error)
{
    out.clear();
    // Not blocking on a pipe put in a file's place; a device or pipe is refused below anyway.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) {
        error = errno == ENOENT ? "does not exist" : "cannot be read";
        return false;
    }
    RealStat st;
    if (real_stat_fd(fd.get(), st) != 0 || !st.is_regular) {
        error = "is not a regular file";
        return false;
    }
    const auto too_big = [&] {
        error = "is larger than " + std::to_string(limit >> 20) + " MiB, more than the lab reads";
        return false;
    };
    if (st.size > limit) {
        return too_big();
    }
    out.reserve(static_cast<std::size_t>(st.size));
    // A piece no larger than the file needs: lab files are mostly small, read by the thousand.
    constexpr std::size_t kPiece = 1 << 20;
    std::vector<char> piece(std::clamp<std::size_t>(static_cast<std::size_t>(st.size) + 1, 4096, kPiece));
    const std::stop_token stop = current_stop_token();
    for (;;) {
        if (stop.stop_requested()) {
            error = "reading was stopped";
            return false;
        }
        const ssize_t n = ::read(fd.get(), piece.data(), piece.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = "cannot be read";
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (out.size() + static_cast<std::size_t>(n) > limit) {
            return too_big(); // it grew while being read
        }
        out.append(piece.data(), static_cast<std::size_t>(n));
    }
}

} // namespace tarvolo::platform::lab
