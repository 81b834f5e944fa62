// ICMP echo on a real network. Every call owns its socket, so that many threads ping at once;
// replies are matched by identifier, sequence and source, the rest of the traffic is ignored.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/posix_network.h"

namespace tarvolo::platform::posix {

namespace {

// Sends one ICMP echo request to an IPv4 address and waits for the matching reply, reporting its
// round trip and returned data. A raw socket is tried first and an ICMP datagram socket second;
// the kind chosen decides whether received packets start with an IP header and whether the
// identifier can be checked. The request carries the process id as identifier and a sequence from
// a counter shared by all calls. The wait then polls in short slices until a reply matches, the
// deadline passes or a stop is requested.
constexpr std::size_t kMaxEchoData = 65500;
// Waits are sliced so that a stopped worker returns promptly.
constexpr int kSliceMs = 50;

// Owns one descriptor and closes it on destruction, so every return path closes the socket;
// copying is deleted so it is closed only once.
class Socket
{
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Internet checksum: big-endian 16-bit words are summed, an odd last byte is padded with zero,
// carries are folded back, then the sum is complemented. Example: words 0xFFFF and 0x0002 sum to
// 0x10001, fold to 0x0002 and give 0xFFFD.
std::uint16_t checksum(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    }
    if (size % 2 == 1) {
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFFu) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

// Shared by every thread, so concurrent pings carry different sequences; the 16-bit counter wraps
// from 65535 to 0.
std::atomic<std::uint16_t> g_sequence{1};

} // namespace

Error posix_icmp_echo(Ipv4 address, const std::vector<std::uint8_t>& data, std::uint32_t timeout_ms, EchoReply& reply,
                      std::uint32_t& replies)
{
    // Outputs are reset first so each early return leaves a defined reply addressed to the target.
    replies = 0;
    reply = EchoReply{};
    reply.address = address;
    if (data.size() > kMaxEchoData) {
        return err::InvalidParameter;
    }
    bool raw = true;
    // A raw socket needs privilege; the ICMP datagram socket is the unprivileged fallback.
    int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        raw = false;
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    }
    // Running out of descriptors is reported as a memory shortage, any other failure as access
    // denied.
    if (fd < 0) {
        // Neither CAP_NET_RAW nor net.ipv4.ping_group_range lets this process ping.
        return errno == EMFILE || errno == ENFILE ? err::NotEnoughMemory : err::AccessDenied;
    }
    const Socket socket(fd);
    // Only the low 16 bits of the process id fit the identifier field.
    const std::uint16_t identifier = static_cast<std::uint16_t>(::getpid() & 0xFFFF);
    const std::uint16_t sequence = g_sequence.fetch_add(1);

    // Bytes 2 and 3 stay zero until the checksum over the whole packet is computed below.
    std::vector<std::uint8_t> packet(8 + data.size(), 0);
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<std::uint8_t>(identifier >> 8);
    packet[5] = static_cast<std::uint8_t>(identifier);
    packet[6] = static_cast<std::uint8_t>(sequence >> 8);
    packet[7] = static_cast<std::uint8_t>(sequence);
    std::memcpy(packet.data() + 8, data.data(), data.size());
    const std::uint16_t sum = checksum(packet.data(), packet.size());
    packet[2] = static_cast<std::uint8_t>(sum >> 8);
    packet[3] = static_cast<std::uint8_t>(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    const auto start = std::chrono::steady_clock::now();
    if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) < 0) {
        // Unreachable errors are also written into reply.status; the other send failures only
        // return.
        if (errno == ENETUNREACH) {
            reply.status = err::IpDestNetUnreachable;
            return err::IpDestNetUnreachable;
        }
        if (errno == EHOSTUNREACH) {
            reply.status = err::IpDestHostUnreachable;
            return err::IpDestHostUnreachable;
        }
        return errno == EPERM || errno == EACCES ? err::AccessDenied : err::IpGeneralFailure;
    }
    // A timeout of 0 puts the deadline at the send time, so the loop ends at once and reports a
    // time-out.
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);
    // The extra 128 bytes hold the IP header of a raw reply, at most 60 bytes (header length 15 ×
    // 4).
    std::vector<std::uint8_t> buffer(packet.size() + 128);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            break;
        }
        if (current_stop_token().stop_requested()) {
            return err::OperationAborted;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd waiting{fd, POLLIN, 0};
        // The time left is rounded up by 1 ms and capped at kSliceMs: with 120 ms left it waits
        // 50, with 3 ms left it waits 4. Time-outs and interrupted polls loop back to recheck the
        // deadline and the stop token.
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left + 1, kSliceMs)));
        if (ready <= 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t from_size = sizeof(from);
        const ssize_t got =
            ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        // Failed reads and packets from other hosts are skipped; a raw socket sees every ICMP
        // packet the host receives.
        if (got <= 0 || from.sin_addr.s_addr != to.sin_addr.s_addr) {
            continue;
        }
        std::size_t offset = 0;
        if (raw) {
            offset = static_cast<std::size_t>(buffer[0] & 0x0F) * 4; // raw sockets deliver the IP header
        }
        // Packets too short to hold the 8-byte ICMP header after any IP header are skipped.
        if (static_cast<std::size_t>(got) < offset + 8) {
            continue;
        }
        const std::uint8_t* icmp = buffer.data() + offset;
        const std::uint16_t reply_sequence = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
        const std::uint16_t reply_identifier = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
        // The kernel sets the identifier of datagram sockets itself.
        if (icmp[0] != ICMP_ECHOREPLY || reply_sequence != sequence || (raw && reply_identifier != identifier)) {
            continue;
        }
        const auto rtt =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        reply.status = err::Success;
        // A round trip under 1 ms is reported as 1 ms.
        reply.round_trip_ms = static_cast<std::uint32_t>(std::max<long long>(1, rtt.count()));
        // The returned data is everything after the ICMP header, up to what recvfrom delivered.
        reply.data.assign(icmp + 8, static_cast<const std::uint8_t*>(buffer.data() + got));
        replies = 1;
        return err::Success;
    }
    reply.status = err::IpReqTimedOut;
    return err::IpReqTimedOut;
}

} // namespace tarvolo::platform::posix
