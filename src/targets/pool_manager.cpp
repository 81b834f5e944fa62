/*
 * Runs one computer search: method threads find units and push them through admit into a bounded
 * queue, and a fixed set of resolver threads pops them, resolves and pings them as the options
 * ask, and reports them. The shared Search lives on run's stack and holds references to the
 * manager's members, so every thread is joined before run returns: method threads first, then
 * methods_done is set so resolvers drain the queue and exit. report_mutex serialises
 * deduplication, the search limit and the callback; queue_mutex guards the queue, next_id and
 * methods_done. Stopping comes from the callback answering false or the caller's token, which is
 * forwarded into the search's own stop_source.
 */
#include "targets/pool_manager.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/text.h"
#include "targets/methods.h"

namespace tarvolo::targets {

namespace {

// Upper bound on the resolver thread count; the requested count is clamped into 1..300.
constexpr int kMaxThreads = 300;

} // namespace

// The AD bit wins over WinInet for the label; e.g. AD with IP_RESOLVE gives "AD/IpResolve".
std::string method_text(TEnumerationMethod method)
{
    std::string text = has(method, AD) ? "AD" : "WinInet";
    if (has(method, IP_RESOLVE)) {
        text += "/IpResolve";
    }
    return text;
}

// Locations naming a directory container are left out; the rest are compared upper-cased in
// report, so " corp " becomes "CORP".
std::vector<std::string> location_filter(const std::vector<std::string>& locations)
{
    std::vector<std::string> out;
    for (const std::string& location : locations) {
        if (!names_container(location)) {
            out.push_back(platform::to_upper(platform::trim(location)));
        }
    }
    return out;
}

NetworkCalls port_network_calls()
{
    NetworkCalls calls;
    // An address of 0 counts as not resolved even when the call succeeds.
    calls.resolve = [](std::string_view name, platform::Ipv4& address) {
        return platform::current().network().resolve(name, address) == platform::err::Success && address != 0;
    };
    calls.ping = [](platform::Ipv4 address, std::uint32_t timeout_ms, int tries) {
        platform::Network& network = platform::current().network();
        // A tries value below 1 still makes one attempt; the stop check between tries keeps a
        // stopped search from waiting out the remaining time-outs.
        for (int i = 0; i < std::max(1, tries); ++i) {
            if (platform::current_stop_token().stop_requested()) {
                return false;
            }
            platform::EchoReply reply;
            std::uint32_t replies = 0;
            const platform::Error e = network.icmp_echo(address, {}, timeout_ms, reply, replies);
            // Success needs exactly one reply whose own status is success; a time-out falls
            // through to the next try.
            if (e == platform::err::Success && replies == 1 && reply.status == platform::err::Success) {
                return true;
            }
            // Not permitted, cancelled or no route: another try answers the same.
            if (e != platform::err::IpReqTimedOut && e != platform::err::Success) {
                return false;
            }
        }
        return false;
    };
    return calls;
}

// Per-run state shared by all threads of one search; built and destroyed inside run.
struct TPoolManager::Search
{
    Search(const TEnumerationParams& p, const NewUnitCallback& u, const NetworkCalls& c, std::atomic<int>& f)
        : params(p), on_unit(u), calls(c), found(f), filter(location_filter(p.location))
    {}

    const TEnumerationParams& params;
    const NewUnitCallback& on_unit;
    const NetworkCalls& calls;
    std::atomic<int>& found;
    std::stop_source stop;
    std::vector<std::string> filter;
    // Only changed under queue_mutex in admit, so ids rise from 1 in admission order.
    int next_id = 1;

    std::mutex queue_mutex;
    std::condition_variable_any queue_changed;
    std::deque<TEnumerationResult> queue;
    bool methods_done = false;
    // Set to the thread count by run; admit blocks while the queue holds that many units, so
    // method threads cannot run far ahead of the resolvers.
    std::size_t queue_room = 1;

    std::mutex report_mutex;
    std::unordered_map<std::string, TEnumerationMethod> reported; // upper name + '\n' + upper group -> method

    // Caller holds report_mutex. kNoSearchLimit means no limit; a negative limit is taken as 0, so
    // the limit is reached at once.
    bool limit_reached_locked() const
    {
        return params.search_limit != kNoSearchLimit &&
               reported.size() >= static_cast<std::size_t>(std::max(0, params.search_limit));
    }

    bool limit_reached()
    {
        const std::lock_guard lock(report_mutex);
        return limit_reached_locked();
    }

    // Pool admission: waits for room in the pool; false once the search is stopping.
    bool admit(TEnumerationResult unit)
    {
        const std::stop_token token = stop.get_token();
        if (token.stop_requested() || limit_reached()) {
            return false;
        }
        std::unique_lock lock(queue_mutex);
        // The token-aware wait returns false if stop is requested before room appears; e.g. with
        // queue_room 4 and four queued units it blocks until a resolver pops one.
        if (!queue_changed.wait(lock, token, [&] { return queue.size() < queue_room; })) {
            return false;
        }
        unit.unit_id = next_id++;
        queue.push_back(std::move(unit));
        // Wakes resolvers waiting for a unit.
        queue_changed.notify_all();
        return true;
    }

    void report(TEnumerationResult unit)
    {
        const std::lock_guard lock(report_mutex);
        // Directory units are matched by their location_ou, browse-list units by their group.
        if (!filter.empty()) {
            const std::string key = platform::to_upper(has(unit.method, AD) ? unit.location_ou : unit.group);
            if (std::find(filter.begin(), filter.end(), key) == filter.end()) {
                return;
            }
        }
        // IP_RESOLVE is masked off so the Announced and Confirmed reports of one unit share the
        // same entry and kind.
        const TEnumerationMethod kind = unit.method & (WIN_INET_API | AD);
        const std::string key = platform::to_upper(unit.name) + '\n' + platform::to_upper(unit.group);
        const auto it = reported.find(key);
        // Once the limit is reached, only a known key of the same kind may still report, e.g. the
        // Confirmed report that follows an Announced one.
        if (limit_reached_locked() && (it == reported.end() || it->second != kind)) {
            return;
        }
        if (it != reported.end() && it->second != kind) {
            return; // a computer found by both methods stays with the first
        }
        if (it == reported.end()) {
            reported.emplace(key, kind);
        }
        // A repeated report of a known key carries the same count, since the map does not grow.
        unit.found_count = static_cast<int>(reported.size());
        found.store(unit.found_count);
        // The callback runs under report_mutex, so reports never overlap; answering false stops
        // the whole search.
        if (on_unit && !on_unit(unit)) {
            stop.request_stop();
        }
    }

    void resolve_unit(TEnumerationResult unit)
    {
        const TEnumerationMethod options = params.method;
        // Without IP_RESOLVE a unit is reported once as Confirmed, with no lookup or ping.
        if (!has(options, IP_RESOLVE)) {
            unit.state = UnitState::Confirmed;
            report(std::move(unit));
            return;
        }
        const bool online_only = has(options, ONLINE_ONLY);
        // Unless online-only, the unit is announced at once and confirmed later; the copy is
        // passed because the unit is still needed.
        if (!online_only) {
            unit.state = UnitState::Announced;
            report(unit);
        }
        platform::Ipv4 address = 0;
        // A failed lookup leaves the address 0; online-only then drops the unit, otherwise it is
        // confirmed without an address.
        if (calls.resolve && calls.resolve(unit.name, address)) {
            unit.address = address;
            unit.address_text = platform::ipv4_to_text(address);
        }
        unit.method |= IP_RESOLVE;
        bool confirmed = !online_only;
        // The forward-resolved address is pinged: a host without a reverse record still answers.
        if (online_only && unit.address != 0) {
            // A missing ping function counts as no answer.
            confirmed = calls.ping && calls.ping(unit.address, params.ping_timeout_ms, params.ping_tries);
        }
        if (confirmed) {
            unit.state = UnitState::Confirmed;
            report(std::move(unit));
        }
    }

    void resolver_loop()
    {
        // Binds this thread's work to the search's stop token for the loop's lifetime.
        const platform::CancelScope cancel(stop.get_token());
        for (;;) {
            TEnumerationResult unit;
            {
                std::unique_lock lock(queue_mutex);
                // Wakes for a new unit, the end of all methods, or a stop; the stop callback in
                // run notifies under this mutex so the wake cannot be missed.
                queue_changed.wait(lock, [&] { return !queue.empty() || methods_done || stop.stop_requested(); });
                // After methods_done with an empty queue the thread ends; on stop, queued units
                // are dropped.
                if (stop.stop_requested() || queue.empty()) {
                    return; // units not yet in hand are not admitted once stopping
                }
                unit = std::move(queue.front());
                queue.pop_front();
                // Frees a slot, so an admit blocked on a full queue is woken.
                queue_changed.notify_all();
            }
            // Exceptions are swallowed per unit so one bad unit cannot end a resolver thread.
            try {
                resolve_unit(std::move(unit));
            } catch (...) {
                // A unit that cannot be handled is left out; the search goes on.
            }
        }
    }
};

TPoolManager::TPoolManager(TEnumerationParams params, NewUnitCallback on_unit, NetworkCalls calls)
    : m_params(std::move(params)), m_on_unit(std::move(on_unit)), m_calls(std::move(calls))
{}

bool TPoolManager::run(std::stop_token stop)
{
    Search search(m_params, m_on_unit, m_calls, m_found);
    // E.g. 0 becomes 1 and 500 becomes 300; the queue size follows the same number.
    const int threads = std::clamp(m_params.thread_count, 1, kMaxThreads);
    search.queue_room = static_cast<std::size_t>(threads);
    // A stop_callback runs at once if the caller's token is already stopped, so a pre-stopped
    // search admits nothing.
    const std::stop_callback forward(stop, [&search] { search.stop.request_stop(); });
    // Wakes waiters on the queue when the search stops.
    const std::stop_callback wake(search.stop.get_token(), [&search] {
        const std::lock_guard lock(search.queue_mutex);
        search.queue_changed.notify_all();
    });
    {
        // Resolvers start first so units admitted by the methods are consumed at once.
        std::vector<std::jthread> resolvers;
        resolvers.reserve(static_cast<std::size_t>(threads));
        for (int i = 0; i < threads; ++i) {
            resolvers.emplace_back([&search] { search.resolver_loop(); });
        }
        {
            // Leaving this scope joins the method threads, which must happen before methods_done
            // is set.
            std::vector<std::jthread> methods;
            const Admit admit = [&search](TEnumerationResult unit) { return search.admit(std::move(unit)); };
            // Wraps a method body with the search's cancel scope and swallows its exceptions,
            // keeping whatever it already admitted.
            const auto guarded = [&search](auto&& body) {
                return [&search, body] {
                    const platform::CancelScope cancel(search.stop.get_token());
                    try {
                        body();
                    } catch (...) {
                        // A method that fails ends quietly with what it found.
                    }
                };
            };
            if (has(m_params.method, WIN_INET_API)) {
                // The browse walk receives the filter so it visits only the named groups.
                const std::vector<std::string> groups = search.filter;
                methods.emplace_back(
                    guarded([&search, admit, groups] { walk_browse_list(groups, admit, search.stop.get_token()); }));
            }
            if (has(m_params.method, AD)) {
                methods.emplace_back(
                    guarded([this, &search, admit] { search_directory(m_params, admit, search.stop.get_token()); }));
            }
        }
        {
            // Set under the mutex so no resolver misses the change; the outer scope's end then
            // joins the resolvers once the queue is drained.
            const std::lock_guard lock(search.queue_mutex);
            search.methods_done = true;
            search.queue_changed.notify_all();
        }
    }
    // Reaching the search limit does not request a stop, so such a run still returns true.
    return !search.stop.stop_requested();
}

} // namespace tarvolo::targets
