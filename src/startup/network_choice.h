#pragma once
// Which backend answers the network-finding calls (ping, name look-ups, the directory): the lab,
// or this machine's real network ("posix"). The stored setting decides unless a command line
// names one. The posix backend's directory server comes from the environment
// (TARVOLO_LDAP_URI, TARVOLO_DNS_DOMAIN, TARVOLO_LDAP_CA_FILE, TARVOLO_LDAP_BIND_DN and
// TARVOLO_LDAP_PASSWORD_FILE, a file the administrator protects: a password never travels on a
// command line).

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "settings/options.h"

namespace tarvolo::startup {

inline constexpr std::string_view kLabNetwork = "lab";
inline constexpr std::string_view kPosixNetwork = "posix";

// "lab" or "posix" as the setting holds it.
std::string stored_network_backend(const settings::Options& options);

struct NetworkChoice
{
    std::string backend;                          // "lab" or "posix"
    std::shared_ptr<platform::Platform> platform; // what to install; nullptr with an error
    std::string error;                            // "--network must be lab or posix", ...

    bool ok() const { return error.empty() && platform != nullptr; }
};

// `requested` empty: the setting. `base` keeps every other call.
NetworkChoice choose_network(std::shared_ptr<platform::Platform> base, std::string_view requested,
                             const settings::Options& options);

} // namespace tarvolo::startup
