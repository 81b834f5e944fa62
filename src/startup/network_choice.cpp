#include "startup/network_choice.h"

#include <cstdlib>
#include <fstream>

#include "platform/posix/posix_network.h"
#include "platform/text.h"

namespace tarvolo::startup {

namespace {

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The directory server from the environment; the error when it cannot be used.
std::string posix_options(platform::posix::PosixNetworkOptions& out)
{
    platform::posix::DirectoryServer& directory = out.directory;
    directory.uri = env("TARVOLO_LDAP_URI");
    directory.dns_domain = env("TARVOLO_DNS_DOMAIN");
    directory.ca_file = env("TARVOLO_LDAP_CA_FILE");
    directory.bind_dn = env("TARVOLO_LDAP_BIND_DN");
    if (const std::string file = env("TARVOLO_LDAP_PASSWORD_FILE"); !file.empty()) {
        std::ifstream in(file);
        if (!in || !std::getline(in, directory.password)) {
            return "TARVOLO_LDAP_PASSWORD_FILE cannot be read";
        }
    }
    if (!directory.bind_dn.empty() && directory.password.empty()) {
        return "TARVOLO_LDAP_BIND_DN needs TARVOLO_LDAP_PASSWORD_FILE";
    }
    return {};
}

} // namespace

std::string stored_network_backend(const settings::Options& options)
{
    return std::string(options.NetworkBackend == 1 ? kPosixNetwork : kLabNetwork);
}

NetworkChoice choose_network(std::shared_ptr<platform::Platform> base, std::string_view requested,
                             const settings::Options& options)
{
    NetworkChoice choice;
    choice.backend = requested.empty() ? stored_network_backend(options) : platform::to_lower(requested);
    if (choice.backend == kLabNetwork) {
        choice.platform = std::move(base);
        return choice;
    }
    if (choice.backend != kPosixNetwork) {
        choice.error = "--network must be lab or posix";
        return choice;
    }
    platform::posix::PosixNetworkOptions posix;
    if (choice.error = posix_options(posix); !choice.error.empty()) {
        return choice;
    }
    choice.platform = platform::posix::with_posix_network(std::move(base), std::move(posix));
    return choice;
}

} // namespace tarvolo::startup
