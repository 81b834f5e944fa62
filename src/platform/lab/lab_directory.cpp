// The lab's directory: the domain of the console, answered from network.json as a domain
// controller would. Each domain has its own naming context (DC=corp,DC=example), a crossRef
// below CN=Partitions,CN=Configuration that names its NetBIOS name, its OUs and containers, and
// one computer object per listed computer. Filters are the equality and presence tests the
// program uses; anything else is refused as a server refuses a filter it cannot parse.

#include <algorithm>

#include "platform/lab/lab_ports.h"
#include "platform/text.h"

namespace tarvolo::platform::lab {

namespace {

struct Filter
{
    std::string attribute;
    std::string value; // "*": present
};

std::optional<Filter> parse_filter(std::string_view given)
{
    const std::string trimmed = trim(given);
    std::string_view text = trimmed;
    if (text.size() < 5 || text.front() != '(' || text.back() != ')') {
        return std::nullopt;
    }
    text = text.substr(1, text.size() - 2);
    const auto eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0 || text.find_first_of("()&|!<>~\\", 0) != std::string_view::npos) {
        return std::nullopt;
    }
    return Filter{std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))};
}

std::string domain_dn(std::string_view dns_name)
{
    return "DC=" + ireplace_all(dns_name, ".", ",DC=");
}

// Within the subtree of `base` (the base itself included), ignoring case.
bool in_subtree(std::string_view dn, std::string_view base)
{
    if (iequals(dn, base)) {
        return true;
    }
    return dn.size() > base.size() + 1 && dn[dn.size() - base.size() - 1] == ',' &&
           iequals(dn.substr(dn.size() - base.size()), base);
}

using Entry = std::vector<std::pair<std::string, std::string>>; // attribute, value (objectClass may repeat)

bool matches(const Entry& entry, const Filter& filter)
{
    return std::any_of(entry.begin(), entry.end(), [&](const auto& pair) {
        return iequals(pair.first, filter.attribute) && (filter.value == "*" || iequals(pair.second, filter.value));
    });
}

std::vector<Entry> domain_entries(const DomainConfig& domain)
{
    std::vector<Entry> entries;
    const std::string root = domain_dn(domain.dns_name);
    entries.push_back({{"distinguishedName", root}, {"objectClass", "top"}, {"objectClass", "domainDNS"}});
    const std::string computers = "CN=Computers," + root;
    entries.push_back({{"distinguishedName", computers}, {"objectClass", "container"}});
    entries.push_back({{"distinguishedName", "CN=Configuration," + root}, {"objectClass", "container"}});
    entries.push_back({{"distinguishedName", "CN=Partitions,CN=Configuration," + root}, {"objectClass", "container"}});
    entries.push_back({{"distinguishedName", "CN=" + domain.name + ",CN=Partitions,CN=Configuration," + root},
                       {"objectClass", "crossRef"},
                       {"nCName", root},
                       {"nETBIOSName", domain.name},
                       {"dnsRoot", domain.dns_name}});
    for (const DirectoryOu& ou : domain.directory) {
        if (!iequals(ou.dn, computers)) {
            entries.push_back(
                {{"distinguishedName", ou.dn},
                 {"objectClass",
                  iequals(std::string_view(ou.dn).substr(0, 3), "OU=") ? "organizationalUnit" : "container"}});
        }
        for (const std::string& computer : ou.computers) {
            entries.push_back({{"distinguishedName", "CN=" + computer + "," + ou.dn},
                               {"objectClass", "computer"},
                               {"sAMAccountName", computer + "$"},
                               {"dNSHostName", to_lower(computer) + "." + domain.dns_name}});
        }
    }
    return entries;
}

} // namespace

Error LabNetwork::local_dns_domain(std::string& out)
{
    out.clear();
    LabHost* console = m_model.console();
    if (console == nullptr) {
        return err::NoSuchDomain;
    }
    const std::string membership = console->config().domain;
    for (const DomainConfig& domain : m_model.network().domains) {
        if (domain.is_domain && !domain.dns_name.empty() && iequals(domain.name, membership)) {
            out = domain.dns_name;
            return err::Success;
        }
    }
    return err::NoSuchDomain;
}

Error LabNetwork::directory_search(const DirectoryQuery& query, const DirectoryRowSink& on_row)
{
    std::string dns;
    if (const Error e = local_dns_domain(dns); e != err::Success) {
        return e;
    }
    const auto filter = parse_filter(query.filter);
    if (!filter) {
        return err::InvalidParameter;
    }
    const auto& domains = m_model.network().domains;
    const auto domain =
        std::find_if(domains.begin(), domains.end(), [&](const DomainConfig& d) { return iequals(d.dns_name, dns); });
    const std::vector<Entry> entries = domain_entries(*domain);
    const std::string& base = query.base;
    const bool base_exists =
        std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return iequals(e.front().second, base); });
    if (!base_exists) {
        // LDAP_NO_SUCH_OBJECT as the directory provider reports it.
        return err::FileNotFound;
    }
    for (const Entry& entry : entries) {
        if (!in_subtree(entry.front().second, base) || !matches(entry, *filter)) {
            continue;
        }
        DirectoryRow row;
        row["distinguishedName"] = entry.front().second;
        for (const std::string& wanted : query.attributes) {
            for (const auto& [attribute, value] : entry) {
                if (iequals(attribute, wanted) && !row.contains(wanted)) {
                    row[wanted] = value;
                }
            }
        }
        if (!on_row(row)) {
            return err::Cancelled;
        }
    }
    return err::Success;
}

} // namespace tarvolo::platform::lab
