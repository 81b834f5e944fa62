/*
 * Carries out the lab tool's file commands on a host through the drive shares of its disks.
 * share_path turns a drive path such as C:\x into the UNC path \\HOST\C$\x. Each command first
 * looks the host up in the session, then maps the path and works through the session platform's
 * file system. ensure_folders walks a UNC path from below the share and makes each missing folder,
 * and put_one reads a local file whole before making its parent folders and writing it. Results go
 * to `out` as a summary line or a listing.
 */
#include "labtool/file_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "platform/text.h"

namespace tarvolo::labtool {

namespace {

std::string when(platform::FileTime time)
{
    // Seconds since 1970 are split into a day count and the seconds of that day, and a time before
    // 1970 prints as 1970-01-01 00:00; for example, 90061 seconds is day 1 plus 3661 seconds,
    // "1970-01-02 01:01".
    const std::int64_t seconds = platform::unix_ns_from_filetime(time) / 1000000000;
    const auto days = std::chrono::sys_days{} + std::chrono::days{seconds >= 0 ? seconds / 86400 : 0};
    const std::chrono::year_month_day date{days};
    const auto rest = seconds >= 0 ? seconds % 86400 : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60));
    return text;
}

std::string attribute_text(std::uint32_t a)
{
    // One letter per flag in the order R H S A, with "-" where the flag is clear: read-only plus
    // archive gives "R--A".
    std::string text;
    text += (a & platform::attr::ReadOnly) != 0 ? 'R' : '-';
    text += (a & platform::attr::Hidden) != 0 ? 'H' : '-';
    text += (a & platform::attr::System) != 0 ? 'S' : '-';
    text += (a & platform::attr::Archive) != 0 ? 'A' : '-';
    return text;
}

} // namespace

Status share_path(std::string_view host, std::string_view local_path, std::string& unc)
{
    const bool drive =
        local_path.size() >= 2 && local_path[1] == ':' &&
        ((local_path[0] >= 'A' && local_path[0] <= 'Z') || (local_path[0] >= 'a' && local_path[0] <= 'z'));
    // A bare "C:" passes, but anything longer must go on with a backslash, so "C:x" is refused.
    if (!drive || (local_path.size() > 2 && local_path[2] != '\\')) {
        return Status::failure("\"" + std::string(local_path) +
                               "\" is not a path on a drive of the host (like C:\\x\\y)");
    }
    if (local_path.find('/') != std::string_view::npos) {
        return Status::failure("\"" + std::string(local_path) + "\": Windows paths use \"\\\", not \"/\"");
    }
    std::string rest(local_path.substr(2));
    // Trailing backslashes are dropped, but a lone "\" stays so the drive root is recognised
    // below.
    while (rest.size() > 1 && rest.back() == '\\') {
        rest.pop_back();
    }
    // Only the host and the drive letter are upper-cased. Example: "lab1" with "c:\Temp\" gives
    // "\\LAB1\C$\Temp", and "C:\" or "C:" gives "\\LAB1\C$".
    unc = "\\\\" + platform::to_upper(host) + "\\" + platform::to_upper(local_path.substr(0, 1)) + "$" +
          (rest == "\\" ? "" : rest);
    return {};
}

Status connect_as(LabSession& session, std::string_view host, const std::string& credentials)
{
    // Without credentials no connection is added and the call succeeds.
    if (credentials.empty()) {
        return {};
    }
    // Split at the first colon, so the password may itself hold colons; an empty user is refused.
    const auto colon = credentials.find(':');
    if (colon == std::string::npos || colon == 0) {
        return Status::failure("--connect must be USER:PASSWORD");
    }
    const std::string remote = "\\\\" + std::string(host);
    const auto e = session.platform().network().add_connection(remote, credentials.substr(0, colon),
                                                               credentials.substr(colon + 1), 0);
    if (e != platform::err::Success) {
        return Status::failure(port_error("connecting to " + remote, e));
    }
    return {};
}

namespace {

// Creates `unc` and each missing folder above it, from the top of the share.
Status ensure_folders(platform::FileSystem& fs, const std::string& unc)
{
    // The second backslash search finds the end of the share name: in "\\H\C$\a\b" it is the
    // backslash after "C$". A path that ends at the share, like "\\H\C$", has nothing to make.
    const auto share_end = unc.find('\\', unc.find('\\', 2) + 1);
    if (share_end == std::string::npos) {
        return {};
    }
    // Each cut takes in one more level, "\\H\C$\a" and then "\\H\C$\a\b"; the last pass cuts at
    // npos, which takes the whole path, and then ends the loop.
    for (auto cut = unc.find('\\', share_end + 1);; cut = unc.find('\\', cut + 1)) {
        const std::string folder = unc.substr(0, cut);
        platform::FileInfo info;
        const auto e = fs.stat(folder, info);
        if (e == platform::err::FileNotFound || e == platform::err::PathNotFound) {
            if (const auto c = fs.create_directory(folder); c != platform::err::Success) {
                return Status::failure(port_error("creating " + folder, c));
            }
        } else if (e != platform::err::Success) {
            return Status::failure(port_error(folder, e));
        } else if ((info.attributes & platform::attr::Directory) == 0) {
            return Status::failure(folder + " is a file, not a folder");
        }
        if (cut == std::string::npos) {
            return {};
        }
    }
}

Status put_one(platform::FileSystem& fs, const std::filesystem::path& local_file, const std::string& unc,
               std::uint64_t& bytes)
{
    std::ifstream in(local_file, std::ios::binary);
    if (!in) {
        return Status::failure(local_file.string() + ": cannot be read");
    }
    // The whole file is read before anything is made on the host, so an unreadable file leaves no
    // folders behind.
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return Status::failure(local_file.string() + ": read error");
    }
    // The target's parent is made first; a target straight in the share root, like "\\H\C$\f.txt",
    // has no folder to make.
    if (auto s = ensure_folders(fs, unc.substr(0, unc.rfind('\\'))); !s) {
        return s;
    }
    if (const auto e = platform::write_whole_file(fs, unc, data); e != platform::err::Success) {
        return Status::failure(port_error("writing " + unc, e));
    }
    bytes += data.size();
    return {};
}

} // namespace

Status put_file(LabSession& session, std::string_view host, const std::string& local_file,
                const std::string& remote_path, std::ostream& out, bool recursive)
{
    namespace fsys = std::filesystem;
    Status status;
    if (session.host(host, status) == nullptr) {
        return status;
    }
    std::string unc;
    if (auto s = share_path(host, remote_path, unc); !s) {
        return s;
    }
    auto& fs = session.platform().files();
    std::error_code ec;
    if (!recursive) {
        // Without --recursive, the remote path names the file itself, not a folder to put it in.
        if (fsys::is_directory(local_file, ec)) {
            return Status::failure(local_file + " is a folder (copy a folder tree with --recursive)");
        }
        std::uint64_t bytes = 0;
        if (auto s = put_one(fs, local_file, unc, bytes); !s) {
            return s;
        }
        out << "Copied " << local_file << " to " << unc << " (" << bytes << " bytes)\n";
        return {};
    }
    if (!fsys::is_directory(local_file, ec)) {
        return Status::failure(local_file + ": not a folder");
    }
    if (auto s = ensure_folders(fs, unc); !s) {
        return s;
    }
    // Links are copied as nothing: the tree is the folder's own files, never what a link reaches.
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    std::vector<std::string> failures;
    // ec is shared by the walk and the entry queries, so an error from any of them ends the loop
    // and is reported below.
    for (fsys::recursive_directory_iterator it(local_file, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& entry = *it;
        if (entry.is_symlink(ec)) {
            // A link to a folder is not entered; a link to a file is simply skipped.
            it.disable_recursion_pending();
            continue;
        }
        std::string relative = fsys::relative(entry.path(), local_file, ec).string();
        // Any forward slash in the relative path becomes a backslash for the share path.
        std::replace(relative.begin(), relative.end(), '/', '\\');
        const std::string target = unc + "\\" + relative;
        if (entry.is_directory(ec)) {
            if (auto s = ensure_folders(fs, target); !s) {
                failures.push_back(s.message());
                // A folder that could not be made is not entered, so its files do not each fail
                // again.
                it.disable_recursion_pending();
            }
        } else if (entry.is_regular_file(ec)) {
            if (auto s = put_one(fs, entry.path(), target, bytes); !s) {
                // A failed file is recorded and the walk goes on with the next entry.
                failures.push_back(s.message());
            } else {
                ++files;
            }
        }
    }
    if (ec) {
        failures.push_back(local_file + ": " + ec.message());
    }
    // The summary is written even when items failed; the status then gives their number and the
    // first message.
    out << "Copied " << files << " files of " << local_file << " to " << unc << " (" << bytes << " bytes)\n";
    if (!failures.empty()) {
        return Status::failure(std::to_string(failures.size()) +
                               " items were not copied; the first: " + failures.front());
    }
    return {};
}

Status make_folder(LabSession& session, std::string_view host, const std::string& remote_path, std::ostream& out)
{
    Status status;
    if (session.host(host, status) == nullptr) {
        return status;
    }
    std::string unc;
    if (auto s = share_path(host, remote_path, unc); !s) {
        return s;
    }
    if (auto s = ensure_folders(session.platform().files(), unc); !s) {
        return s;
    }
    out << "Made folder " << unc << "\n";
    return {};
}

Status remove_file(LabSession& session, std::string_view host, const std::string& remote_path, std::ostream& out)
{
    Status status;
    if (session.host(host, status) == nullptr) {
        return status;
    }
    std::string unc;
    if (auto s = share_path(host, remote_path, unc); !s) {
        return s;
    }
    auto& fs = session.platform().files();
    platform::FileInfo info;
    if (const auto e = fs.stat(unc, info); e != platform::err::Success) {
        return Status::failure(port_error(unc, e));
    }
    const bool folder = (info.attributes & platform::attr::Directory) != 0;
    // The stat result decides whether the path is removed as a folder or deleted as a file.
    const auto e = folder ? fs.remove_directory(unc) : fs.delete_file(unc);
    if (e != platform::err::Success) {
        return Status::failure(port_error(std::string(folder ? "removing folder " : "deleting ") + unc, e));
    }
    out << (folder ? "Removed folder " : "Deleted ") << unc << "\n";
    return {};
}

Status list_files(LabSession& session, std::string_view host, const std::string& remote_path, std::ostream& out)
{
    Status status;
    if (session.host(host, status) == nullptr) {
        return status;
    }
    std::string unc;
    if (auto s = share_path(host, remote_path, unc); !s) {
        return s;
    }
    auto& fs = session.platform().files();
    std::string pattern = unc;
    // Only the last part of the path is checked for wildcards; when it has one, the pattern is
    // used as given.
    if (unc.find_first_of("*?", unc.rfind('\\')) == std::string::npos) {
        platform::FileInfo info;
        const auto e = fs.stat(unc, info);
        // A share root such as "\\H\C$" holds exactly three backslashes and is listed even when
        // stat fails on it.
        const bool share_root = std::count(unc.begin(), unc.end(), '\\') == 3;
        if (e != platform::err::Success && !share_root) {
            return Status::failure(port_error(unc, e));
        }
        // A folder gets "\*" appended so its contents are listed; a plain file is listed by its
        // own path.
        if (share_root || (info.attributes & platform::attr::Directory) != 0) {
            pattern = unc + "\\*";
        }
    }
    std::vector<platform::FileInfo> entries;
    if (const auto e = fs.find(pattern, entries); e != platform::err::Success) {
        return Status::failure(port_error(pattern, e));
    }
    out << " Listing of " << pattern << "\n\n";
    std::size_t files = 0, folders = 0;
    std::uint64_t bytes = 0;
    for (const auto& entry : entries) {
        if (entry.name == "." || entry.name == "..") {
            continue;
        }
        const bool folder = (entry.attributes & platform::attr::Directory) != 0;
        std::string size = folder ? "<DIR>" : std::to_string(entry.size);
        // Sizes and "<DIR>" are right-aligned in 14 columns; longer texts are left as they are.
        if (size.size() < 14) {
            size.insert(0, 14 - size.size(), ' ');
        }
        out << when(entry.last_write) << "  " << attribute_text(entry.attributes) << " " << size << "  " << entry.name
            << "\n";
        folder ? ++folders : ++files;
        // Folders count toward the folder total only, and bytes sums the sizes of files.
        bytes += folder ? 0 : entry.size;
    }
    out << "  " << files << " file(s), " << bytes << " bytes; " << folders << " folder(s)\n";
    return {};
}

} // namespace tarvolo::labtool
