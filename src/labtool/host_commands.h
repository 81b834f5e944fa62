#pragma once
// Host commands of the lab tool: add a computer to a lab (a fresh Windows of the chosen version,
// entered in the domain's directory, browse list and name map), change how it behaves on the
// network, and show one host or list them all.

#include <optional>
#include <ostream>
#include <string>

#include "labtool/lab_session.h"
#include "labtool/status.h"

namespace tarvolo::labtool {

struct NewHost
{
    std::string name;
    std::string domain;    // empty: the console's domain; the host's own name: stand-alone
    std::string os = "10"; // "xp", "2003", "vista", "7", "8", "8.1", "10", "11", "2008", "2012r2", "2019", "6.1", ...
    std::string bits;      // "32" or "64"; empty: what the version usually is
    std::string address;   // empty: the next free one near the domain's hosts
};

// Every field is optional text as typed on the command line; each is checked before anything
// changes, so a bad one changes nothing.
struct HostChanges
{
    std::optional<std::string> online;          // true | false
    std::optional<std::string> ping;            // true | false
    std::optional<std::string> remote_registry; // true | false
    std::optional<std::string> admin_share;     // ok | denied | absent
    std::optional<std::string> access;          // granted | denied | credentials
    std::optional<std::string> credentials;     // USER:PASSWORD
    std::optional<std::string> rtt;             // milliseconds or "default"
    std::optional<std::string> timeout;         // milliseconds or "default"
    std::optional<std::string> fault;           // refuse | timeout | none
    std::optional<std::string> drop_after;      // operations, 0 = never
    std::optional<std::string> os;              // as --os of "host add"; host.json's description only
    std::optional<std::string> bits;            // 32 | 64
};

Status add_host(LabSession& session, const NewHost& request, std::ostream& out);
Status set_host(LabSession& session, std::string_view name, const HostChanges& changes, std::ostream& out);
Status show_host(LabSession& session, std::string_view name, std::ostream& out);
Status list_hosts(LabSession& session, std::ostream& out);

struct OsRequest
{
    std::string version; // as os_for_version takes it
    int bits = 64;
    bool server = false;
};
// Reads an --os and --bits pair; a 32-bit Windows 11 or Server 2008 R2 and later are refused. A
// 64-bit XP is Windows XP Professional x64 Edition, version 5.2 build 3790.
Status parse_os(std::string_view os, std::string_view bits, OsRequest& out);

} // namespace tarvolo::labtool
