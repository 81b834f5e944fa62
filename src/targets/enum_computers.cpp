/*
 * Runs enumerations through TPoolManager, either on a background jthread owned by TEnumComputers
 * or inline on the caller's thread in TSyncEnumComputers. The background path copies the public
 * properties and callbacks into the thread's lambda, so changing them during a search affects only
 * the next one. m_mutex serialises SetActive and Wait over m_thread, while m_active and m_found
 * are atomics read from other threads. The synchronous path keeps only Confirmed units and
 * swallows exceptions, so a partial list is still returned.
 */
#include "targets/enum_computers.h"

#include "targets/methods.h"

namespace tarvolo::targets {

TEnumComputers::~TEnumComputers()
{
    // Stop is requested before Wait joins, so destruction does not sit through the rest of a
    // running search.
    SetActive(false);
    Wait();
}

void TEnumComputers::SetActive(bool active)
{
    const std::lock_guard lock(m_mutex);
    if (!active) {
        if (m_thread.joinable()) {
            m_thread.request_stop();
        }
        return;
    }
    // A second start while a search runs is ignored. A finished thread not yet joined is joined
    // here so that m_thread can be reassigned.
    if (m_active.load()) {
        return;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    TEnumerationParams params;
    params.method = Method;
    params.thread_count = ThreadCount;
    params.ping_timeout_ms = PingTimeout;
    params.ping_tries = PingTries;
    params.location = Location;
    params.search_limit = SearchLimit;
    // Both are reset before the thread starts, so Active() already reads true when SetActive(true)
    // returns.
    m_found = 0;
    m_active = true;
    m_thread = std::jthread(
        [this, params, calls = Calls, on_unit = OnNewUnit, on_complete = OnComplete](std::stop_token stop) {
            bool stopped = true;
            try {
                TPoolManager manager(
                    params,
                    [this, &on_unit, &stop](const TEnumerationResult& unit) {
                        m_found = unit.found_count;
                        const bool go_on = !on_unit || on_unit(unit);
                        return go_on && !stop.stop_requested();
                    },
                    calls);
                // run answers false for a stopped search; an exception leaves stopped at true.
                stopped = !manager.run(stop);
            } catch (...) {
                // A search that fails ends like a stopped one.
            }
            m_active = false;
            if (on_complete) {
                on_complete(stopped);
            }
        });
}

void TEnumComputers::Wait()
{
    std::jthread thread;
    {
        const std::lock_guard lock(m_mutex);
        // The thread is moved out under the lock and joined outside it, so an OnComplete handler
        // that calls SetActive does not block on m_mutex during the join.
        thread = std::move(m_thread);
    }
    if (thread.joinable()) {
        thread.join();
    }
}

std::vector<std::string> TSyncEnumComputers::EnumerateGroups(GroupKind kind)
{
    try {
        return kind == GroupKind::Directory ? directory_containers() : browse_groups();
    } catch (...) {
        return {};
    }
}

std::vector<TSyncUnitInfo> TSyncEnumComputers::EnumerateComputers(const std::vector<std::string>& locations,
                                                                  bool active_directory, int thread_count,
                                                                  std::uint32_t ping_timeout_ms, bool netbios_names,
                                                                  bool online_only, std::stop_token stop,
                                                                  const NetworkCalls& calls)
{
    TEnumerationParams params;
    // IP_RESOLVE is always set; for example active_directory with online_only gives AD |
    // IP_RESOLVE | ONLINE_ONLY.
    params.method = (active_directory ? AD : WIN_INET_API) | IP_RESOLVE;
    if (online_only) {
        params.method |= ONLINE_ONLY;
    }
    if (netbios_names) {
        params.method |= NETBIOS_NAMES;
    }
    params.thread_count = thread_count;
    params.ping_timeout_ms = ping_timeout_ms;
    params.location = locations;
    std::vector<TSyncUnitInfo> out;
    try {
        TPoolManager manager(
            params,
            [&out](const TEnumerationResult& unit) {
                if (unit.state == UnitState::Confirmed) {
                    out.push_back({unit.group, unit.name, unit.address_text});
                }
                return true;
            },
            calls);
        manager.run(stop);
    } catch (...) {
        // An answer cut short by a failure is still an answer.
    }
    return out;
}

} // namespace tarvolo::targets
