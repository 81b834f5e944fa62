#pragma once
// The POSIX pieces the lab's file port is built from: file status with birth times, errno
// turned into Win32 codes, descriptors as RAII objects, the handle CreateFile returns, and
// whole-file copies that appear at their target only once complete.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/lab/lab_host.h"

namespace tarvolo::platform::lab {

struct RealStat
{
    bool is_dir = false;
    bool is_regular = false;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t mode = 0;
    bool has_birth = false;
    std::int64_t birth_ns = 0;
    std::int64_t access_ns = 0;
    std::int64_t write_ns = 0;
    std::int64_t change_ns = 0;

    bool same_file(const RealStat& other) const { return device == other.device && inode == other.inode; }
};

// stat() following symbolic links; 0 or the errno.
int real_stat(const char* path, RealStat& out);
int real_stat_at(int dir_fd, const char* name, RealStat& out);
int real_stat_fd(int fd, RealStat& out);

std::int64_t realtime_ns();

// The Win32 code of an errno; `missing` is what ENOENT means for the call at hand.
Error error_from_errno(int error, Error missing = err::FileNotFound);

// Dates and size of a real file with the given attributes (folders report size 0).
FileInfo make_file_info(std::string name, const RealStat& st, std::uint32_t attributes);

// Names the lab uses for files it is still writing; directory listings leave them out.
bool is_work_file_name(std::string_view name);

// Attribute bits a file can carry, and what is left of a SetFileAttributes request.
inline constexpr std::uint32_t kStoredAttributes = 0x01 | 0x02 | 0x04 | 0x20 | 0x100 | 0x1000 | 0x2000;
// Win32 access bits that read or change a file's data.
bool access_reads(std::uint32_t desired_access);
bool access_writes(std::uint32_t desired_access);

// HRESULT_FROM_WIN32.
std::uint32_t hresult_from_error(Error error);

class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release();

private:
    int m_fd = -1;
};

// One charge per started 64 KiB block, at least one.
std::uint64_t blocks_64k(std::uint64_t bytes);
// Charges `count` operations of `kind` on a remote host (nullptr: nothing to charge).
Error charge_times(LabHost* host, OpKind kind, std::uint64_t count);

// What CreateFile hands out: a real descriptor with the access it was opened for. Reads and
// writes on a remote host's file cost one operation per 64 KiB.
class FdFileHandle final : public FileHandle
{
public:
    // `hold`: what keeps the handle counted among the file's holders (sharing) while it lives.
    FdFileHandle(UniqueFd fd, bool can_read, bool can_write, LabHost* charged_host,
                 std::shared_ptr<void> hold = nullptr);
    Error read(std::span<std::uint8_t> buffer, std::size_t& read) override;
    Error write(std::span<const std::uint8_t> data) override;
    Error size(std::uint64_t& size) override;

private:
    UniqueFd m_fd;
    bool m_can_read;
    bool m_can_write;
    LabHost* m_host;
    LabHost::Hold m_hold;            // keeps the host's state loaded while the handle lives
    std::shared_ptr<void> m_sharing; // released first: the file's holders live in the host
    std::uint64_t m_position = 0;
};

// Opens `real` as CreateFile would with the given disposition once every Windows rule has been
// checked; `exists` says what the caller found. `created` tells whether a new file was made.
// `no_follow`: a symbolic link in the last place is refused (ELOOP: access denied), as a lab
// host's drive never lets a link take an open elsewhere.
Error open_real(const std::string& real, bool exists, std::uint32_t desired_access, Disposition disposition,
                UniqueFd& out, bool& created, bool no_follow = false);

// A file being copied: its open descriptor, status and attributes.
struct CopySource
{
    UniqueFd fd;
    RealStat st;
    std::uint32_t attributes = 0;
};

// Writes the source's bytes (and its last-write time) to a work file in `dir_real`, then renames
// it to `name`: the target is either untouched or the whole copy.
Error copy_into(CopySource& source, const std::string& dir_real, const std::string& name);

Error read_fd_whole(int fd, std::vector<std::uint8_t>& out);

// Sizes above which the lab refuses to read its own files: a damaged or hostile lab must not
// take the memory of the program that opens it.
inline constexpr std::uint64_t kMaxHiveFileBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxLabJsonBytes = 64ull << 20;
// Reads a lab file whole: a regular file (links to one allowed) of at most `limit` bytes, in
// pieces, giving up when the thread's stop token is set. False with `error` saying why (the
// caller names the file).
bool read_lab_file(const std::filesystem::path& file, std::uint64_t limit, std::string& out, std::string& error);

} // namespace tarvolo::platform::lab
