/*
 * Keeps a parsed list file in memory and decides by file metadata alone whether to read it again.
 * refresh compares a fresh stat stamp with the one stored at the last load or store and calls the
 * loader only when they differ. A failed load marks the list broken, which blocks store until a
 * later load succeeds. store writes through the saver, then adopts the new entries and stamps the
 * file, so the list's own write is not read back.
 */
#include "platform/lab/lab_cached_list.h"

#include <utility>

#include <sys/stat.h>

namespace tarvolo::platform::lab {

FileStamp file_stamp(const std::filesystem::path& file)
{
    FileStamp stamp;
    struct stat info
    {};
    // A missing file, or one stat cannot reach, gives a default stamp, so two such stamps compare
    // equal and no reload happens until the file appears.
    if (::stat(file.c_str(), &info) != 0) {
        return stamp;
    }
    constexpr std::int64_t ns_per_s = 1'000'000'000;
    stamp.exists = true;
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * ns_per_s + info.st_mtim.tv_nsec;
    stamp.ctime_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * ns_per_s + info.st_ctim.tv_nsec;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    return stamp;
}

template <typename Entry>
CachedList<Entry>::CachedList(std::filesystem::path file, Loader loader, Saver saver)
    : m_file(std::move(file)), m_loader(loader), m_saver(saver)
{}

template <typename Entry>
Error CachedList<Entry>::refresh()
{
    const FileStamp stamp = file_stamp(m_file);
    // A file that fails to load is not parsed again until it changes, and each call until then
    // returns InvalidData.
    if (m_loaded && stamp == m_stamp) {
        return m_broken ? err::InvalidData : err::Success;
    }
    std::vector<Entry> entries;
    std::vector<Diagnostic> diags;
    const bool ok = m_loader(m_file, entries, diags);
    m_loaded = true;
    m_stamp = stamp;
    m_broken = !ok;
    m_diagnostics = std::move(diags);
    if (!ok) {
        // Keep what was last good in memory, but refuse to act on it: the file is what counts.
        return err::InvalidData;
    }
    m_entries = std::move(entries);
    return err::Success;
}

template <typename Entry>
Error CachedList<Entry>::store(std::vector<Entry> next)
{
    if (m_broken) {
        return err::InvalidData;
    }
    if (const Error e = m_saver(m_file, next); e != err::Success) {
        return e;
    }
    m_entries = std::move(next);
    // Stamped after the write, so the next refresh sees the file as unchanged and keeps the
    // adopted entries.
    m_stamp = file_stamp(m_file);
    return err::Success;
}

template <typename Entry>
void CachedList<Entry>::drop_cache()
{
    // The broken flag is reset too, so the next refresh decides afresh from the file.
    m_loaded = false;
    m_broken = false;
    std::vector<Entry>().swap(m_entries);
}

// The member definitions live here, so these are the only entry types the header's extern
// declarations can link against.
template class CachedList<ServiceConfigEntry>;
template class CachedList<ProcessConfigEntry>;

} // namespace tarvolo::platform::lab
