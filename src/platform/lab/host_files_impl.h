#pragma once
// The file operations of one lab host's drives on local paths ("C:\..."), with the Windows
// rules the lab keeps: names matched without case, attributes from the sidecar, files held
// by the system, and the share session a remote caller pays for.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/lab/attribute_sidecar.h"
#include "platform/lab/dir_index.h"
#include "platform/lab/file_pattern.h"
#include "platform/lab/host_files.h"
#include "platform/lab/lab_file_paths.h"
#include "platform/lab/lab_host.h"
#include "platform/lab/open_files.h"
#include "platform/lab/posix_files.h"

namespace tarvolo::platform::lab {

struct HostFiles::Impl
{
    explicit Impl(LabHost& host);

    // Returned when the drive's folder does not exist; the port turns it into the code the path
    // calls for (BadNetName through a share, PathNotFound for a drive letter).
    static constexpr Error kNoDrive = 0xFFFF0001u;

    // A remote caller's way in: the share session (set up on first use), the operation's own
    // charge and the state of the administrative share.
    Error connect_share(OpKind kind);

    bool in_use(const LocalPath& path);
    std::uint32_t attributes_of(const LocalPath& path, bool is_dir);

    Error stat(const LocalPath& path, FileInfo& info);
    Error find(const LocalPath& folder, const FilePattern& pattern, std::vector<FileInfo>& out);
    Error set_attributes(const LocalPath& path, std::uint32_t attributes);
    // `charged`: the host whose reads and writes cost operations (nullptr on the console's drives).
    Error open(const LocalPath& path, std::uint32_t desired_access, std::uint32_t share_mode, Disposition disposition,
               LabHost* charged, std::unique_ptr<FileHandle>& out);
    // `moving`: the file goes on living elsewhere, so its read-only bit does not protect it.
    Error delete_file(const LocalPath& path, bool moving = false);
    Error create_directory(const LocalPath& path);
    Error remove_directory(const LocalPath& path);
    // MoveFile with both paths on this host.
    Error move_within(const LocalPath& from, const LocalPath& to);
    // What a move to another computer checks before it copies: the source exists and may go.
    Error check_movable(const LocalPath& path, bool& is_dir);

    // Both halves of CopyFile: the source opened for reading, the target written whole.
    Error open_source(const LocalPath& path, CopySource& out);
    Error copy_in(const LocalPath& path, CopySource& source, bool fail_if_exists);

    Error read_all(const LocalPath& path, std::vector<std::uint8_t>& out);
    // WinVerifyTrust: the file is read whole (charged to `charged`) and judged by the host's
    // table of signed files.
    Error verify_trust(const LocalPath& path, LabHost* charged, std::uint32_t& result);

    LabHost& m_host;
    DirIndex m_index;
    AttributeSidecar m_attributes;
    std::atomic<bool> m_session{false};
    // Handles the program holds open on this host's files, by real path.
    std::shared_ptr<OpenFiles> m_open = std::make_shared<OpenFiles>();

private:
    Error forget_attributes(const LocalPath& path);
    Error move_attributes(const LocalPath& from, const LocalPath& to);
    bool subtree_in_use(const LocalPath& folder, const std::string& real);
};

// The Win32 code of a lookup that found nothing (Success when it found the path).
Error lookup_error(const DirIndex::Lookup& found);

} // namespace tarvolo::platform::lab
