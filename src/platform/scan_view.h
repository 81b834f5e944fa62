#pragma once
// A scan's view of the computers it reads: a Platform in front of another one that answers
// repeated questions from what it already read, so that a scan costs at most one round trip per
// place it looks at rather than one per question.
//   - one registry connection per computer and root;
//   - a key opened once (by its path from the root, however it was reached, and rights) answers
//     every later open, value query, enumeration and information query of the same things;
//   - a key not there, or a key listed whole (every sub-key enumerated, or none counted), answers
//     every open below it that it rules out;
//   - a remote folder listed once (one search of "folder\*") answers every existence test, stat
//     and search (plain or wildcard) in it, and every question below a name it does not hold;
//     a folder that cannot be listed answers the searches in it.
// Answers are exactly what the computer gave: errors that say what is there (not found, access
// denied with the key's rights, no more items) are kept; others (the network, a stop) are not and
// the question goes through again. Anything that changes a computer goes through: a registry
// change forgets what was read of the registry, a file change the listings that show it. Keys
// reached through the 32-bit view or by unusual spellings are remembered only per handle.
// Services, the network, security and WMI always go through; starting, stopping or deleting a
// service forgets what was read of the registry (its key changes with it).
// It belongs to one thread (a worker's, for one computer's scan); install it with ThreadPlatform.

#include <memory>

#include "platform/platform.h"

namespace tarvolo::platform {

namespace scan_view_detail {
struct State;
}

class ScanView final : public Platform
{
public:
    explicit ScanView(Platform& base);
    ~ScanView() override;
    ScanView(const ScanView&) = delete;
    ScanView& operator=(const ScanView&) = delete;

    Registry& registry() override;
    FileSystem& files() override;
    ServiceManager& services() override;
    Network& network() override { return m_base.network(); }
    Security& security() override { return m_base.security(); }
    Wmi& wmi() override { return m_base.wmi(); }
    LocalComputer& local() override { return m_base.local(); }

    // Forgets everything read so far (keys already handed out read afresh too).
    void forget();

private:
    Platform& m_base;
    std::shared_ptr<scan_view_detail::State> m_state;
    std::unique_ptr<Registry> m_registry;
    std::unique_ptr<FileSystem> m_files;
    std::unique_ptr<ServiceManager> m_services;
};

} // namespace tarvolo::platform
