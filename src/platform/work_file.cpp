#include "platform/work_file.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <random>
#include <streambuf>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvolo::platform {

namespace {

namespace fs = std::filesystem;

constexpr int kAttempts = 64;
// Long names would push the work file's name past what a folder entry can hold.
constexpr std::size_t kMaxNameBytes = 96;

std::error_code last_errno()
{
    return {errno, std::generic_category()};
}

bool write_all(int fd, const char* data, std::size_t size, std::error_code& error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = last_errno();
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string random_suffix()
{
    std::random_device device;
    const std::uint64_t value = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    std::array<char, 17> text{};
    std::snprintf(text.data(), text.size(), "%016llx", static_cast<unsigned long long>(value));
    return text.data();
}

fs::path folder_of(const fs::path& target)
{
    const fs::path folder = target.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// Opens a new work file beside `target`: -1 (and `error`) when none could be made.
int create_unique(const fs::path& target, FileAccess access, fs::path& made, std::error_code& error)
{
    std::string name = target.filename().string();
    if (name.size() > kMaxNameBytes) {
        name.resize(kMaxNameBytes);
    }
    const mode_t mode = access == FileAccess::Private ? S_IRUSR | S_IWUSR : 0666;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const fs::path candidate = folder_of(target) / (std::string(kWorkFilePrefix) + name + "." + random_suffix());
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            // A replaced file keeps its permissions (a private one stays private); a private
            // work file never gets wider than the owner's.
            struct stat replaced
            {};
            if (::stat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode)) {
                const mode_t keep = access == FileAccess::Private ? (replaced.st_mode & 0600) | S_IRUSR | S_IWUSR
                                                                  : (replaced.st_mode & 0777);
                (void)::fchmod(fd, keep);
            }
            made = candidate;
            return fd;
        }
        if (errno != EEXIST && errno != EINTR) {
            error = last_errno();
            return -1;
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return -1;
}

} // namespace

bool is_work_file_name(std::string_view name)
{
    return name.starts_with(kWorkFilePrefix);
}

// Buffers what the stream writes and hands it to the work file's descriptor.
class WorkFile::Buffer final : public std::streambuf
{
public:
    explicit Buffer(WorkFile& owner) : m_owner(owner) { setp(m_data.data(), m_data.data() + m_data.size()); }

protected:
    int_type overflow(int_type c) override
    {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    bool drain()
    {
        const auto size = static_cast<std::size_t>(pptr() - pbase());
        setp(m_data.data(), m_data.data() + m_data.size());
        return size == 0 || m_owner.write(std::string_view(m_data.data(), size));
    }

    WorkFile& m_owner;
    std::array<char, 64 * 1024> m_data{};
};

WorkFile::WorkFile(fs::path target, FileAccess access) : m_target(std::move(target))
{
    m_fd = create_unique(m_target, access, m_path, m_error);
}

WorkFile::~WorkFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_committed && !m_path.empty()) {
        ::unlink(m_path.c_str());
    }
}

std::string WorkFile::error_text() const
{
    return m_target.string() + ": " + (m_error ? m_error.message() : std::string("no error"));
}

void WorkFile::fail(std::error_code error)
{
    if (!m_error) {
        m_error = error;
    }
}

bool WorkFile::write(std::string_view bytes)
{
    if (!ok()) {
        return false;
    }
    if (m_fd < 0) {
        fail(std::make_error_code(std::errc::bad_file_descriptor));
        return false;
    }
    std::error_code error;
    if (!write_all(m_fd, bytes.data(), bytes.size(), error)) {
        fail(error);
        return false;
    }
    return true;
}

std::ostream& WorkFile::stream()
{
    if (!m_stream) {
        m_buffer = std::make_unique<Buffer>(*this);
        m_stream = std::make_unique<std::ostream>(m_buffer.get());
    }
    return *m_stream;
}

bool WorkFile::flush_stream()
{
    if (m_stream) {
        m_stream->flush();
        if (!*m_stream) {
            fail(std::make_error_code(std::errc::io_error));
        }
    }
    return ok();
}

bool WorkFile::close(bool sync)
{
    flush_stream();
    if (ok() && sync && m_fd >= 0 && ::fsync(m_fd) != 0) {
        fail(last_errno());
    }
    if (m_fd >= 0 && ::close(m_fd) != 0) {
        fail(last_errno());
    }
    m_fd = -1;
    return ok();
}

bool WorkFile::commit(bool sync)
{
    close(sync);
    if (!ok() || m_path.empty()) {
        return false;
    }
    if (::rename(m_path.c_str(), m_target.c_str()) != 0) {
        fail(last_errno());
        return false;
    }
    m_committed = true;
    return true;
}

std::string replace_file(const fs::path& target, std::string_view bytes, FileAccess access, bool sync)
{
    WorkFile work(target, access);
    if (work.write(bytes) && work.commit(sync)) {
        return {};
    }
    return work.error_text();
}

std::optional<fs::path> reserve_work_file(const fs::path& target, FileAccess access)
{
    fs::path made;
    std::error_code error;
    const int fd = create_unique(target, access, made, error);
    if (fd < 0) {
        return std::nullopt;
    }
    ::close(fd);
    return made;
}

} // namespace tarvolo::platform
