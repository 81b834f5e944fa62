#pragma once
// What the connection check learns about a reachable computer: the family of its Windows (today's
// systems named as such), product name, version and build, service pack, bitness and, when asked,
// the logged-on user. One registry connection per computer.

#include <string>
#include <string_view>

namespace tarvolo::targets {

struct OsDetails
{
    std::string family = "Unknown"; // "Windows XP" ... "Windows 11", "Windows Server 2019"
    std::string product_name;
    std::string version_build; // "6.1.7601"
    std::string build;         // "7601"
    std::string service_pack;
    std::string bits; // "64 bit" or "32 bit"
    std::string user; // DOMAIN\user; empty when nobody is logged on
};

// False when the computer's HKEY_LOCAL_MACHINE cannot be read.
bool read_os_details(std::string_view machine, bool fetch_user, OsDetails& out);

// The family from the version ("6.1"), the dword major version (0 when absent), the build number
// and the product name; "Unknown" when none matches.
std::string os_family(std::string_view version, unsigned major, std::string_view build, std::string_view product);

} // namespace tarvolo::targets
