/*
 * Wraps the port's domain source so that every search method except ActiveDirectory passes
 * straight through to it, while the directory method is answered by the enumeration engine:
 * locations come from directory_containers and computers from search_directory. Both directory
 * paths empty the output first and fail with NoNetOrBadPath when there is no current platform.
 */
#include "targets/domain_source.h"

#include "platform/platform.h"
#include "targets/methods.h"

namespace tarvolo::targets {

namespace {

class EnumerationDomainSource final : public dispatch::DomainSource
{
public:
    EnumerationDomainSource() : m_browse(dispatch::port_domain_source()) {}

    platform::Error list_locations(dispatch::SearchMethod method, std::vector<std::string>& out) override
    {
        if (method != dispatch::SearchMethod::ActiveDirectory) {
            return m_browse->list_locations(method, out);
        }
        out.clear();
        if (!platform::has_current()) {
            return platform::err::NoNetOrBadPath;
        }
        out = directory_containers();
        // directory_containers answers a single empty string when the local DNS domain can't be
        // read, so that one-element list becomes NoSuchDomain with an empty output.
        if (out.size() == 1 && out.front().empty()) {
            out.clear();
            return platform::err::NoSuchDomain;
        }
        return platform::err::Success;
    }

    platform::Error list_computers(dispatch::SearchMethod method, std::string_view location, bool netbios_names,
                                   std::vector<dispatch::FoundComputer>& out) override
    {
        if (method != dispatch::SearchMethod::ActiveDirectory) {
            return m_browse->list_computers(method, location, netbios_names, out);
        }
        out.clear();
        if (!platform::has_current()) {
            return platform::err::NoNetOrBadPath;
        }
        TEnumerationParams params;
        params.method = AD | (netbios_names ? NETBIOS_NAMES : 0u);
        params.location = {std::string(location)};
        // The callback never refuses a unit, so the search runs to its end. search_directory
        // reports no failure, so the result is Success even when nothing was found.
        search_directory(params,
                         [&out](TEnumerationResult unit) {
                             out.push_back({std::move(unit.group), std::move(unit.name)});
                             return true;
                         },
                         {});
        return platform::err::Success;
    }

private:
    std::unique_ptr<dispatch::DomainSource> m_browse;
};

} // namespace

std::unique_ptr<dispatch::DomainSource> enumeration_domain_source()
{
    return std::make_unique<EnumerationDomainSource>();
}

} // namespace tarvolo::targets
