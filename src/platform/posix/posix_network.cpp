// The finding calls of the posix backend: the system resolver, the host's DNS domain, and the
// wrapping platform that hands every other concern to the backend underneath.

#include "platform/posix/posix_network.h"

#include <array>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/text.h"

namespace tarvolo::platform::posix {

namespace {

// Frees the resolver's list on every return path; stays null when the lookup filled nothing.
struct AddrInfo
{
    addrinfo* list = nullptr;
    ~AddrInfo()
    {
        if (list != nullptr) {
            ::freeaddrinfo(list);
        }
    }
};

// Answers ICMP, name lookups, the DNS domain and directory searches itself, and forwards
// connection and browse calls to `rest`, which must outlive it.
class PosixNetwork final : public Network
{
public:
    PosixNetwork(Network& rest, PosixNetworkOptions options) : m_rest(rest), m_options(std::move(options)) {}

    Error icmp_echo(Ipv4 address, const std::vector<std::uint8_t>& data, std::uint32_t timeout_ms, EchoReply& reply,
                    std::uint32_t& replies) override
    {
        return posix_icmp_echo(address, data, timeout_ms, reply, replies);
    }

    Error resolve(std::string_view name, Ipv4& address) override
    {
        // Dotted addresses are returned directly without asking the resolver.
        if (const auto dotted = ipv4_from_text(name)) {
            address = *dotted;
            return err::Success;
        }
        // An embedded NUL would cut the C string given to getaddrinfo, so a different name would
        // be resolved.
        if (name.empty() || name.find('\0') != std::string_view::npos) {
            return err::WsaHostNotFound;
        }
        addrinfo hints{};
        hints.ai_family = AF_INET;
        // Naming one socket type stops getaddrinfo from listing each address once per type.
        hints.ai_socktype = SOCK_STREAM;
        AddrInfo found;
        if (::getaddrinfo(std::string(name).c_str(), nullptr, &hints, &found.list) != 0 || found.list == nullptr) {
            return err::WsaHostNotFound;
        }
        sockaddr_in in{};
        // Only the first address of the list is returned.
        std::memcpy(&in, found.list->ai_addr, sizeof(in));
        address = ntohl(in.sin_addr.s_addr);
        return err::Success;
    }

    Error reverse_resolve(Ipv4 address, std::string& name) override
    {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(address);
        std::array<char, NI_MAXHOST> host{};
        // NI_NAMEREQD makes a missing name fail instead of returning the address as numeric text.
        if (::getnameinfo(reinterpret_cast<const sockaddr*>(&in), sizeof(in), host.data(), host.size(), nullptr, 0,
                          NI_NAMEREQD) != 0) {
            return err::WsaHostNotFound;
        }
        name = host.data();
        return err::Success;
    }

    Error add_connection(std::string_view remote, std::string_view user, const std::optional<std::string>& password,
                         std::uint32_t flags) override
    {
        return m_rest.add_connection(remote, user, password, flags);
    }
    Error cancel_connection(std::string_view remote, bool force) override
    {
        return m_rest.cancel_connection(remote, force);
    }
    Error browse_domains(std::vector<BrowseDomain>& out) override { return m_rest.browse_domains(out); }
    Error browse_computers(std::string_view domain, std::vector<std::string>& out) override
    {
        return m_rest.browse_computers(domain, out);
    }

    // The configured domain wins. Otherwise the domain is the part of the canonical host name
    // after its first dot. Example: ws01.corp.example gives corp.example, while ws01 and ws01.
    // give NoSuchDomain.
    Error local_dns_domain(std::string& out) override
    {
        out = m_options.directory.dns_domain;
        if (!out.empty()) {
            return err::Success;
        }
        std::array<char, 256> host{};
        // Passing one byte less than the zeroed buffer keeps the name NUL-terminated even if
        // gethostname truncates it.
        if (::gethostname(host.data(), host.size() - 1) != 0) {
            return err::NoSuchDomain;
        }
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_flags = AI_CANONNAME;
        AddrInfo found;
        std::string canonical = host.data();
        // If the canonical name cannot be found, the bare host name is used.
        if (::getaddrinfo(host.data(), nullptr, &hints, &found.list) == 0 && found.list != nullptr &&
            found.list->ai_canonname != nullptr) {
            canonical = found.list->ai_canonname;
        }
        const auto dot = canonical.find('.');
        if (dot == std::string::npos || dot + 1 >= canonical.size()) {
            return err::NoSuchDomain;
        }
        out = canonical.substr(dot + 1);
        return err::Success;
    }

    Error directory_search(const DirectoryQuery& query, const DirectoryRowSink& on_row) override
    {
        // Without a configured URI no connection is attempted.
        if (m_options.directory.uri.empty()) {
            return err::NoSuchDomain;
        }
        return ldap_directory_search(m_options.directory, query, on_row);
    }

private:
    Network& m_rest;
    PosixNetworkOptions m_options;
};

// Replaces only the network of `base`; every other part is forwarded to it.
class PosixNetworkPlatform final : public Platform
{
public:
    // m_base is declared before m_network, so it is set before the network is built from it. It is
    // also destroyed after the network, which holds a reference into it.
    PosixNetworkPlatform(std::shared_ptr<Platform> base, PosixNetworkOptions options)
        : m_base(std::move(base)), m_network(make_posix_network(m_base->network(), std::move(options)))
    {}
    Registry& registry() override { return m_base->registry(); }
    FileSystem& files() override { return m_base->files(); }
    ServiceManager& services() override { return m_base->services(); }
    Network& network() override { return *m_network; }
    Security& security() override { return m_base->security(); }
    Wmi& wmi() override { return m_base->wmi(); }
    LocalComputer& local() override { return m_base->local(); }

private:
    std::shared_ptr<Platform> m_base;
    std::unique_ptr<Network> m_network;
};

} // namespace

// `rest` is held by reference and must outlive the returned network.
std::unique_ptr<Network> make_posix_network(Network& rest, PosixNetworkOptions options)
{
    return std::make_unique<PosixNetwork>(rest, std::move(options));
}

std::shared_ptr<Platform> with_posix_network(std::shared_ptr<Platform> base, PosixNetworkOptions options)
{
    return std::make_shared<PosixNetworkPlatform>(std::move(base), std::move(options));
}

} // namespace tarvolo::platform::posix
