#pragma once
// CreateFile's sharing rules between the handles open on one host's files: a second open is
// refused when its access is not shared by a holder or a holder's access is not shared by it,
// and a file goes (delete, move) only when every holder shares deleting.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tarvolo::platform::lab {

class OpenFiles : public std::enable_shared_from_this<OpenFiles>
{
public:
    // Access of a delete or a rename, beside the port's read and write.
    static constexpr std::uint32_t kDeleteAccess = 0x00010000u;

    // Whether an open of `key` (the file's real path) with this access and sharing is refused.
    bool conflicts(const std::string& key, std::uint32_t access, std::uint32_t share_mode) const;
    // Registers an open handle; it counts until the returned object is destroyed.
    std::shared_ptr<void> hold(const std::string& key, std::uint32_t access, std::uint32_t share_mode);

private:
    struct Holder
    {
        std::uint32_t access;
        std::uint32_t share_mode;
    };
    mutable std::mutex m_mutex;
    std::multimap<std::string, Holder> m_holders;
};

} // namespace tarvolo::platform::lab
