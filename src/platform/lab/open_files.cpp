#include "platform/lab/open_files.h"

#include "platform/files.h"

namespace tarvolo::platform::lab {

namespace {

bool refused(std::uint32_t access, std::uint32_t shared_by_other)
{
    return ((access & access::Read) != 0 && (shared_by_other & share::Read) == 0) ||
           ((access & access::Write) != 0 && (shared_by_other & share::Write) == 0) ||
           ((access & OpenFiles::kDeleteAccess) != 0 && (shared_by_other & share::Delete) == 0);
}

} // namespace

bool OpenFiles::conflicts(const std::string& key, std::uint32_t access, std::uint32_t share_mode) const
{
    const std::lock_guard lock(m_mutex);
    const auto [first, last] = m_holders.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (refused(access, it->second.share_mode) || refused(it->second.access, share_mode)) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<void> OpenFiles::hold(const std::string& key, std::uint32_t access, std::uint32_t share_mode)
{
    std::multimap<std::string, Holder>::iterator entry;
    {
        const std::lock_guard lock(m_mutex);
        entry = m_holders.emplace(key, Holder{access, share_mode});
    }
    // The handle may outlive the host's file table; then there is nothing left to release.
    std::weak_ptr<OpenFiles> table = weak_from_this();
    return std::shared_ptr<void>(nullptr, [table, entry](void*) {
        if (const auto self = table.lock()) {
            const std::lock_guard lock(self->m_mutex);
            self->m_holders.erase(entry);
        }
    });
}

} // namespace tarvolo::platform::lab
