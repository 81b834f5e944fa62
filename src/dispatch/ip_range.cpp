#include "dispatch/ip_range.h"

#include "platform/text.h"

namespace tarvolo::dispatch {

std::vector<platform::Ipv4> IpRange::addresses() const
{
    std::vector<platform::Ipv4> out;
    out.reserve(static_cast<std::size_t>(size()));
    for (std::uint64_t a = from; a <= to; ++a) {
        out.push_back(static_cast<platform::Ipv4>(a));
    }
    return out;
}

std::variant<IpRange, std::string> parse_ip_range(std::string_view from, std::string_view to,
                                                  std::uint64_t max_addresses)
{
    const auto first = platform::ipv4_from_text(from);
    if (!first) {
        return "FROM \"" + platform::printable_excerpt(from) +
               "\" is not a dotted IPv4 address (four numbers 0-255, like 10.0.0.1)";
    }
    const auto last = platform::ipv4_from_text(to);
    if (!last) {
        return "TO \"" + platform::printable_excerpt(to) +
               "\" is not a dotted IPv4 address (four numbers 0-255, like 10.0.0.1)";
    }
    if (*first > *last) {
        return "FROM " + std::string(from) + " is above TO " + std::string(to);
    }
    const IpRange range{*first, *last};
    if (range.size() > max_addresses) {
        return "the range " + std::string(from) + " - " + std::string(to) + " holds " + std::to_string(range.size()) +
               " addresses; at most " + std::to_string(max_addresses) + " are allowed";
    }
    return range;
}

} // namespace tarvolo::dispatch
