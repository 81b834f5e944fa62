#pragma once
// Fetching the computers of chosen domains for the specific-domain scan wizard: the locations to
// choose from (the browse list's domains and workgroups, or directory containers) and the
// computers in them, each resolved and, when asked, kept only when it answers ping. Where the
// names come from is a DomainSource, so that the directory search can be plugged in beside the
// browse list of the port.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/machine_queue.h"
#include "platform/error.h"

namespace tarvolo::dispatch {

enum class SearchMethod
{
    WindowsNetworking, // the browse list
    ActiveDirectory,
};

struct FoundComputer
{
    std::string group; // the domain or workgroup it is taken to belong to
    std::string name;
};

class DomainSource
{
public:
    virtual ~DomainSource() = default;
    // Domains and workgroups (browse list) or directory containers (Active Directory).
    virtual platform::Error list_locations(SearchMethod method, std::vector<std::string>& out) = 0;
    // The computers of one location. `netbios_names` asks the directory for account names and
    // the domain's NetBIOS name instead of DNS names.
    virtual platform::Error list_computers(SearchMethod method, std::string_view location, bool netbios_names,
                                           std::vector<FoundComputer>& out) = 0;
};

// The port's browse list. The port has no directory search: Active Directory answers
// NotSupported.
std::unique_ptr<DomainSource> port_domain_source();

// Host -> answers one ping within the time-out. Called from several threads at once.
using Pinger = std::function<bool(std::string_view host, std::uint32_t timeout_ms)>;
// The in-house ping through the port.
Pinger port_pinger();

struct FetchOptions
{
    SearchMethod method = SearchMethod::WindowsNetworking;
    bool online_only = false;
    bool netbios_names = false;
    int threads = 1; // resolving and pinging run on this many threads (1 to 300)
    std::uint32_t ping_timeout_ms = 1000;
};

struct FetchOutcome
{
    // Queue entries in location order, each (name, group) once.
    std::vector<QueueEntry> entries;
    // Locations that could not be listed ("CORP: <system message>").
    std::vector<std::string> problems;
};

// Every address is looked up. With online_only a computer is kept only when its name resolves
// and it answers ping.
FetchOutcome fetch_domain_computers(DomainSource& source, std::span<const std::string> locations,
                                    const FetchOptions& options, const ForwardResolver& resolve, const Pinger& ping);

} // namespace tarvolo::dispatch
