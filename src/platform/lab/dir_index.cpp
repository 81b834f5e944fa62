#include "platform/lab/dir_index.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/text.h"

namespace tarvolo::platform::lab {

namespace {

// File systems stamp changes with a clock that advances in ticks of a few milliseconds: a
// listing read within this margin of the folder's last change may miss a change that follows
// in the same tick, so it is read again at the next miss.
constexpr std::int64_t kRacyMarginNs = 100'000'000;

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

std::string drive_key_of(const LocalPath& path)
{
    const char c = path.drive >= 'A' && path.drive <= 'Z' ? static_cast<char>(path.drive - 'A' + 'a') : path.drive;
    return std::string(1, c);
}

bool listable(std::string_view name)
{
    // A name holding a backslash cannot be reached by any Windows path.
    return name != "." && name != ".." && !is_work_file_name(name) && name.find('\\') == std::string_view::npos;
}

// A symbolic link whose target (links followed to the end) lies inside `drive_real`, the drive's
// own resolved folder. A Windows disk copied to Linux (a Wine drive) links folders to the user's
// home: the lab must never reach through such a link.
bool link_stays_inside(int dir_fd, const char* name, const std::string& drive_real)
{
    // The folder's own path through /proc: the target is resolved from where the link sits.
    const std::string at = "/proc/self/fd/" + std::to_string(dir_fd) + "/" + name;
    std::unique_ptr<char, decltype(&std::free)> target(::realpath(at.c_str(), nullptr), &std::free);
    if (!target) {
        return false;
    }
    const std::string_view resolved = target.get();
    return resolved == drive_real || (resolved.starts_with(drive_real) && resolved.size() > drive_real.size() &&
                                      resolved[drive_real.size()] == '/');
}

// Reads the names of an open folder; `with_status` also gives every entry's status.
// Entries that are neither files nor folders (or dangling links) are left out, and so are links
// that lead out of the drive (`drive_real`; nullptr for the folder of drives, whose entries may be
// links to wherever the drives are kept).
int read_folder(UniqueFd fd, std::vector<DirIndex::Entry>& out, bool with_status, const std::string* drive_real)
{
    DirPtr dir(::fdopendir(fd.get()));
    if (!dir) {
        return errno;
    }
    fd.release();
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            return errno;
        }
        const std::string_view name = entry->d_name;
        if (!listable(name)) {
            continue;
        }
        DirIndex::Entry item{std::string(name), {}};
        if (drive_real != nullptr && (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)) {
            struct stat own
            {};
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0 ||
                (S_ISLNK(own.st_mode) && !link_stays_inside(::dirfd(dir.get()), entry->d_name, *drive_real))) {
                continue;
            }
        }
        const bool known = entry->d_type == DT_DIR || entry->d_type == DT_REG;
        if (with_status || !known) {
            if (real_stat_at(::dirfd(dir.get()), entry->d_name, item.st) != 0) {
                continue;
            }
        } else {
            item.st.is_dir = entry->d_type == DT_DIR;
            item.st.is_regular = entry->d_type == DT_REG;
        }
        if (!item.st.is_dir && !item.st.is_regular) {
            continue;
        }
        out.push_back(std::move(item));
    }
}

} // namespace

DirIndex::DirIndex(std::string root, std::size_t max_entries) : m_root(std::move(root)), m_max_entries(max_entries)
{
    m_top.is_dir = true;
}

DirIndex::~DirIndex() = default;

void DirIndex::drop_cache()
{
    const std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    m_top.children.clear();
    m_top.listed = false;
    m_top.racy = false;
    m_top.stamp = {};
    m_entries = 0;
}

std::string_view DirIndex::key(const LocalPath& path, std::size_t i, const std::string& drive_key)
{
    return i == 0 ? std::string_view(drive_key) : std::string_view(path.lower[i - 1]);
}

DirIndex::Lookup DirIndex::lookup(const LocalPath& path)
{
    Lookup out;
    if (fast_lookup(path, out) == Step::Done) {
        return out;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        out = Lookup{};
        if (checked_lookup(path, attempt == 2, out) == Step::Done) {
            break;
        }
    }
    return out;
}

// The warm path: names from the cached listings, one status call to confirm the answer.
DirIndex::Step DirIndex::fast_lookup(const LocalPath& path, Lookup& out)
{
    const std::string drive_key = drive_key_of(path);
    const std::size_t depth = path.lower.size() + 1;
    std::string real;
    real.reserve(m_root.size() + 16 * depth);
    real = m_root;

    std::shared_lock lock(m_mutex);
    const Node* node = &m_top;
    for (std::size_t i = 0; i < depth; ++i) {
        if (!node->listed) {
            return Step::Retry;
        }
        const auto it = node->children.find(key(path, i, drive_key));
        if (it == node->children.end()) {
            const Stamp stamp = node->stamp;
            const bool racy = node->racy;
            lock.unlock();
            RealStat folder;
            if (racy || real_stat(real.c_str(), folder) != 0 || !folder.is_dir || stamp_of(folder) != stamp) {
                return Step::Retry;
            }
            out.presence = i == 0 ? Presence::NoDrive : (i + 1 == depth ? Presence::Missing : Presence::NoParent);
            out.real = std::move(real);
            return Step::Done;
        }
        const Node& child = *it->second;
        if (i + 1 < depth && !child.is_dir) {
            return Step::Retry;
        }
        real += '/';
        real += child.name;
        node = &child;
    }
    if (depth > 1) {
        out.stored = node->name;
    }
    lock.unlock();

    const int e = real_stat(real.c_str(), out.st);
    if (e == ENOENT || e == ENOTDIR) {
        return Step::Retry;
    }
    out.presence = e == 0 ? Presence::Exists : Presence::Failed;
    out.error = e;
    out.real = std::move(real);
    return Step::Done;
}

// The careful path: every folder on the way is checked against its listing and listed again
// when it changed. `final` turns an answer that still contradicts the disk into a plain miss.
DirIndex::Step DirIndex::checked_lookup(const LocalPath& path, bool final, Lookup& out)
{
    const std::string drive_key = drive_key_of(path);
    const std::size_t depth = path.lower.size() + 1;
    std::string real = m_root;

    std::unique_lock lock(m_mutex);
    if (m_entries > m_max_entries) {
        // A scan of a big disk would otherwise keep all of it in memory.
        m_top.children.clear();
        m_top.listed = false;
        m_entries = 0;
    }
    Node* node = &m_top;
    Node* parent = nullptr;
    auto gone = [&](std::size_t i) {
        // The folder at step i vanished (or is a file now): its parent's listing is stale.
        if (parent == nullptr) {
            out.presence = Presence::NoDrive;
            return Step::Done;
        }
        parent->listed = false;
        if (!final) {
            return Step::Retry;
        }
        out.presence = i == 1 ? Presence::NoDrive : Presence::NoParent;
        return Step::Done;
    };
    for (std::size_t i = 0; i < depth; ++i) {
        RealStat folder;
        int e = real_stat(real.c_str(), folder);
        if (e != 0 && e != ENOENT && e != ENOTDIR) {
            out.error = e;
            return Step::Done;
        }
        if (e != 0 || !folder.is_dir) {
            return gone(i);
        }
        if (!node->listed || node->racy || stamp_of(folder) != node->stamp) {
            e = load(*node, real);
            if (e == ENOENT || e == ENOTDIR) {
                return gone(i);
            }
            if (e != 0) {
                out.error = e;
                return Step::Done;
            }
        }
        const auto it = node->children.find(key(path, i, drive_key));
        if (it == node->children.end()) {
            out.presence = i == 0 ? Presence::NoDrive : (i + 1 == depth ? Presence::Missing : Presence::NoParent);
            out.real = std::move(real);
            return Step::Done;
        }
        Node* child = it->second.get();
        if (i + 1 < depth && !child->is_dir) {
            out.presence = i == 0 ? Presence::NoDrive : Presence::NoParent;
            return Step::Done;
        }
        real += '/';
        real += child->name;
        parent = node;
        node = child;
    }
    if (depth > 1) {
        out.stored = node->name;
    }
    const int e = real_stat(real.c_str(), out.st);
    if (e == 0) {
        out.presence = Presence::Exists;
        out.real = std::move(real);
        return Step::Done;
    }
    if (e != ENOENT && e != ENOTDIR) {
        out.error = e;
        return Step::Done;
    }
    // Listed but not there: a dangling link, or removed since the listing was read.
    parent->listed = false;
    if (!final) {
        return Step::Retry;
    }
    out.stored.clear();
    out.presence = depth == 1 ? Presence::NoDrive : Presence::Missing;
    out.real = real.substr(0, real.rfind('/'));
    return Step::Done;
}

std::optional<std::string> DirIndex::drive_real_of(const std::string& real) const
{
    if (real.size() <= m_root.size()) {
        return std::nullopt; // the folder of drives itself
    }
    const auto end = real.find('/', m_root.size() + 1);
    const std::string drive = real.substr(0, end);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(drive.c_str(), nullptr), &std::free);
    // A drive that cannot be resolved admits no link at all.
    return resolved ? std::string(resolved.get()) : std::string("/nonexistent-drive");
}

int DirIndex::load(Node& node, const std::string& real)
{
    const std::int64_t listed_at = realtime_ns();
    UniqueFd fd(::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return errno;
    }
    RealStat folder;
    if (const int e = real_stat_fd(fd.get(), folder); e != 0) {
        return e;
    }
    std::vector<Entry> entries;
    const std::optional<std::string> drive = drive_real_of(real);
    if (const int e = read_folder(std::move(fd), entries, false, drive ? &*drive : nullptr); e != 0) {
        return e;
    }
    std::vector<std::pair<std::string, bool>> names;
    names.reserve(entries.size());
    for (auto& entry : entries) {
        names.emplace_back(std::move(entry.name), entry.st.is_dir);
    }
    adopt(node, std::move(names), stamp_of(folder), listed_at);
    return 0;
}

void DirIndex::adopt(Node& node, std::vector<std::pair<std::string, bool>> names, const Stamp& stamp,
                     std::int64_t listed_at)
{
    auto old = std::move(node.children);
    m_entries -= std::min(m_entries, old.size());
    node.children.clear();
    node.children.reserve(names.size());
    for (auto& [name, is_dir] : names) {
        std::string lower = to_lower(name);
        const auto taken = node.children.find(lower);
        // Two names that differ only in case: the smaller one wins, the same on every listing.
        if (taken != node.children.end() && taken->second->name <= name) {
            continue;
        }
        std::unique_ptr<Node> child;
        if (const auto it = old.find(lower);
            it != old.end() && it->second && it->second->name == name && it->second->is_dir == is_dir) {
            child = std::move(it->second);
        } else {
            child = std::make_unique<Node>();
            child->name = std::move(name);
            child->is_dir = is_dir;
        }
        node.children.insert_or_assign(std::move(lower), std::move(child));
    }
    m_entries += node.children.size();
    node.stamp = stamp;
    node.racy = listed_at - stamp.change_ns < kRacyMarginNs;
    node.listed = true;
}

DirIndex::Node* DirIndex::find_node(const LocalPath& path, std::size_t depth)
{
    const std::string drive_key = drive_key_of(path);
    Node* node = &m_top;
    for (std::size_t i = 0; i < depth; ++i) {
        if (!node->listed) {
            return nullptr;
        }
        const auto it = node->children.find(key(path, i, drive_key));
        if (it == node->children.end()) {
            return nullptr;
        }
        node = it->second.get();
    }
    return node;
}

DirIndex::Lookup DirIndex::list(const LocalPath& path, std::vector<Entry>& entries)
{
    entries.clear();
    Lookup folder = lookup(path);
    if (folder.presence != Presence::Exists) {
        return folder;
    }
    if (!folder.st.is_dir) {
        folder.presence = Presence::NoParent;
        return folder;
    }
    const std::int64_t listed_at = realtime_ns();
    UniqueFd fd(::open(folder.real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int e = fd ? real_stat_fd(fd.get(), folder.st) : errno;
    if (e == 0) {
        const std::optional<std::string> drive = drive_real_of(folder.real);
        e = read_folder(std::move(fd), entries, true, drive ? &*drive : nullptr);
    }
    if (e != 0) {
        entries.clear();
        folder.presence = e == ENOENT || e == ENOTDIR ? Presence::NoParent : Presence::Failed;
        folder.error = e;
        return folder;
    }
    std::vector<std::pair<std::string, bool>> names;
    names.reserve(entries.size());
    for (const auto& entry : entries) {
        names.emplace_back(entry.name, entry.st.is_dir);
    }
    const std::unique_lock lock(m_mutex);
    if (Node* node = find_node(path, path.lower.size() + 1); node != nullptr && node->is_dir) {
        adopt(*node, std::move(names), stamp_of(folder.st), listed_at);
    }
    return folder;
}

void DirIndex::added(const LocalPath& path, const std::string& stored, bool is_dir)
{
    if (path.is_root()) {
        return;
    }
    const std::unique_lock lock(m_mutex);
    Node* parent = find_node(path, path.lower.size());
    if (parent == nullptr || !parent->listed) {
        return;
    }
    auto& slot = parent->children[to_lower(stored)];
    if (slot && slot->name == stored && slot->is_dir == is_dir) {
        return;
    }
    m_entries += slot ? 0 : 1;
    slot = std::make_unique<Node>();
    slot->name = stored;
    slot->is_dir = is_dir;
}

void DirIndex::removed(const LocalPath& path)
{
    if (path.is_root()) {
        return;
    }
    const std::unique_lock lock(m_mutex);
    if (Node* parent = find_node(path, path.lower.size()); parent != nullptr) {
        m_entries -= std::min(m_entries, parent->children.erase(path.lower.back()));
    }
}

void DirIndex::moved(const LocalPath& from, const LocalPath& to, const std::string& stored)
{
    if (from.is_root() || to.is_root()) {
        return;
    }
    const std::unique_lock lock(m_mutex);
    std::unique_ptr<Node> node;
    if (Node* parent = find_node(from, from.lower.size()); parent != nullptr) {
        if (const auto it = parent->children.find(from.lower.back()); it != parent->children.end()) {
            node = std::move(it->second);
            parent->children.erase(it);
        }
    }
    Node* target = find_node(to, to.lower.size());
    if (!node || target == nullptr || !target->listed) {
        return;
    }
    node->name = stored;
    target->children.insert_or_assign(to_lower(stored), std::move(node));
}

} // namespace tarvolo::platform::lab
