/*
 * Implements the enumeration methods against the current platform's network. walk_browse_list and
 * browse_groups read the browse list. search_directory and directory_containers query the
 * directory of the local DNS domain, whose distinguished name is built from that DNS name. Both
 * walkers hand each unit to the Admit callback and stop when it answers false or the stop token
 * fires. A failing network call ends its branch quietly instead of raising.
 */
#include "targets/methods.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/platform.h"
#include "platform/text.h"

namespace tarvolo::targets {

namespace {

// Rows per page of a directory search: large enough for few round trips, small enough that the
// server's own size limit never cuts an unpaged answer.
constexpr std::uint32_t kDirectoryPageSize = 500;

// Everything after the first comma: the container that holds the entry.
std::string parent_dn(std::string_view dn)
{
    const auto comma = dn.find(',');
    // For example, CN=PC1,OU=Sales,DC=a,DC=b gives OU=Sales,DC=a,DC=b, and a name without a comma
    // gives an empty string.
    return comma == std::string_view::npos ? std::string() : std::string(dn.substr(comma + 1));
}

// The group of the directory's units: the domain's NetBIOS name from its crossRef, else the DNS name.
std::string netbios_group(platform::Network& network, const std::string& domain_dn, const std::string& dns_name)
{
    // The DNS name stays when the search fails or finds no crossRef for this domain with a
    // non-empty NetBIOS name; the first match ends the search.
    std::string group = dns_name;
    platform::DirectoryQuery query;
    query.base = "CN=Partitions,CN=Configuration," + domain_dn;
    query.filter = "(objectClass=crossRef)";
    query.attributes = {"nCName", "nETBIOSName"};
    network.directory_search(query, [&](const platform::DirectoryRow& row) {
        const auto nc = row.find("nCName");
        const auto netbios = row.find("nETBIOSName");
        if (nc != row.end() && netbios != row.end() && platform::iequals(nc->second, domain_dn) &&
            !netbios->second.empty()) {
            group = netbios->second;
            return false;
        }
        return true;
    });
    return group;
}

} // namespace

bool names_container(std::string_view location)
{
    const std::string upper = platform::to_upper(location);
    // Any location containing OU= or CN=, in any case, counts as a directory container; other
    // locations are taken as group names.
    return upper.find("OU=") != std::string::npos || upper.find("CN=") != std::string::npos;
}

std::string domain_distinguished_name(std::string_view dns_name)
{
    // For example, a.b.c becomes DC=a,DC=b,DC=c.
    return "DC=" + platform::ireplace_all(dns_name, ".", ",DC=");
}

void walk_browse_list(const std::vector<std::string>& groups, const Admit& admit, std::stop_token stop)
{
    platform::Network& network = platform::current().network();
    std::vector<platform::BrowseDomain> domains;
    // If the domain list can't be read, nothing is reported.
    if (network.browse_domains(domains) != platform::err::Success) {
        return;
    }
    for (const auto& domain : domains) {
        if (stop.stop_requested()) {
            return;
        }
        // An empty groups list admits every domain; otherwise a domain must match one of them,
        // ignoring case.
        if (!groups.empty() && std::none_of(groups.begin(), groups.end(), [&](const std::string& wanted) {
                return platform::iequals(wanted, domain.name);
            })) {
            continue;
        }
        std::vector<std::string> servers;
        if (network.browse_computers(domain.name, servers) != platform::err::Success) {
            continue; // an unreachable container ends its branch quietly
        }
        for (const std::string& server : servers) {
            if (stop.stop_requested()) {
                return;
            }
            TEnumerationResult unit;
            unit.method = WIN_INET_API;
            unit.group = domain.name;
            unit.name = server;
            if (!admit(std::move(unit))) {
                return;
            }
        }
    }
}

void search_directory(const TEnumerationParams& params, const Admit& admit, std::stop_token stop)
{
    platform::Network& network = platform::current().network();
    std::string dns_name;
    if (network.local_dns_domain(dns_name) != platform::err::Success || dns_name.empty()) {
        return;
    }
    const std::string domain_dn = domain_distinguished_name(dns_name);
    std::vector<std::string> bases;
    for (const std::string& location : params.location) {
        // Only container locations become search bases; when there are none, the whole domain is
        // searched from its root.
        if (names_container(location)) {
            bases.push_back(location);
        }
    }
    if (bases.empty()) {
        bases.push_back(domain_dn);
    }
    const bool netbios = has(params.method, NETBIOS_NAMES);
    std::set<std::pair<std::string, std::string>> seen;
    for (const std::string& base : bases) {
        if (stop.stop_requested()) {
            return;
        }
        // The group is looked up again for each base, so with NETBIOS_NAMES every base costs one
        // extra crossRef search.
        const std::string group = netbios ? netbios_group(network, domain_dn, dns_name) : dns_name;
        platform::DirectoryQuery query;
        query.base = base;
        query.filter = "(objectClass=computer)";
        // With NETBIOS_NAMES the account name is read, and its $ characters are removed below;
        // otherwise the DNS host name is read.
        const std::string name_attribute = netbios ? "sAMAccountName" : "dNSHostName";
        query.attributes = {name_attribute, "distinguishedName"};
        query.page_size = kDirectoryPageSize;
        bool stopped = false;
        // A failing base ends quietly; the next one follows.
        network.directory_search(query, [&](const platform::DirectoryRow& row) {
            if (stop.stop_requested()) {
                stopped = true;
                return false;
            }
            const auto found = row.find(name_attribute);
            if (found == row.end()) {
                return true;
            }
            std::string name = found->second;
            std::erase(name, '$');
            name = platform::trim(name);
            if (name.empty()) {
                return true;
            }
            // seen spans all bases and ignores case, so a computer under two overlapping
            // containers is reported only once.
            if (!seen.emplace(platform::to_upper(name), platform::to_upper(group)).second) {
                return true;
            }
            TEnumerationResult unit;
            unit.method = AD;
            unit.group = group;
            unit.name = std::move(name);
            const auto dn = row.find("distinguishedName");
            unit.location_ou = dn != row.end() ? parent_dn(dn->second) : std::string();
            if (!admit(std::move(unit))) {
                stopped = true;
                return false;
            }
            return true;
        });
        // stopped covers both a stop request and a refusal from Admit, and it also skips the
        // remaining bases.
        if (stopped) {
            return;
        }
    }
}

std::vector<std::string> browse_groups()
{
    std::vector<std::string> out;
    std::vector<platform::BrowseDomain> domains;
    if (platform::current().network().browse_domains(domains) == platform::err::Success) {
        for (auto& domain : domains) {
            out.push_back(std::move(domain.name));
        }
    }
    return out;
}

std::vector<std::string> directory_containers()
{
    platform::Network& network = platform::current().network();
    std::string dns_name;
    if (network.local_dns_domain(dns_name) != platform::err::Success || dns_name.empty()) {
        // A single empty string signals an unknown local domain; EnumerationDomainSource tests for
        // exactly this.
        return {std::string()};
    }
    const std::string domain_dn = domain_distinguished_name(dns_name);
    // The default Computers container comes first, followed by every OU under the domain root in
    // the order the search returns them.
    std::vector<std::string> out{"CN=Computers," + domain_dn};
    platform::DirectoryQuery query;
    query.base = domain_dn;
    query.filter = "(objectClass=organizationalUnit)";
    query.attributes = {"distinguishedName"};
    network.directory_search(query, [&](const platform::DirectoryRow& row) {
        if (const auto dn = row.find("distinguishedName"); dn != row.end()) {
            out.push_back(dn->second);
        }
        return true;
    });
    return out;
}

} // namespace tarvolo::targets
