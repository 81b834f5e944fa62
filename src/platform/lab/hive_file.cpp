// A hive file and its parsed form, kept in step; changes batched until a flush.

#include "platform/lab/hive_file.h"

#include <algorithm>
#include <optional>

#include "platform/lab/lab_host.h"

namespace tarvolo::platform::lab {

namespace {

// What a caller about to change a hive is told when the hive cannot be used.
Error change_state(Error file_state)
{
    return file_state == err::FileNotFound ? err::KeyDeleted : file_state;
}

} // namespace

HiveFile::HiveFile(std::filesystem::path file, std::string root_name, LabHost* host, Missing missing)
    : m_file(std::move(file)), m_root_name(std::move(root_name)), m_host(host), m_missing(missing)
{}

Error HiveFile::refresh()
{
    {
        const FileStamp now = file_stamp(m_file);
        std::shared_lock lock(m_mutex);
        if (m_read && now == m_stamp) {
            return m_state;
        }
    }
    std::unique_lock lock(m_mutex);
    sync_locked();
    return m_state;
}

void HiveFile::sync_locked()
{
    // Stamped before reading: a replace that races with the read is seen on the next check.
    const FileStamp now = file_stamp(m_file);
    if (!m_read || now != m_stamp) {
        reload_locked(now);
    }
}

void HiveFile::reload_locked(const FileStamp& stamp)
{
    ++m_generation;
    m_read = true;
    m_stamp = stamp;
    m_diagnostics.clear();
    m_hive.reset();
    if (!stamp.exists) {
        if (m_missing == Missing::Empty) {
            m_hive = std::make_unique<Hive>(m_root_name);
            m_state = err::Success;
        } else {
            m_state = err::FileNotFound;
        }
    } else {
        auto hive = std::make_unique<Hive>(m_root_name);
        m_text_size = static_cast<std::size_t>(stamp.size);
        if (Hive::load(m_file, *hive, m_diagnostics)) {
            m_hive = std::move(hive);
            m_state = err::Success;
        } else {
            m_state = err::RegistryIoFailed;
        }
    }

    if (m_pending.empty()) {
        return;
    }
    if (!m_hive) {
        // An unloaded hive takes its unsaved changes with it; a damaged file keeps them waiting
        // until it is repaired.
        if (m_state == err::FileNotFound) {
            m_pending.clear();
        }
        return;
    }
    std::vector<Change> kept;
    kept.reserve(m_pending.size());
    for (auto& change : m_pending) {
        bool changed = false;
        (void)change(*m_hive, changed);
        if (changed) {
            kept.push_back(std::move(change));
        }
    }
    m_pending = std::move(kept);
}

Error HiveFile::modify(const Change& change)
{
    std::optional<LabHost::WriteLock> host_lock;
    if (m_host != nullptr) {
        host_lock.emplace(*m_host);
    }
    std::unique_lock lock(m_mutex);
    sync_locked();
    if (m_state != err::Success) {
        return change_state(m_state);
    }
    bool changed = false;
    const Error result = change(*m_hive, changed);
    if (!changed && m_pending.empty()) {
        return result;
    }
    if (save_locked() != err::Success) {
        // Memory must not claim more than the disk holds and the pending list replays.
        reload_locked(file_stamp(m_file));
        return err::RegistryIoFailed;
    }
    m_pending.clear();
    return result;
}

Error HiveFile::defer(Change change, const Check& check)
{
    Error result = err::Success;
    bool over_threshold = false;
    {
        std::unique_lock lock(m_mutex);
        sync_locked();
        if (m_state != err::Success) {
            return change_state(m_state);
        }
        if (check) {
            if (const Error e = check()) {
                return e;
            }
        }
        bool changed = false;
        result = change(*m_hive, changed);
        if (changed) {
            m_pending.push_back(std::move(change));
            over_threshold = m_pending.size() > std::max(kFlushThreshold, m_text_size / kBytesPerChange);
        }
    }
    if (over_threshold) {
        // The change is made either way; a failed save leaves it pending for the next flush.
        (void)flush();
    }
    return result;
}

Error HiveFile::flush()
{
    if (m_closed.load() || !dirty()) {
        return err::Success;
    }
    // The host's lock first, as every writer takes them.
    std::optional<LabHost::WriteLock> host_lock;
    if (m_host != nullptr) {
        host_lock.emplace(*m_host);
    }
    std::unique_lock lock(m_mutex);
    return flush_locked();
}

Error HiveFile::flush_locked()
{
    if (m_pending.empty()) {
        return err::Success;
    }
    sync_locked();
    if (m_state != err::Success) {
        return change_state(m_state);
    }
    if (m_pending.empty()) {
        return err::Success; // every change was undone by what the other process wrote
    }
    if (save_locked() != err::Success) {
        return err::RegistryIoFailed;
    }
    m_pending.clear();
    return err::Success;
}

Error HiveFile::save_locked()
{
    const std::string text = m_hive->to_text();
    if (const Error e = Hive::write_text(m_file, text)) {
        return e;
    }
    ++m_saves;
    m_stamp = file_stamp(m_file);
    m_text_size = text.size();
    return err::Success;
}

void HiveFile::key_closed()
{
    if (m_open_keys.fetch_sub(1) == 1 && dirty()) {
        // A failed save stays pending: the next flush of the file tries again.
        (void)flush();
    }
}

Error HiveFile::close()
{
    const Error result = flush();
    m_closed.store(true);
    return result;
}

void HiveFile::drop_cache()
{
    const std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || !m_read || !m_pending.empty() || m_open_keys.load() != 0) {
        return;
    }
    m_hive.reset();
    m_read = false;
}

bool HiveFile::in_memory() const
{
    std::shared_lock lock(m_mutex);
    return m_hive != nullptr;
}

bool HiveFile::dirty() const
{
    std::shared_lock lock(m_mutex);
    return !m_pending.empty();
}

std::vector<Diagnostic> HiveFile::diagnostics() const
{
    std::shared_lock lock(m_mutex);
    return m_diagnostics;
}

} // namespace tarvolo::platform::lab
