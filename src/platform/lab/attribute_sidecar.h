#pragma once
// attributes.json of one lab host: the read-only, hidden and system bits Linux files cannot
// carry, keyed by lower-case local path ("c:\windows\win.ini"). Read again whenever another
// process replaced the file; changed only as a whole, atomically, under the host's write lock.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/lab/lab_config.h"
#include "platform/lab/lab_file_paths.h"

namespace tarvolo::platform::lab {

class AttributeSidecar
{
public:
    using Map = std::map<std::string, std::uint32_t, std::less<>>;

    // `recheck_ms`: how long the file is trusted unchanged before it is stat()ed again (0: always).
    explicit AttributeSidecar(std::filesystem::path file, std::uint32_t recheck_ms = 0);

    // The stored bits of a local path (or of its key); nullopt when it has none.
    std::optional<std::uint32_t> bits(const LocalPath& path);
    std::optional<std::uint32_t> bits(std::string_view key);
    // Whether any entry names this key or a path below it.
    bool any_within(std::string_view key);
    // Read-modify-write; the caller holds the host's write lock. The file is read afresh first;
    // `edit` says whether it changed anything. A file that cannot be read is never written over
    // (InvalidData).
    Error change(const std::function<bool(Map&)>& edit);
    // Why the file could not be read (empty while it reads well).
    std::vector<Diagnostic> diagnostics() const;
    // Forgets what was read (skipped while another thread is using it).
    void drop_cache();

private:
    struct Stamp
    {
        bool exists = false;
        std::uint64_t inode = 0;
        std::int64_t change_ns = 0;
        std::int64_t write_ns = 0;
        std::uint64_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp current_stamp() const;
    // Calls f(map) under a shared lock once the cache matches the file.
    template <typename F>
    auto with_fresh(F&& f);
    // With m_mutex held exclusively.
    void reload(const Stamp& stamp);

    std::filesystem::path m_file;
    std::string m_file_text;
    std::int64_t m_recheck_ns = 0;
    std::atomic<std::int64_t> m_checked_at_ns{std::numeric_limits<std::int64_t>::min() / 2};
    mutable std::shared_mutex m_mutex;
    bool m_loaded = false;
    bool m_broken = false;
    Stamp m_stamp;
    Map m_bits;
    std::vector<Diagnostic> m_diagnostics;
};

} // namespace tarvolo::platform::lab
