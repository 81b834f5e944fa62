#pragma once
// One search (TPoolManager): the method threads (browse list, directory) hand each unit they
// find to a fixed pool of resolver threads of the configured size; each unit is looked up,
// pinged where asked, and reported once per (name, group) through the callback, one report at
// a time. Stopping (the callback answering false, or the caller's stop token) ends admissions at
// once; units in hand finish within one ping time-out.

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string_view>

#include "targets/enumeration.h"

namespace tarvolo::targets {

// How a unit is looked up and pinged; the port by default, tests may count calls.
struct NetworkCalls
{
    // Name -> address; false when the name does not resolve.
    std::function<bool(std::string_view name, platform::Ipv4& address)> resolve;
    // Up to `tries` echo requests without payload, each waiting `timeout_ms`; true on the first reply.
    std::function<bool(platform::Ipv4 address, std::uint32_t timeout_ms, int tries)> ping;
};
NetworkCalls port_network_calls();

class TPoolManager
{
public:
    TPoolManager(TEnumerationParams params, NewUnitCallback on_unit, NetworkCalls calls = port_network_calls());

    // Runs the search on the calling thread until every method and every unit in hand is done.
    // True when it ran to its end, false when it was stopped.
    bool run(std::stop_token stop = {});

    // Distinct units reported so far.
    int found_count() const { return m_found.load(); }

private:
    struct Search;
    TEnumerationParams m_params;
    NewUnitCallback m_on_unit;
    NetworkCalls m_calls;
    std::atomic<int> m_found{0};
};

// The location filter of a search: every location that names no directory container
// ("OU=" / "CN="), trimmed and upper-cased.
std::vector<std::string> location_filter(const std::vector<std::string>& locations);

} // namespace tarvolo::targets
