#pragma once
// The two ways a window runs a search: TEnumComputers in the background (a work thread per
// search; every report goes to OnNewUnit, the end to OnComplete, both on the work thread: a
// window marshals them onto its own thread), and TSyncEnumComputers, which runs one search or
// one list of locations on the calling thread and can be stopped through a stop token.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "targets/enumeration.h"
#include "targets/pool_manager.h"

namespace tarvolo::targets {

class TEnumComputers
{
public:
    TEnumComputers() = default;
    ~TEnumComputers();
    TEnumComputers(const TEnumComputers&) = delete;
    TEnumComputers& operator=(const TEnumComputers&) = delete;

    TEnumerationMethod Method = WIN_INET_API;
    int ThreadCount = 50;
    std::uint32_t PingTimeout = 1000;
    int PingTries = 4;
    std::vector<std::string> Location;
    int SearchLimit = kNoSearchLimit;
    NetworkCalls Calls = port_network_calls();

    // Raised for every report; answer false to stop. A stop asked meanwhile answers false too.
    NewUnitCallback OnNewUnit;
    // Raised once when the search has ended; Active() is false by then.
    std::function<void(bool stopped)> OnComplete;

    // true starts a search with the current properties (ignored while one runs); false asks the
    // running search to stop.
    void SetActive(bool active);
    bool Active() const { return m_active.load(); }
    int FoundUnits() const { return m_found.load(); }
    // Waits for the running search (and its OnComplete) to end.
    void Wait();

private:
    std::mutex m_mutex;
    std::jthread m_thread;
    std::atomic<bool> m_active{false};
    std::atomic<int> m_found{0};
};

// Which list EnumerateGroups answers.
enum class GroupKind
{
    BrowseList = 0, // domains and workgroups
    Directory = 1,  // directory containers
};

class TSyncEnumComputers
{
public:
    static std::vector<std::string> EnumerateGroups(GroupKind kind);
    // Confirmed units in the order of their reports. Always resolves; stopping `stop` ends the
    // search early with what was confirmed so far.
    static std::vector<TSyncUnitInfo> EnumerateComputers(const std::vector<std::string>& locations,
                                                         bool active_directory, int thread_count,
                                                         std::uint32_t ping_timeout_ms, bool netbios_names,
                                                         bool online_only, std::stop_token stop = {},
                                                         const NetworkCalls& calls = port_network_calls());
};

} // namespace tarvolo::targets
