#pragma once
// Replacing a file so that it appears only when whole, also in a folder other users can write to:
// the new content goes to a work file with a name nobody can guess, in the target's own folder,
// created exclusively (never an existing file, never through a planted link), and then takes the
// target's place by a rename. A work file that is not committed is removed again.
//
// Every writer of a file the program replaces (exports, store files, lab files, settings, keys)
// goes through here.

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

namespace tarvolo::platform {

enum class FileAccess
{
    Shared,  // read for everyone the umask allows (exports, lab files)
    Private, // owner-only, 0600 (store, settings, keys)
};

// Work files start with this; listings of folders the program writes into leave them out.
inline constexpr std::string_view kWorkFilePrefix = ".~tv-";
bool is_work_file_name(std::string_view name);

class WorkFile final
{
public:
    // Creates the work file beside `target`; see ok() and error().
    explicit WorkFile(std::filesystem::path target, FileAccess access = FileAccess::Shared);
    // Removes the work file unless it was committed.
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    // False once anything failed; error() says why.
    bool ok() const { return !m_error; }
    const std::error_code& error() const { return m_error; }
    // "<target>: <reason>", for messages.
    std::string error_text() const;
    const std::filesystem::path& path() const { return m_path; }
    const std::filesystem::path& target() const { return m_target; }

    bool write(std::string_view bytes);
    // A stream onto the work file; its failures show in ok() at commit().
    std::ostream& stream();
    // Closes the work file without committing (for a library that writes it by name, or a caller
    // that links it into place itself); `sync` makes the content durable first. False on failure.
    bool close(bool sync = false);
    // Writes out what is buffered, closes, and renames the work file onto the target. `sync`
    // makes the content durable first (files whose loss would lose data).
    bool commit(bool sync = false);

private:
    class Buffer;

    bool flush_stream();
    void fail(std::error_code error);

    std::filesystem::path m_target;
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_committed = false;
    std::error_code m_error;
    std::unique_ptr<Buffer> m_buffer;
    std::unique_ptr<std::ostream> m_stream;
};

// Replaces `target` by `bytes` through a work file; an empty text when it worked, else why not.
std::string replace_file(const std::filesystem::path& target, std::string_view bytes,
                         FileAccess access = FileAccess::Shared, bool sync = false);

// Creates an empty file of a unique name beside `target`, exclusively, for a writer that must be
// handed a name (a library, a port call) and fills it itself; nullopt when it cannot be made.
// The caller removes it.
std::optional<std::filesystem::path> reserve_work_file(const std::filesystem::path& target,
                                                       FileAccess access = FileAccess::Shared);

} // namespace tarvolo::platform
