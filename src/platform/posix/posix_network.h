#pragma once
// The posix network backend: the network-finding calls on the real network of this machine.
// ICMP echo through a raw socket when the process may open one, else an unprivileged datagram
// ICMP socket, else AccessDenied (never a silent time-out); names through the system resolver
// (getaddrinfo / getnameinfo, so /etc/hosts, DNS and NSS modules all apply); the directory
// through an LDAP server. Connections and the browse list stay with the backend it wraps.

#include <memory>
#include <string>

#include "platform/network.h"
#include "platform/platform.h"

namespace tarvolo::platform::posix {

struct DirectoryServer
{
    std::string uri;        // "ldap://dc.corp.example:389" or "ldaps://..."; empty: no directory
    std::string dns_domain; // the local computer's DNS domain; empty: from the host name
    std::string ca_file;    // certificates to trust for StartTLS / LDAPS; empty: the system's
    std::string bind_dn;    // empty: SASL EXTERNAL over TLS is not tried, the search is anonymous
    std::string password;   // with bind_dn: a simple bind, sent only inside TLS
    bool start_tls = true;  // ldap:// URIs: StartTLS is required before any bind or search
};

struct PosixNetworkOptions
{
    DirectoryServer directory;
};

// ICMP echo to one IPv4 address; the lab's and Windows' reply statuses (0, 11010 timed out).
// AccessDenied when neither a raw nor a datagram ICMP socket may be opened here.
Error posix_icmp_echo(Ipv4 address, const std::vector<std::uint8_t>& data, std::uint32_t timeout_ms, EchoReply& reply,
                      std::uint32_t& replies);

// A Network whose finding calls are real and whose other calls go to `rest`.
std::unique_ptr<Network> make_posix_network(Network& rest, PosixNetworkOptions options);

// `base` with its network replaced by the posix one (the lab keeps everything else).
std::shared_ptr<Platform> with_posix_network(std::shared_ptr<Platform> base, PosixNetworkOptions options);

// The directory search over LDAP (the posix backend's directory_search).
Error ldap_directory_search(const DirectoryServer& server, const DirectoryQuery& query, const DirectoryRowSink& on_row);

} // namespace tarvolo::platform::posix
