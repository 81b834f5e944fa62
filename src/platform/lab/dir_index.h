#pragma once
// Names of one lab host's drives matched without case: a cached tree of directory listings
// (lower-case name -> stored name and kind) over hosts/<NAME>/drives, filled one folder at a
// time as paths reach it. The disk stays the truth: a hit is confirmed by the status of the
// real path, and a miss is trusted only while the folder's change time matches its listing,
// so changes made by other processes are seen without listing folders again on every call.
// A symbolic link that leads out of its drive is never listed: every path through it is absent.

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/lab/lab_file_paths.h"
#include "platform/lab/posix_files.h"

namespace tarvolo::platform::lab {

class DirIndex
{
public:
    // `root` is the folder that holds one sub-folder per drive letter.
    // At most `max_entries` names are kept; beyond that the index starts afresh.
    explicit DirIndex(std::string root, std::size_t max_entries = 100'000);
    ~DirIndex();
    DirIndex(const DirIndex&) = delete;
    DirIndex& operator=(const DirIndex&) = delete;

    enum class Presence
    {
        Exists,   // real, stored and st describe the path
        Missing,  // the folder holding it exists: real is that folder
        NoParent, // a folder on the way is missing (or is a file)
        NoDrive,  // the drive's folder is missing
        Failed,   // the disk refused: error holds the errno
    };
    struct Lookup
    {
        Presence presence = Presence::Failed;
        int error = 0;
        std::string real;
        std::string stored; // stored name of the last part (empty for a drive's root)
        RealStat st;
    };
    Lookup lookup(const LocalPath& path);

    struct Entry
    {
        std::string name;
        RealStat st;
    };
    // Lists a folder straight from the disk (the index takes the fresh listing along). The answer
    // describes the folder itself; a path that names a file answers NoParent.
    Lookup list(const LocalPath& path, std::vector<Entry>& entries);

    // Changes made through the lab, so the next lookups hit without listing again.
    void added(const LocalPath& path, const std::string& stored, bool is_dir);
    void removed(const LocalPath& path);
    void moved(const LocalPath& from, const LocalPath& to, const std::string& stored);
    // Forgets every listing (skipped while another thread is using the index).
    void drop_cache();

private:
    struct Stamp
    {
        std::uint64_t inode = 0;
        std::int64_t change_ns = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    struct Node
    {
        std::string name;
        bool is_dir = false;
        bool listed = false;
        bool racy = false; // listed so soon after a change that a later one could share its time
        Stamp stamp;
        std::unordered_map<std::string, std::unique_ptr<Node>, NameHash, std::equal_to<>> children;
    };
    enum class Step
    {
        Done,
        Retry,
    };

    static Stamp stamp_of(const RealStat& st) { return {st.inode, st.change_ns}; }
    static std::string_view key(const LocalPath& path, std::size_t i, const std::string& drive_key);

    Step fast_lookup(const LocalPath& path, Lookup& out);
    Step checked_lookup(const LocalPath& path, bool final, Lookup& out);
    int load(Node& node, const std::string& real);
    // The resolved folder of the drive that holds `real`; nullopt for the folder of drives.
    std::optional<std::string> drive_real_of(const std::string& real) const;
    void adopt(Node& node, std::vector<std::pair<std::string, bool>> names, const Stamp& stamp, std::int64_t listed_at);
    Node* find_node(const LocalPath& path, std::size_t depth);

    std::string m_root;
    std::size_t m_max_entries;
    mutable std::shared_mutex m_mutex;
    Node m_top;                // the folder of drives
    std::size_t m_entries = 0; // names held (an upper bound: removed sub-trees are not counted off)
};

} // namespace tarvolo::platform::lab
