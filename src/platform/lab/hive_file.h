#pragma once
// One hive file of the lab kept in step with its parsed form: read on first use, read again when
// another process replaced the file, and written back atomically while the host's write lock is
// held. Changes made through registry keys are kept in memory and written in batches, as Windows
// flushes its registry lazily: when the last open key of the hive closes, or once the changes
// pile up (in proportion to the hive's size, so that a long run of changes through open keys —
// a whole registry imported — costs time linear in its size). Until then they are held as a list
// that is replayed on a fresh copy when another process changed the file meanwhile, so neither
// side's changes are lost. A file that does not parse is never written back.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/lab/hive.h"
#include "platform/lab/lab_cached_list.h"
#include "platform/lab/lab_config.h"

namespace tarvolo::platform::lab {

class LabHost;

class HiveFile final
{
public:
    enum class Missing
    {
        Empty,    // a missing file is an empty hive, created by the first change (HKLM, HKCU)
        Unloaded, // a missing file means the hive is not there (a user logged off)
    };

    // Pending changes beyond this many — or beyond one per kBytesPerChange of the hive's text,
    // when that is more — are written even while the keys that made them stay open.
    static constexpr std::size_t kFlushThreshold = 4096;
    static constexpr std::size_t kBytesPerChange = 16;

    // `host` serialises writers between threads and processes; nullptr for the console's own HKCU.
    HiveFile(std::filesystem::path file, std::string root_name, LabHost* host, Missing missing);
    HiveFile(const HiveFile&) = delete;
    HiveFile& operator=(const HiveFile&) = delete;

    const std::filesystem::path& file() const { return m_file; }

    // Reads the file when it was never read or changed on disk (replaying the pending changes on
    // the new copy). Success; RegistryIoFailed for a file that does not parse; FileNotFound for an
    // unloaded hive.
    Error refresh();

    // Readers hold this lock while they use hive(), state() and generation().
    std::shared_lock<std::shared_mutex> lock_shared() const { return std::shared_lock(m_mutex); }
    Hive* hive() const { return m_hive.get(); }
    Error state() const { return m_state; }
    // Changes each time the hive is read again from disk: every key object of the old one is gone.
    std::uint64_t generation() const { return m_generation; }

    // A change to the hive; it sets `changed` when it altered anything. A pending change may run
    // again on a copy read later, long after its caller returned: it owns everything it uses and
    // finds its keys by path. Failing there drops it, as if it had come after the other change.
    using Change = std::function<Error(Hive& hive, bool& changed)>;
    // Runs under the file's exclusive lock before a deferred change (a key's check that it lives).
    using Check = std::function<Error()>;

    // Runs `change` on the up-to-date hive, holding the host's write lock and this file's exclusive
    // lock, and saves the hive (with the pending changes) at once. When saving fails this change is
    // dropped and the pending ones stay. RegistryIoFailed for a file that does not parse, KeyDeleted
    // for an unloaded hive.
    Error modify(const Change& change);
    // Runs `check`, then `change`, on the up-to-date hive under this file's exclusive lock, and keeps
    // the change for the next flush instead of saving. Errors as modify.
    Error defer(Change change, const Check& check = {});
    // Saves the pending changes under the host's write lock; a file another process changed
    // meanwhile is read again first and the changes replayed on it. RegistryIoFailed when saving
    // fails: the changes stay pending.
    Error flush();
    // Flushes, then never writes again: the owner is going away while keys may still refer to it.
    Error close();

    // Forgets the parsed hive while no key is open and nothing waits to be written (skipped while
    // another thread is using it); the next refresh reads the file again.
    void drop_cache();

    bool dirty() const;
    // Open keys of this hive: when the last one closes, the pending changes are written.
    void key_opened() { m_open_keys.fetch_add(1); }
    void key_closed();
    // Whether the parsed hive is held in memory (for tests).
    bool in_memory() const;
    // How often this object wrote its file (for tests and benchmarks).
    std::uint64_t saves() const { return m_saves.load(); }
    std::vector<Diagnostic> diagnostics() const;

private:
    // These expect m_mutex held exclusively.
    void sync_locked();
    void reload_locked(const FileStamp& stamp);
    Error flush_locked();
    Error save_locked();

    const std::filesystem::path m_file;
    const std::string m_root_name;
    LabHost* const m_host;
    const Missing m_missing;
    std::atomic<bool> m_closed{false};
    std::atomic<std::uint64_t> m_saves{0};
    std::atomic<std::size_t> m_open_keys{0};

    mutable std::shared_mutex m_mutex; // guards everything below
    bool m_read = false;
    FileStamp m_stamp;           // of the file as last read or saved
    std::size_t m_text_size = 0; // of the hive as last read or saved
    std::unique_ptr<Hive> m_hive;
    Error m_state = err::Success;
    std::uint64_t m_generation = 0;
    std::vector<Diagnostic> m_diagnostics;
    std::vector<Change> m_pending; // applied to m_hive, not yet saved
};

} // namespace tarvolo::platform::lab
