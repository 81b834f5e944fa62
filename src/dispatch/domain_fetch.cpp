#include "dispatch/domain_fetch.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/remote_connection.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace tarvolo::dispatch {

namespace {

constexpr int kMaxThreads = 300;

class PortDomainSource final : public DomainSource
{
public:
    platform::Error list_locations(SearchMethod method, std::vector<std::string>& out) override
    {
        out.clear();
        if (method == SearchMethod::ActiveDirectory) {
            return platform::err::NotSupported;
        }
        if (!platform::has_current()) {
            return platform::err::NoNetOrBadPath;
        }
        std::vector<platform::BrowseDomain> domains;
        const platform::Error error = platform::current().network().browse_domains(domains);
        for (auto& domain : domains) {
            out.push_back(std::move(domain.name));
        }
        return error;
    }

    platform::Error list_computers(SearchMethod method, std::string_view location, bool,
                                   std::vector<FoundComputer>& out) override
    {
        out.clear();
        if (method == SearchMethod::ActiveDirectory) {
            return platform::err::NotSupported;
        }
        if (!platform::has_current()) {
            return platform::err::NoNetOrBadPath;
        }
        std::vector<std::string> names;
        const platform::Error error = platform::current().network().browse_computers(location, names);
        for (auto& name : names) {
            out.push_back({std::string(location), std::move(name)});
        }
        return error;
    }
};

bool already_found(const std::vector<FoundComputer>& found, const FoundComputer& computer)
{
    return std::any_of(found.begin(), found.end(), [&](const FoundComputer& other) {
        return platform::iequals(other.name, computer.name) && platform::iequals(other.group, computer.group);
    });
}

// Resolves (and pings) one computer; false when it is to be left out.
bool confirm(const FoundComputer& computer, const FetchOptions& options, const ForwardResolver& resolve,
             const Pinger& ping, QueueEntry& entry)
{
    entry = domain_entry(computer.group, computer.name, resolve);
    if (!options.online_only) {
        return true;
    }
    if (entry.ip.empty()) {
        return false;
    }
    return ping && ping(entry.ip, options.ping_timeout_ms);
}

} // namespace

std::unique_ptr<DomainSource> port_domain_source()
{
    return std::make_unique<PortDomainSource>();
}

Pinger port_pinger()
{
    return [](std::string_view host, std::uint32_t timeout_ms) { return engine::ping_machine(host, timeout_ms); };
}

FetchOutcome fetch_domain_computers(DomainSource& source, std::span<const std::string> locations,
                                    const FetchOptions& options, const ForwardResolver& resolve, const Pinger& ping)
{
    FetchOutcome outcome;
    std::vector<FoundComputer> found;
    for (const std::string& location : locations) {
        std::vector<FoundComputer> listed;
        const platform::Error error = source.list_computers(options.method, location, options.netbios_names, listed);
        if (error != platform::err::Success) {
            outcome.problems.push_back(location + ": " + platform::error_message(error));
        }
        for (auto& computer : listed) {
            if (!computer.name.empty() && !already_found(found, computer)) {
                found.push_back(std::move(computer));
            }
        }
    }

    std::vector<QueueEntry> entries(found.size());
    std::vector<char> kept(found.size(), 0);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < found.size(); i = next++) {
            kept[i] = confirm(found[i], options, resolve, ping, entries[i]) ? 1 : 0;
        }
    };
    const auto threads = static_cast<std::size_t>(std::clamp(options.threads, 1, kMaxThreads));
    {
        std::vector<std::jthread> pool;
        for (std::size_t t = 1; t < std::min(threads, found.size()); ++t) {
            pool.emplace_back(work);
        }
        work();
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (kept[i] != 0) {
            outcome.entries.push_back(std::move(entries[i]));
        }
    }
    return outcome;
}

} // namespace tarvolo::dispatch
