#pragma once
// The machine queue: its entries as the dispatcher reads them, and the entries each source
// writes (typed names, an imported file, an IP range, a domain's browse list). Sources append
// whole rows in one transaction; fields a source does not name stay empty.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/network.h"
#include "store/session.h"

namespace tarvolo::dispatch {

// Connection state shown as the entry's icon.
inline constexpr int kReachable = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUndetermined = 2;

struct QueueEntry
{
    std::int64_t id = 0; // set by the store; ignored when appending
    int image_index = kUndetermined;
    std::string domain;
    std::string machine;
    std::string ip;
    std::string operating_system;
    std::string product_name;
    std::string os_bits;
    std::string build;
    std::string csd;
    std::string user_name;
    std::string descriptions;
    std::string custom_data1;
    std::string custom_data2;

    // The six system-information fields at once ("Unknown" for the sources that say so).
    void set_system_fields(const std::string& value);
    std::vector<store::Cell> cells() const; // table order, without the ID
};

// Name -> dotted address; nullopt when it does not resolve.
using ForwardResolver = std::function<std::optional<std::string>(std::string_view name)>;
// Address -> host name; nullopt when it has none.
using ReverseResolver = std::function<std::optional<std::string>(platform::Ipv4 address)>;
// Both through the program-wide port (the lab on Linux).
ForwardResolver port_forward_resolver();
ReverseResolver port_reverse_resolver();

// Every entry in queue order.
store::StoreResult<std::vector<QueueEntry>> read_machine_queue(store::Session& session);
// Appends the entries in one transaction.
store::BatchOutcome append_machine_queue(store::Session& session, std::span<const QueueEntry> entries);

// Why `name` cannot be a computer name, or nullopt when it can. A name is what reaches a computer:
// a NetBIOS or host name or a dotted address, at most 150 bytes, without blanks, control
// characters or any of \ / : * ? " < > |, in UTF-8.
std::optional<std::string> computer_name_problem(std::string_view name);
// Why `domain` cannot be a domain or workgroup of the queue: longer than 150 bytes, not UTF-8, or
// holding a control character. Empty is allowed (the source's default applies).
std::optional<std::string> domain_name_problem(std::string_view domain);

// A typed name: commas deleted, upper-cased; nullopt for a line that is blank.
std::optional<QueueEntry> typed_entry(std::string_view domain, std::string_view line, const ForwardResolver& resolve);
// A name from an imported file: as typed names, with "Unknown" as connection status. An address
// given in the file is taken as it stands; otherwise the name is resolved.
QueueEntry imported_entry(std::string_view domain, std::string_view name, std::string_view ip,
                          const ForwardResolver& resolve);
// One address of an IP range: named by its host name when `resolve` finds one, else by itself.
// An empty domain becomes "DOMAIN".
QueueEntry range_entry(std::string_view domain, platform::Ipv4 address, const ReverseResolver& resolve);
// A computer of a domain's browse list.
QueueEntry domain_entry(std::string_view domain, std::string_view machine, const ForwardResolver& resolve);

} // namespace tarvolo::dispatch
