#pragma once
// A list file of one lab host (services.json, processes.json) kept in memory: read on first use,
// read again whenever the file on disk changed (another worker or process wrote it), and written
// back atomically. A file that cannot be read is never written over.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/lab/lab_config.h"

namespace tarvolo::platform::lab {

// What tells two versions of a file apart without reading it.
// Every write replaces the file by a rename, so the inode changes along with the times.
struct FileStamp
{
    bool exists = false;
    std::uint64_t inode = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    std::uint64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp file_stamp(const std::filesystem::path& file);

template <typename Entry>
class CachedList
{
public:
    using Loader = bool (*)(const std::filesystem::path&, std::vector<Entry>&, std::vector<Diagnostic>&);
    using Saver = Error (*)(const std::filesystem::path&, const std::vector<Entry>&);

    CachedList(std::filesystem::path file, Loader loader, Saver saver);

    // The caller serialises every call (the owner's mutex). InvalidData while the file is broken;
    // diagnostics() then says why.
    Error refresh();
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }
    // Writes `next` atomically and adopts it; the cache is left alone when the write fails.
    // The caller holds the host's write lock and has refreshed since taking it.
    Error store(std::vector<Entry> next);
    [[nodiscard]] const std::vector<Diagnostic>& diagnostics() const { return m_diagnostics; }
    // Forgets the entries; the next refresh reads the file again.
    void drop_cache();
    [[nodiscard]] const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    Loader m_loader;
    Saver m_saver;
    bool m_loaded = false;
    bool m_broken = false;
    FileStamp m_stamp;
    std::vector<Entry> m_entries;
    std::vector<Diagnostic> m_diagnostics;
};

extern template class CachedList<ServiceConfigEntry>;
extern template class CachedList<ProcessConfigEntry>;

} // namespace tarvolo::platform::lab
