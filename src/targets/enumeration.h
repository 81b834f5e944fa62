#pragma once
// The records of one network enumeration: what to search and how (the search options and
// parameters), the found unit handed from the method threads through the resolver pool to the
// report callback, and the synchronous result.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/network.h"

namespace tarvolo::targets {

// Members of the search options (a set of flags).
enum TEnumerationType : std::uint32_t
{
    WIN_INET_API = 1u << 0, // search the browse list
    AD = 1u << 1,           // search the directory
    IP_RESOLVE = 1u << 2,   // look each unit's address up
    ONLINE_ONLY = 1u << 3,  // report only units that answer ping (with IP_RESOLVE)
    NETBIOS_NAMES = 1u << 4 // directory: account names and the domain's NetBIOS name
};
using TEnumerationMethod = std::uint32_t;

constexpr bool has(TEnumerationMethod method, TEnumerationType member)
{
    return (method & member) != 0;
}

inline constexpr int kNoSearchLimit = -1;

struct TEnumerationParams
{
    TEnumerationMethod method = WIN_INET_API;
    int thread_count = 50; // resolver pool size (1 to 300)
    std::uint32_t ping_timeout_ms = 1000;
    int ping_tries = 4;                // echo requests per unit until one is answered
    std::vector<std::string> location; // groups and directory containers (empty: everything)
    int search_limit = kNoSearchLimit; // distinct units after which the search stops
};

enum class UnitState
{
    Announced = 0, // found, address not yet looked up
    Confirmed = 1, // resolved and, where asked, online
};

struct TEnumerationResult
{
    TEnumerationMethod method = 0; // WIN_INET_API or AD, plus IP_RESOLVE once looked up
    std::string group;
    std::string name;
    platform::Ipv4 address = 0; // 0 until resolved
    std::string address_text;
    int unit_id = 0;
    UnitState state = UnitState::Announced;
    int found_count = 0;
    std::string location_ou; // directory: the container of the computer's account
};

// "AD" or "WinInet", then "/IpResolve" when the address was looked up.
std::string method_text(TEnumerationMethod method);

// One confirmed unit of a synchronous search.
struct TSyncUnitInfo
{
    std::string group;
    std::string name;
    std::string address;
};

// Answer false to stop the search.
using NewUnitCallback = std::function<bool(const TEnumerationResult& unit)>;

} // namespace tarvolo::targets
