#pragma once
// Network port: ICMP echo, name resolution, connections with alternate credentials
// (WNetAddConnection2 / WNetCancelConnection2), the browse list (WNetOpenEnum), the local
// computer's DNS domain and the directory (LDAP searches).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/text.h"

namespace tarvolo::platform {

// IPv4 address in host byte order (a.b.c.d = a << 24 | ...).
using Ipv4 = std::uint32_t;
std::string ipv4_to_text(Ipv4 address);
// Strict dotted form a.b.c.d with each part 0..255.
std::optional<Ipv4> ipv4_from_text(std::string_view text);

struct EchoReply
{
    Ipv4 address = 0;
    std::uint32_t status = 0; // 0 success, else an IP_STATUS code (11010 timed out, ...)
    std::uint32_t round_trip_ms = 0;
    std::vector<std::uint8_t> data;
};

struct BrowseDomain
{
    std::string name;
    bool is_domain = false; // false: workgroup
};

// One subtree search of the directory. Base, filter and attributes travel as parameters of the
// search call; nothing is spliced into a query text.
struct DirectoryQuery
{
    std::string base;   // distinguished name of the container searched (whole subtree)
    std::string filter; // an LDAP filter such as (objectClass=computer)
    std::vector<std::string> attributes;
    std::uint32_t page_size = 1000; // rows per page of the paged search
};

// First value of each asked attribute that the entry has; "distinguishedName" always.
using DirectoryRow = std::map<std::string, std::string, ILess>;
// Answer false to end the search early.
using DirectoryRowSink = std::function<bool(const DirectoryRow& row)>;

class Network
{
public:
    virtual ~Network() = default;
    // IcmpSendEcho: the number of replies (0 or 1) lands in `replies`; the reply carries the status.
    virtual Error icmp_echo(Ipv4 address, const std::vector<std::uint8_t>& data, std::uint32_t timeout_ms,
                            EchoReply& reply, std::uint32_t& replies) = 0;
    // gethostbyname / gethostbyaddr. WsaHostNotFound when unknown.
    virtual Error resolve(std::string_view name, Ipv4& address) = 0;
    virtual Error reverse_resolve(Ipv4 address, std::string& name) = 0;
    // WNetAddConnection2 to "\\NAME" (or a share below it). A null password uses the caller's
    // own credentials. LogonFailure for a wrong password, SessionCredentialConflict when this
    // process is already connected to the computer with other credentials.
    virtual Error add_connection(std::string_view remote, std::string_view user,
                                 const std::optional<std::string>& password, std::uint32_t flags) = 0;
    // WNetCancelConnection2; NotConnected when there is no such connection.
    virtual Error cancel_connection(std::string_view remote, bool force) = 0;
    // WNetOpenEnum/WNetEnumResource over the Microsoft Windows Network.
    virtual Error browse_domains(std::vector<BrowseDomain>& out) = 0;
    virtual Error browse_computers(std::string_view domain, std::vector<std::string>& out) = 0;
    // GetComputerNameEx(ComputerNameDnsDomain): "corp.example"; NoSuchDomain outside any domain.
    virtual Error local_dns_domain(std::string& out) = 0;
    // A paged subtree search of the directory of the local computer's domain. NoSuchDomain when
    // there is no directory to ask; Cancelled when the sink ended it.
    virtual Error directory_search(const DirectoryQuery& query, const DirectoryRowSink& on_row) = 0;
};

} // namespace tarvolo::platform
