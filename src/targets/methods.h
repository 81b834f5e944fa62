#pragma once
// The two ways of finding computers, each feeding units to the pool through `admit` (which
// answers false once the search is stopping), and the lists the domain wizard chooses from.

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "targets/enumeration.h"

namespace tarvolo::targets {

using Admit = std::function<bool(TEnumerationResult unit)>;

// The browse list: every group (domain or workgroup) and the servers it lists. With `groups`
// not empty only those groups are walked (their units would be filtered out anyway).
void walk_browse_list(const std::vector<std::string>& groups, const Admit& admit, std::stop_token stop);
// The directory of the local computer's domain, per search base (the locations naming
// containers, else the domain itself).
void search_directory(const TEnumerationParams& params, const Admit& admit, std::stop_token stop);

// The browse list's domains and workgroups.
std::vector<std::string> browse_groups();
// "CN=Computers," + the domain's DN, then every organizational unit; one empty text when the
// local computer's DNS domain cannot be asked.
std::vector<std::string> directory_containers();

// The location names a directory container ("OU=" or "CN=" in it, ignoring case).
bool names_container(std::string_view location);

// "DC=corp,DC=example" for "corp.example".
std::string domain_distinguished_name(std::string_view dns_name);

} // namespace tarvolo::targets
