/*
 * Implements the lab's simulated drives on real directories. A DirIndex maps each local path to
 * its real path and presence, an attribute sidecar keeps the attribute bits that differ from a
 * file's default, and m_open tracks sharing between open handles. Most changing calls take the
 * host's write lock, look the path up, check read-only, in-use and sharing rules, make the POSIX
 * call, and then update the index and the sidecar so both match the disk. A file counts as in use
 * when the host's processes or services hold it, when the configuration lists it as locked, or
 * when it is a loaded profile's NTUSER.DAT.
 */
#include "platform/lab/host_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/lab/host_files_impl.h"
#include "platform/lab/host_processes.h"
#include "platform/lab/host_registry.h"
#include "platform/lab/host_services.h"
#include "platform/lab/lab_model.h"
#include "platform/text.h"

namespace tarvolo::platform::lab {

namespace {

using Presence = DirIndex::Presence;

std::uint32_t reported_attributes(std::optional<std::uint32_t> stored, bool is_dir)
{
    // Without an entry a file reports Archive and a folder reports Directory. An entry whose
    // stored bits come to 0 for a file reports Normal.
    std::uint32_t bits = stored ? (*stored & kStoredAttributes) : (is_dir ? 0u : attr::Archive);
    if (is_dir) {
        bits |= attr::Directory;
    }
    return bits == 0 ? attr::Normal : bits;
}

std::string parent_of(const std::string& real)
{
    // With no '/' in the string, rfind yields npos and the whole string is returned.
    return real.substr(0, real.rfind('/'));
}

struct TrustName
{
    std::string_view name;
    std::uint32_t result;
};
// Names are compared with iequals against a configured verdict. A verdict matching no name leaves
// the result at kNoSignature.
constexpr std::array<TrustName, 9> kTrustResults{{
    {"trusted", 0},
    {"unsigned", 0x800B0100u},
    {"bad_digest", 0x80096010u},
    {"expired", 0x800B0101u},
    {"untrusted_root", 0x800B0109u},
    {"chaining", 0x800B010Au},
    {"distrust", 0x800B0111u},
    {"not_trusted", 0x800B0004u},
    {"test_root", 0x800B010Du},
}};
// This is the same value as the "unsigned" entry. It is the result for files with no configured
// verdict or an unknown one.
constexpr std::uint32_t kNoSignature = 0x800B0100u;

} // namespace

Error lookup_error(const DirIndex::Lookup& found)
{
    switch (found.presence) {
    case Presence::Exists:
        return err::Success;
    case Presence::Missing:
        return err::FileNotFound;
    case Presence::NoParent:
        return err::PathNotFound;
    case Presence::NoDrive:
        return HostFiles::Impl::kNoDrive;
    // Only Failed carries an errno, which is mapped through error_from_errno.
    case Presence::Failed:
        break;
    }
    return error_from_errno(found.error);
}

HostFiles::HostFiles(LabHost& host) : m_impl(std::make_unique<Impl>(host)) {}

HostFiles::~HostFiles() = default;

void HostFiles::drop_cache()
{
    m_impl->m_index.drop_cache();
    m_impl->m_attributes.drop_cache();
}

// The index is rooted at the host's "drives" folder, and the sidecar lives next to it in
// attributes.json.
HostFiles::Impl::Impl(LabHost& host)
    : m_host(host), m_index((host.dir() / "drives").string()),
      m_attributes(host.dir() / "attributes.json", host.model().options().external_check_ms)
{}

Error HostFiles::Impl::connect_share(OpKind kind)
{
    // NetConnect is charged only once per session, on the first call or after a failure reset
    // m_session.
    if (!m_session.load(std::memory_order_acquire)) {
        if (const Error e = m_host.charge(OpKind::NetConnect); e != err::Success) {
            return e;
        }
        m_session.store(true, std::memory_order_release);
    }
    if (const Error e = m_host.charge_admin(kind); e != err::Success) {
        // A host that stopped answering needs a new session once it is back.
        if (e != err::AccessDenied && e != err::OperationAborted) {
            m_session.store(false, std::memory_order_release);
        }
        return e;
    }
    // A value outside the three enumerators falls through to BadNetName.
    switch (m_host.admin_share()) {
    case ShareState::Ok:
        return err::Success;
    case ShareState::Denied:
        return err::AccessDenied;
    case ShareState::Absent:
        return err::BadNetName;
    }
    return err::BadNetName;
}

bool HostFiles::Impl::in_use(const LocalPath& path)
{
    if (path.is_root()) {
        return false;
    }
    const std::string shown = path.display();
    if (m_host.process_state().holds_file(shown) || m_host.service_state().holds_file(shown)) {
        return true;
    }
    const HostConfig config = m_host.config();
    for (const auto& locked : config.locked_files) {
        LocalPath held;
        if (parse_local_path(locked, held) && same_local_path(held, path)) {
            return true;
        }
    }
    // The NTUSER.DAT rule is only tried when the last component, in lowercase, is ntuser.dat. This
    // avoids parsing every loaded profile path for other files.
    if (path.lower.back() == "ntuser.dat") {
        for (const auto& profile : m_host.registry_state().loaded_profile_paths()) {
            LocalPath folder;
            if (parse_local_path(profile, folder) && same_local_path(folder.child("NTUSER.DAT"), path)) {
                return true;
            }
        }
    }
    return false;
}

std::uint32_t HostFiles::Impl::attributes_of(const LocalPath& path, bool is_dir)
{
    return reported_attributes(m_attributes.bits(path), is_dir);
}

Error HostFiles::Impl::stat(const LocalPath& path, FileInfo& info)
{
    const auto found = m_index.lookup(path);
    if (found.presence != Presence::Exists) {
        return lookup_error(found);
    }
    info = make_file_info(found.stored, found.st, attributes_of(path, found.st.is_dir));
    return err::Success;
}

Error HostFiles::Impl::find(const LocalPath& folder, const FilePattern& pattern, std::vector<FileInfo>& out)
{
    out.clear();
    std::vector<DirIndex::Entry> entries;
    const auto found = m_index.list(folder, entries);
    // A folder that is missing is a missing path, not a missing file.
    if (found.presence == Presence::Missing) {
        return err::PathNotFound;
    }
    if (found.presence != Presence::Exists) {
        return lookup_error(found);
    }
    // Below a drive's root a search lists the folder itself and its parent first.
    if (!folder.is_root()) {
        if (pattern.matches(".")) {
            out.push_back(make_file_info(".", found.st, attributes_of(folder, true)));
        }
        RealStat up;
        // ".." is stat'ed on the real parent. If that fails, the entry is simply left out.
        if (pattern.matches("..") && real_stat((found.real + "/..").c_str(), up) == 0) {
            out.push_back(make_file_info("..", up, attributes_of(folder.parent(), true)));
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirIndex::Entry& a, const DirIndex::Entry& b) { return ILess{}(a.name, b.name); });
    // A single key buffer is reused for every entry: the folder key, a backslash, and the entry
    // name in lowercase, used for the sidecar lookup.
    std::string key = folder.key();
    if (!key.ends_with('\\')) {
        key += '\\';
    }
    const std::size_t base = key.size();
    for (const auto& entry : entries) {
        if (!pattern.matches(entry.name)) {
            continue;
        }
        key.resize(base);
        key += to_lower(entry.name);
        out.push_back(
            make_file_info(entry.name, entry.st, reported_attributes(m_attributes.bits(key), entry.st.is_dir)));
    }
    // An empty result is FileNotFound, also when entries exist but none matches the pattern.
    return out.empty() ? err::FileNotFound : err::Success;
}

Error HostFiles::Impl::set_attributes(const LocalPath& path, std::uint32_t attributes)
{
    if (attributes == attr::Invalid) {
        return err::InvalidParameter;
    }
    const LabHost::WriteLock lock(m_host);
    const auto found = m_index.lookup(path);
    if (found.presence != Presence::Exists) {
        return lookup_error(found);
    }
    // ReadOnly|Archive is stored as an entry, while Archive alone erases the entry. The lambda
    // returns false when the map would not change.
    const std::uint32_t keep = attributes & kStoredAttributes;
    // Archive alone is what every file has without an entry.
    const bool store = (keep & ~attr::Archive) != 0;
    const std::string key = path.key();
    return m_attributes.change([&](AttributeSidecar::Map& map) {
        const auto it = map.find(key);
        if (store) {
            if (it != map.end() && it->second == keep) {
                return false;
            }
            map.insert_or_assign(key, keep);
            return true;
        }
        if (it == map.end()) {
            return false;
        }
        map.erase(it);
        return true;
    });
}

Error HostFiles::Impl::open(const LocalPath& path, std::uint32_t desired_access, std::uint32_t share_mode,
                            Disposition disposition, LabHost* charged, std::unique_ptr<FileHandle>& out)
{
    out.reset();
    if (path.is_root()) {
        return err::AccessDenied;
    }
    const bool writes = access_writes(desired_access);
    const bool truncates = disposition == Disposition::CreateAlways || disposition == Disposition::TruncateExisting;
    const bool may_create = disposition == Disposition::CreateNew || disposition == Disposition::CreateAlways ||
                            disposition == Disposition::OpenAlways;
    std::optional<LabHost::WriteLock> lock;
    // Only calls that can write, truncate or create take the host's write lock; plain reads look
    // the path up without it.
    if (writes || truncates || may_create) {
        lock.emplace(m_host);
    }
    const auto found = m_index.lookup(path);
    std::string real;
    const bool exists = found.presence == Presence::Exists;
    if (exists) {
        if (found.st.is_dir) {
            return err::AccessDenied;
        }
        if (disposition == Disposition::CreateNew) {
            return err::FileExists;
        }
        const std::uint32_t attributes = attributes_of(path, false);
        // The checks run in order: read-only, in use, open handles, then hidden or system files on
        // CreateAlways. The first one that fails decides the error.
        if ((writes || truncates) && (attributes & attr::ReadOnly) != 0) {
            return err::AccessDenied;
        }
        // The system holds files in use with read sharing only.
        if ((writes || truncates || (share_mode & share::Read) == 0) && in_use(path)) {
            return err::SharingViolation;
        }
        // Truncating needs write access even when desired_access does not ask for it, so Write is
        // added for the sharing check.
        if (m_open->conflicts(found.real, desired_access | (truncates ? access::Write : 0), share_mode)) {
            return err::SharingViolation;
        }
        // Overwriting checks come after the sharing check, as on NTFS.
        if (disposition == Disposition::CreateAlways && (attributes & (attr::Hidden | attr::System)) != 0) {
            return err::AccessDenied;
        }
        real = found.real;
    } else if (found.presence == Presence::Missing) {
        if (!may_create) {
            return err::FileNotFound;
        }
        // For a missing file, found.real is the existing parent folder, and the new name is
        // appended to it.
        real = found.real + "/" + path.names.back();
    } else {
        return lookup_error(found);
    }
    UniqueFd fd;
    bool created = false;
    if (const Error e = open_real(real, exists, desired_access, disposition, fd, created, true); e != err::Success) {
        return e;
    }
    // A new file is added to the index, so no rescan is needed.
    if (created) {
        m_index.added(path, path.names.back(), false);
    } else if (disposition == Disposition::CreateAlways) {
        // A file created over an old one starts with fresh attributes.
        if (const Error e = forget_attributes(path); e != err::Success) {
            return e;
        }
    }
    // The handle keeps the entry returned by m_open->hold, which later opens check for conflicts.
    out = std::make_unique<FdFileHandle>(std::move(fd), access_reads(desired_access), writes, charged,
                                         m_open->hold(real, desired_access, share_mode));
    return err::Success;
}

Error HostFiles::Impl::delete_file(const LocalPath& path, bool moving)
{
    if (path.is_root()) {
        return err::AccessDenied;
    }
    const LabHost::WriteLock lock(m_host);
    const auto found = m_index.lookup(path);
    if (found.presence != Presence::Exists) {
        return lookup_error(found);
    }
    if (found.st.is_dir) {
        return err::AccessDenied;
    }
    // A move skips the read-only check, because only deleting is refused for read-only files.
    if (!moving && (attributes_of(path, false) & attr::ReadOnly) != 0) {
        return err::AccessDenied;
    }
    if (in_use(path) || m_open->conflicts(found.real, OpenFiles::kDeleteAccess, share::Read | share::Write)) {
        return err::SharingViolation;
    }
    // The file is unlinked first; the index and the sidecar change only when that succeeded.
    if (::unlink(found.real.c_str()) != 0) {
        return error_from_errno(errno);
    }
    m_index.removed(path);
    return forget_attributes(path);
}

Error HostFiles::Impl::create_directory(const LocalPath& path)
{
    // A drive root cannot be created; it answers AlreadyExists when present and the lookup error
    // otherwise.
    if (path.is_root()) {
        const auto found = m_index.lookup(path);
        return found.presence == Presence::Exists ? err::AlreadyExists : lookup_error(found);
    }
    const LabHost::WriteLock lock(m_host);
    const auto found = m_index.lookup(path);
    if (found.presence == Presence::Exists) {
        return err::AlreadyExists;
    }
    if (found.presence != Presence::Missing) {
        return lookup_error(found);
    }
    if (::mkdir((found.real + "/" + path.names.back()).c_str(), 0755) != 0) {
        // errno values without a specific mapping become PathNotFound.
        return error_from_errno(errno, err::PathNotFound);
    }
    m_index.added(path, path.names.back(), true);
    return err::Success;
}

Error HostFiles::Impl::remove_directory(const LocalPath& path)
{
    if (path.is_root()) {
        const auto found = m_index.lookup(path);
        return found.presence == Presence::Exists ? err::AccessDenied : lookup_error(found);
    }
    const LabHost::WriteLock lock(m_host);
    const auto found = m_index.lookup(path);
    if (found.presence != Presence::Exists) {
        return lookup_error(found);
    }
    if (!found.st.is_dir) {
        return err::Directory;
    }
    if ((attributes_of(path, true) & attr::ReadOnly) != 0) {
        return err::AccessDenied;
    }
    if (::rmdir(found.real.c_str()) != 0) {
        const int e = errno;
        // rmdir may report a non-empty folder as ENOTEMPTY or as EEXIST, and both mean
        // DirNotEmpty.
        return e == ENOTEMPTY || e == EEXIST ? err::DirNotEmpty : error_from_errno(e);
    }
    m_index.removed(path);
    return forget_attributes(path);
}

bool HostFiles::Impl::subtree_in_use(const LocalPath& folder, const std::string& real)
{
    std::error_code ec;
    const std::filesystem::path root(real);
    // A walk error ends the loop, and the subtree then counts as not in use.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) {
            continue;
        }
        LocalPath inside = folder;
        // Builds the file's LocalPath by adding each component of its path relative to the
        // folder's real root.
        for (const auto& part : std::filesystem::relative(it->path(), root, ec)) {
            inside = inside.child(part.string());
        }
        if (in_use(inside)) {
            return true;
        }
    }
    return false;
}

Error HostFiles::Impl::check_movable(const LocalPath& path, bool& is_dir)
{
    if (path.is_root()) {
        return err::AccessDenied;
    }
    const auto found = m_index.lookup(path);
    if (found.presence != Presence::Exists) {
        return lookup_error(found);
    }
    is_dir = found.st.is_dir;
    // A folder is movable when no file beneath it is in use. A file is also checked against open
    // handles, as if it were deleted.
    if (is_dir ? subtree_in_use(path, found.real)
               : in_use(path) || m_open->conflicts(found.real, OpenFiles::kDeleteAccess, share::Read | share::Write)) {
        return err::SharingViolation;
    }
    return err::Success;
}

Error HostFiles::Impl::move_within(const LocalPath& from, const LocalPath& to)
{
    if (from.is_root() || to.is_root()) {
        return err::AccessDenied;
    }
    const LabHost::WriteLock lock(m_host);
    bool is_dir = false;
    if (const Error e = check_movable(from, is_dir); e != err::Success) {
        return e;
    }
    const auto source = m_index.lookup(from);
    if (source.presence != Presence::Exists) {
        return lookup_error(source);
    }
    const auto target = m_index.lookup(to);
    std::string target_dir;
    // An existing target only passes when it is the same file, as in a rename that changes letter
    // case; the rename then goes into the target's own folder.
    if (target.presence == Presence::Exists) {
        // Only the same file may be "in the way": a change of letter case.
        if (!target.st.same_file(source.st)) {
            return err::AlreadyExists;
        }
        target_dir = parent_of(target.real);
    } else if (target.presence == Presence::Missing) {
        target_dir = target.real;
    } else {
        return lookup_error(target);
    }
    // to.names.back() gives the new spelling, so a case-only rename changes the stored name.
    if (::rename(source.real.c_str(), (target_dir + "/" + to.names.back()).c_str()) != 0) {
        return error_from_errno(errno, err::PathNotFound);
    }
    m_index.moved(from, to, to.names.back());
    // Sidecar entries for the source and for everything beneath it move to the new key.
    return move_attributes(from, to);
}

Error HostFiles::Impl::open_source(const LocalPath& path, CopySource& out)
{
    const auto found = m_index.lookup(path);
    if (found.presence != Presence::Exists) {
        return lookup_error(found);
    }
    if (found.st.is_dir || path.is_root()) {
        return err::AccessDenied;
    }
    // Files in use are shared for reading, so a copy of them succeeds; a handle of the program
    // that shares no reading stops it.
    if (m_open->conflicts(found.real, access::Read, share::Read)) {
        return err::SharingViolation;
    }
    // O_NOFOLLOW refuses symbolic links, and ELOOP is then reported as AccessDenied.
    out.fd = UniqueFd(::open(found.real.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!out.fd) {
        return errno == ELOOP ? err::AccessDenied : error_from_errno(errno);
    }
    if (const int e = real_stat_fd(out.fd.get(), out.st); e != 0) {
        return error_from_errno(e);
    }
    out.attributes = attributes_of(path, false);
    return err::Success;
}

Error HostFiles::Impl::copy_in(const LocalPath& path, CopySource& source, bool fail_if_exists)
{
    if (path.is_root()) {
        return err::AccessDenied;
    }
    const LabHost::WriteLock lock(m_host);
    const auto found = m_index.lookup(path);
    std::string dir;
    std::string name;
    if (found.presence == Presence::Exists) {
        if (fail_if_exists) {
            return err::FileExists;
        }
        if (found.st.is_dir) {
            return err::AccessDenied;
        }
        // Copying a file onto itself is refused before any other check.
        if (found.st.same_file(source.st)) {
            return err::SharingViolation;
        }
        // The checks run in order: read-only, in use, open handles, then hidden. A hidden target
        // is refused last.
        const std::uint32_t attributes = attributes_of(path, false);
        if ((attributes & attr::ReadOnly) != 0) {
            return err::AccessDenied;
        }
        if (in_use(path) || m_open->conflicts(found.real, access::Write, share::None)) {
            return err::SharingViolation;
        }
        if ((attributes & attr::Hidden) != 0) {
            return err::AccessDenied;
        }
        dir = parent_of(found.real);
        name = found.stored;
    } else if (found.presence == Presence::Missing) {
        dir = found.real;
        name = path.names.back();
    } else {
        return lookup_error(found);
    }
    if (const Error e = copy_into(source, dir, name); e != err::Success) {
        return e;
    }
    m_index.added(path, name, false);
    // CopyFile gives the copy the source's attributes.
    const std::uint32_t keep = source.attributes & kStoredAttributes & ~attr::Normal;
    const std::string key = path.key();
    if ((keep & ~attr::Archive) == 0) {
        return forget_attributes(path);
    }
    return m_attributes.change([&](AttributeSidecar::Map& map) {
        map.insert_or_assign(key, keep | attr::Archive);
        return true;
    });
}

Error HostFiles::Impl::read_all(const LocalPath& path, std::vector<std::uint8_t>& out)
{
    CopySource source;
    if (const Error e = open_source(path, source); e != err::Success) {
        return e;
    }
    return read_fd_whole(source.fd.get(), out);
}

Error HostFiles::Impl::verify_trust(const LocalPath& path, LabHost* charged, std::uint32_t& result)
{
    // The result is preset, so early errors and unlisted files leave kNoSignature.
    result = kNoSignature;
    const auto found = m_index.lookup(path);
    if (found.presence != Presence::Exists) {
        return lookup_error(found);
    }
    if (found.st.is_dir || path.is_root()) {
        return err::AccessDenied;
    }
    // The whole file is hashed, so all of it crosses the wire.
    if (const Error e = charge_times(charged, OpKind::FileRead, blocks_64k(found.st.size)); e != err::Success) {
        return e;
    }
    const HostConfig config = m_host.config();
    const std::string* verdict = nullptr;
    // An exact display-path match is tried first, and only then is each configured path parsed and
    // compared.
    if (const auto it = config.signed_files.find(path.display()); it != config.signed_files.end()) {
        verdict = &it->second;
    } else {
        for (const auto& [file, name] : config.signed_files) {
            LocalPath signed_path;
            if (parse_local_path(file, signed_path) && same_local_path(signed_path, path)) {
                verdict = &name;
                break;
            }
        }
    }
    if (verdict != nullptr) {
        for (const auto& known : kTrustResults) {
            if (iequals(known.name, *verdict)) {
                result = known.result;
                break;
            }
        }
    }
    return err::Success;
}

Error HostFiles::Impl::forget_attributes(const LocalPath& path)
{
    const std::string key = path.key();
    // any_within skips the sidecar change when nothing is stored at or beneath the key.
    if (!m_attributes.any_within(key)) {
        return err::Success;
    }
    const std::string below = key.ends_with('\\') ? key : key + '\\';
    return m_attributes.change([&](AttributeSidecar::Map& map) {
        bool changed = map.erase(key) > 0;
        // Keys beneath the path sort together from lower_bound(below). Removing "K" also removes
        // "K\x", but leaves "Kx" in place.
        for (auto it = map.lower_bound(below); it != map.end() && it->first.starts_with(below);) {
            it = map.erase(it);
            changed = true;
        }
        return changed;
    });
}

Error HostFiles::Impl::move_attributes(const LocalPath& from, const LocalPath& to)
{
    const std::string from_key = from.key();
    if (!m_attributes.any_within(from_key)) {
        return err::Success;
    }
    const std::string to_key = to.key();
    const std::string below = from_key + '\\';
    return m_attributes.change([&](AttributeSidecar::Map& map) {
        // Entries are collected and erased first, then reinserted. This way a destination inside
        // the source's range is never revisited while iterating; "K\x" moved to "L" becomes "L\x".
        std::vector<std::pair<std::string, std::uint32_t>> moved;
        if (const auto it = map.find(from_key); it != map.end()) {
            moved.emplace_back(to_key, it->second);
            map.erase(it);
        }
        for (auto it = map.lower_bound(below); it != map.end() && it->first.starts_with(below);) {
            moved.emplace_back(to_key + it->first.substr(from_key.size()), it->second);
            it = map.erase(it);
        }
        for (auto& [key, bits] : moved) {
            map.insert_or_assign(std::move(key), bits);
        }
        return !moved.empty();
    });
}

} // namespace tarvolo::platform::lab
