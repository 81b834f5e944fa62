#include "platform/lab/attribute_sidecar.h"

#include <chrono>
#include <mutex>
#include <utility>

#include "platform/lab/posix_files.h"

namespace tarvolo::platform::lab {

AttributeSidecar::AttributeSidecar(std::filesystem::path file, std::uint32_t recheck_ms)
    : m_file(std::move(file)), m_file_text(m_file.string()), m_recheck_ns(std::int64_t{recheck_ms} * 1000000)
{}

namespace {

std::int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

AttributeSidecar::Stamp AttributeSidecar::current_stamp() const
{
    RealStat st;
    if (real_stat(m_file_text.c_str(), st) != 0) {
        return {};
    }
    // Every writer replaces the file by a rename, so the inode alone tells versions apart;
    // the times and size catch a file edited in place.
    return {true, st.inode, st.change_ns, st.write_ns, st.size};
}

template <typename F>
auto AttributeSidecar::with_fresh(F&& f)
{
    // The sidecar changes rarely; within the re-check window a hit costs no system call.
    const std::int64_t t = m_recheck_ns > 0 ? steady_ns() : 0;
    if (m_recheck_ns > 0 && t - m_checked_at_ns.load(std::memory_order_relaxed) < m_recheck_ns) {
        const std::shared_lock lock(m_mutex);
        if (m_loaded) {
            return f(std::as_const(m_bits));
        }
    }
    const Stamp now = current_stamp();
    if (m_recheck_ns > 0) {
        m_checked_at_ns.store(t, std::memory_order_relaxed);
    }
    {
        const std::shared_lock lock(m_mutex);
        if (m_loaded && now == m_stamp) {
            return f(std::as_const(m_bits));
        }
    }
    for (;;) {
        {
            const std::unique_lock lock(m_mutex);
            if (!m_loaded || now != m_stamp) {
                reload(now);
            }
        }
        // The cache may have been dropped in between: read it again.
        const std::shared_lock lock(m_mutex);
        if (m_loaded) {
            return f(std::as_const(m_bits));
        }
    }
}

void AttributeSidecar::drop_cache()
{
    const std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return;
    }
    m_loaded = false;
    m_broken = false;
    Map().swap(m_bits);
}

std::optional<std::uint32_t> AttributeSidecar::bits(std::string_view key)
{
    return with_fresh([&](const Map& map) -> std::optional<std::uint32_t> {
        if (const auto it = map.find(key); it != map.end()) {
            return it->second;
        }
        return std::nullopt;
    });
}

std::optional<std::uint32_t> AttributeSidecar::bits(const LocalPath& path)
{
    return with_fresh([&](const Map& map) -> std::optional<std::uint32_t> {
        if (map.empty()) {
            return std::nullopt;
        }
        if (const auto it = map.find(path.key()); it != map.end()) {
            return it->second;
        }
        return std::nullopt;
    });
}

bool AttributeSidecar::any_within(std::string_view key)
{
    return with_fresh([&](const Map& map) {
        const std::string below = key.ends_with('\\') ? std::string(key) : std::string(key) + '\\';
        if (map.contains(key)) {
            return true;
        }
        const auto it = map.lower_bound(below);
        return it != map.end() && it->first.starts_with(below);
    });
}

void AttributeSidecar::reload(const Stamp& stamp)
{
    m_bits.clear();
    m_diagnostics.clear();
    m_broken = false;
    if (stamp.exists) {
        std::map<std::string, std::uint32_t> raw;
        if (!load_attributes(m_file, raw, m_diagnostics)) {
            m_broken = true;
        }
        // Keys as any writer spelled them ("C:/Windows/x") name the same path as ours.
        for (const auto& [path, bits] : raw) {
            LocalPath local;
            m_bits[parse_local_path(path, local) ? local.key() : path] = bits;
        }
    }
    m_stamp = stamp;
    m_loaded = true;
}

Error AttributeSidecar::change(const std::function<bool(Map&)>& edit)
{
    const std::unique_lock lock(m_mutex);
    reload(current_stamp());
    if (m_broken) {
        return err::InvalidData;
    }
    Map next = m_bits;
    if (!edit(next)) {
        return err::Success;
    }
    if (!m_stamp.exists && next.empty()) {
        return err::Success;
    }
    const std::map<std::string, std::uint32_t> plain(next.begin(), next.end());
    if (const Error e = save_attributes(m_file, plain); e != err::Success) {
        return e;
    }
    m_bits = std::move(next);
    m_stamp = current_stamp();
    return err::Success;
}

std::vector<Diagnostic> AttributeSidecar::diagnostics() const
{
    const std::shared_lock lock(m_mutex);
    return m_diagnostics;
}

} // namespace tarvolo::platform::lab
