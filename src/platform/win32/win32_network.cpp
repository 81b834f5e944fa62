// The network port: ICMP echo, the resolver, connections to other computers and the browse list.

// The system headers depend on their order: windows.h (after winsock2.h) comes first.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <winnetwk.h>
// clang-format on

#include "platform/text.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_ports.h"
#include "platform/win32/win32_text.h"

namespace tarvolo::platform::win32 {

namespace {

// Lets Owned hold a network enumeration handle: nullptr is the empty value and WNetCloseEnum
// releases one, so the handle is closed on every return from enum_resources.
struct EnumTraits
{
    using Handle = HANDLE;
    static Handle none() { return nullptr; }
    static void close(Handle handle) { WNetCloseEnum(handle); }
};
using EnumHandle = Owned<EnumTraits>;

// Every entry below `parent` (the top of the network when null), handed to `on_entry`.
template <typename OnEntry>
Error enum_resources(NETRESOURCEW* parent, OnEntry on_entry)
{
    EnumHandle handle;
    // Scope RESOURCE_GLOBALNET with any type and usage 0 lists every entry below parent; a failure
    // to open is returned as its WNet error code.
    const DWORD opened = WNetOpenEnumW(RESOURCE_GLOBALNET, RESOURCETYPE_ANY, 0, parent, handle.out());
    if (opened != NO_ERROR) {
        return static_cast<Error>(opened);
    }
    // Starts at 64 KiB and grows only when a call reports that not even one entry fits.
    std::vector<std::uint8_t> buffer(64 * 1024);
    for (;;) {
        // A count of -1 asks for as many entries as fit; the loop ends only on ERROR_NO_MORE_ITEMS
        // or an error.
        DWORD count = static_cast<DWORD>(-1);
        DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD status = WNetEnumResourceW(handle.get(), &count, buffer.data(), &size);
        if (status == ERROR_NO_MORE_ITEMS) {
            return err::Success;
        }
        if (status == ERROR_MORE_DATA) {
            // size now holds the bytes needed; the buffer takes that or double its size, whichever
            // is larger, so 64 KiB becomes 128 KiB when 70 KiB is asked for.
            buffer.resize(std::max<std::size_t>(size, buffer.size() * 2));
            continue;
        }
        if (status != NO_ERROR) {
            return static_cast<Error>(status);
        }
        // The entries and their strings live in buffer and are overwritten by the next call, so
        // on_entry must copy what it keeps.
        auto* entries = reinterpret_cast<NETRESOURCEW*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            on_entry(entries[i]);
        }
    }
}

// The container of the Windows network provider among the providers at the top.
Error windows_network(std::vector<std::uint8_t>& keep, NETRESOURCEW*& out)
{
    out = nullptr;
    wchar_t provider[256];
    DWORD size = 256;
    // The provider name of the LANMAN network type is what the top-level entries carry in
    // lpProvider.
    const DWORD got = WNetGetProviderNameW(WNNC_NET_LANMAN, provider, &size);
    if (got != NO_ERROR) {
        return static_cast<Error>(got);
    }
    NETRESOURCEW found{};
    bool have = false;
    std::wstring remote, name;
    const Error e = enum_resources(nullptr, [&](const NETRESOURCEW& entry) {
        // Only the first entry whose provider matches is kept.
        if (!have && entry.lpProvider != nullptr && wcscmp(entry.lpProvider, provider) == 0) {
            found = entry;
            // Copied now because the entry's strings die with the enumeration buffer.
            remote = entry.lpRemoteName != nullptr ? entry.lpRemoteName : L"";
            have = true;
        }
    });
    if (e != err::Success) {
        return e;
    }
    if (!have) {
        return err::NoNetOrBadPath;
    }
    // The entry points into the enumeration's buffer: keep our own copies of its texts.
    name.assign(provider);
    // One block holds the struct, then the remote name and the provider name, each with its
    // terminator: a 3-character remote and a 5-character name take sizeof(NETRESOURCEW) plus 10
    // wide characters.
    keep.assign(sizeof(NETRESOURCEW) + (remote.size() + name.size() + 2) * sizeof(wchar_t), 0);
    auto* copy = reinterpret_cast<NETRESOURCEW*>(keep.data());
    *copy = found;
    auto* texts = reinterpret_cast<wchar_t*>(keep.data() + sizeof(NETRESOURCEW));
    wcscpy(texts, remote.c_str());
    // An empty remote name becomes null rather than an empty string.
    copy->lpRemoteName = remote.empty() ? nullptr : texts;
    wcscpy(texts + remote.size() + 1, name.c_str());
    copy->lpProvider = texts + remote.size() + 1;
    // These would still point into the freed enumeration buffer.
    copy->lpLocalName = nullptr;
    copy->lpComment = nullptr;
    // out points into keep, so it is valid only while keep lives and is not resized.
    out = copy;
    return err::Success;
}

} // namespace

Win32Network::Win32Network()
{
    WSADATA data{};
    // m_winsock records whether startup succeeded so the destructor calls WSACleanup only to
    // balance a successful start.
    m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

Win32Network::~Win32Network()
{
    if (m_winsock) {
        WSACleanup();
    }
}

Error Win32Network::icmp_echo(Ipv4 address, const std::vector<std::uint8_t>& data, std::uint32_t timeout_ms,
                              EchoReply& reply, std::uint32_t& replies)
{
    reply = {};
    replies = 0;
    const HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    // A writable copy, since IcmpSendEcho takes a non-const request pointer.
    std::vector<std::uint8_t> request(data);
    // Room for one reply header, the echoed data and 72 more bytes; only the first reply is read
    // back.
    std::vector<std::uint8_t> buffer(sizeof(ICMP_ECHO_REPLY) + data.size() + 8 + 64);
    const DWORD count = IcmpSendEcho(icmp, htonl(address), request.data(), static_cast<WORD>(request.size()), nullptr,
                                     buffer.data(), static_cast<DWORD>(buffer.size()), timeout_ms);
    // The error is read before IcmpCloseHandle can replace the last error.
    const Error e = count == 0 ? last_error() : err::Success;
    IcmpCloseHandle(icmp);
    if (count == 0) {
        // A reply that never came is a status of the echo, not a failure of the call.
        if (e == err::IpReqTimedOut || e == err::IpDestHostUnreachable || e == err::IpDestNetUnreachable) {
            // The status carries the result while round_trip_ms, data and replies stay zero.
            reply.address = address;
            reply.status = e;
            return err::Success;
        }
        return e;
    }
    const auto* echo = reinterpret_cast<const ICMP_ECHO_REPLY*>(buffer.data());
    // The reply address comes in network order and is returned in host order, the order address
    // was given in.
    reply.address = ntohl(echo->Address);
    reply.status = echo->Status;
    reply.round_trip_ms = echo->RoundTripTime;
    const auto* bytes = static_cast<const std::uint8_t*>(echo->Data);
    if (bytes != nullptr) {
        // Data points into buffer, so it is copied out before buffer is freed.
        reply.data.assign(bytes, bytes + echo->DataSize);
    }
    replies = 1;
    return err::Success;
}

Error Win32Network::resolve(std::string_view name, Ipv4& address)
{
    address = 0;
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    ADDRINFOW* result = nullptr;
    // Only IPv4 results are asked for, and only the first is used.
    const int status = GetAddrInfoW(wide(name).c_str(), nullptr, &hints, &result);
    if (status != 0 || result == nullptr) {
        // A success with no result and WSANO_DATA both become WsaHostNotFound; any other code
        // passes through.
        return status == 0 || status == WSANO_DATA ? err::WsaHostNotFound : static_cast<Error>(status);
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
    address = ntohl(in->sin_addr.s_addr);
    FreeAddrInfoW(result);
    return err::Success;
}

Error Win32Network::reverse_resolve(Ipv4 address, std::string& name)
{
    name.clear();
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(address);
    wchar_t host[NI_MAXHOST];
    const int status =
        GetNameInfoW(reinterpret_cast<const sockaddr*>(&in), sizeof(in), host, NI_MAXHOST, nullptr, 0, NI_NAMEREQD);
    if (status != 0) {
        return static_cast<Error>(status);
    }
    name = narrow_z(host);
    return err::Success;
}

Error Win32Network::add_connection(std::string_view remote, std::string_view user,
                                   const std::optional<std::string>& password, std::uint32_t flags)
{
    std::wstring wremote = wide(remote);
    const std::wstring wuser = wide(user);
    // An absent password is passed as null and an empty one as an empty string; an empty user is
    // passed as null.
    std::wstring wpassword = password ? wide(*password) : std::wstring();
    NETRESOURCEW resource{};
    resource.dwType = RESOURCETYPE_ANY;
    // lpRemoteName takes a non-const pointer, so wremote is kept mutable.
    resource.lpRemoteName = wremote.data();
    const DWORD status = WNetAddConnection2W(&resource, password ? wpassword.c_str() : nullptr,
                                             user.empty() ? nullptr : wuser.c_str(), flags);
    // The password leaves no copy behind in this process's memory.
    SecureZeroMemory(wpassword.data(), wpassword.size() * sizeof(wchar_t));
    return static_cast<Error>(status);
}

Error Win32Network::cancel_connection(std::string_view remote, bool force)
{
    return static_cast<Error>(WNetCancelConnection2W(wide(remote).c_str(), 0, force));
}

Error Win32Network::browse_domains(std::vector<BrowseDomain>& out)
{
    out.clear();
    // keep owns the memory that network points into and must outlive the enumeration below.
    std::vector<std::uint8_t> keep;
    NETRESOURCEW* network = nullptr;
    if (const Error e = windows_network(keep, network); e != err::Success) {
        return e;
    }
    return enum_resources(network, [&](const NETRESOURCEW& entry) {
        // Only domain-type entries that have a name are listed.
        if (entry.dwDisplayType == RESOURCEDISPLAYTYPE_DOMAIN && entry.lpRemoteName != nullptr) {
            // The browse list does not tell a domain from a workgroup.
            out.push_back({narrow_z(entry.lpRemoteName), false});
        }
    });
}

Error Win32Network::browse_computers(std::string_view domain, std::vector<std::string>& out)
{
    out.clear();
    std::wstring name = wide(domain);
    // The domain's container is built by hand from its name, without the provider lookup that
    // browse_domains does.
    NETRESOURCEW parent{};
    parent.dwScope = RESOURCE_GLOBALNET;
    parent.dwType = RESOURCETYPE_ANY;
    parent.dwDisplayType = RESOURCEDISPLAYTYPE_DOMAIN;
    parent.dwUsage = RESOURCEUSAGE_CONTAINER;
    parent.lpRemoteName = name.data();
    return enum_resources(&parent, [&](const NETRESOURCEW& entry) {
        if (entry.dwDisplayType == RESOURCEDISPLAYTYPE_SERVER && entry.lpRemoteName != nullptr) {
            std::string computer = narrow_z(entry.lpRemoteName);
            // Leading backslashes are stripped, so two backslashes then PC1 gives PC1, and a name
            // of only backslashes gives an empty string.
            const std::size_t start = computer.find_first_not_of('\\');
            out.push_back(start == std::string::npos ? std::string() : computer.substr(start));
        }
    });
}

Error Win32Network::local_dns_domain(std::string& out)
{
    out.clear();
    wchar_t buffer[256];
    DWORD size = 256;
    // size goes in as the buffer length and comes back as the name length without its terminator.
    if (!GetComputerNameExW(ComputerNameDnsDomain, buffer, &size)) {
        return last_error();
    }
    out = narrow(std::wstring_view(buffer, size));
    // A computer outside any DNS domain gets an empty name, reported as NoSuchDomain.
    return out.empty() ? err::NoSuchDomain : err::Success;
}

// Only checks that a DNS domain exists: that error is returned first, otherwise
// CallNotImplemented; query and on_row are not used.
Error Win32Network::directory_search(const DirectoryQuery& /*query*/, const DirectoryRowSink& /*on_row*/)
{
    std::string domain;
    if (const Error e = local_dns_domain(domain); e != err::Success) {
        return e;
    }
    // The directory of a Windows domain is not asked through this backend yet.
    return err::CallNotImplemented;
}

} // namespace tarvolo::platform::win32
