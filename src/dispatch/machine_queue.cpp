#include "dispatch/machine_queue.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/text.h"

namespace tarvolo::dispatch {

namespace {

constexpr std::string_view kUnknown = "Unknown";
constexpr std::string_view kForbidden = "\\/:*?\"<>|";
constexpr std::size_t kMaxNameBytes = 150;

std::string without_commas(std::string_view line)
{
    std::string text(line);
    std::erase(text, ',');
    return text;
}

std::string resolved_or_empty(const ForwardResolver& resolve, std::string_view name)
{
    if (!resolve) {
        return {};
    }
    return resolve(name).value_or(std::string{});
}

} // namespace

void QueueEntry::set_system_fields(const std::string& value)
{
    operating_system = value;
    product_name = value;
    os_bits = value;
    build = value;
    csd = value;
    user_name = value;
}

std::vector<store::Cell> QueueEntry::cells() const
{
    return {image_index, domain, machine,   ip,           operating_system, product_name, os_bits,
            build,       csd,    user_name, descriptions, custom_data1,     custom_data2};
}

ForwardResolver port_forward_resolver()
{
    return [](std::string_view name) -> std::optional<std::string> {
        if (!platform::has_current()) {
            return std::nullopt;
        }
        platform::Ipv4 address = 0;
        if (platform::current().network().resolve(name, address) != platform::err::Success) {
            return std::nullopt;
        }
        return platform::ipv4_to_text(address);
    };
}

ReverseResolver port_reverse_resolver()
{
    return [](platform::Ipv4 address) -> std::optional<std::string> {
        if (!platform::has_current()) {
            return std::nullopt;
        }
        std::string name;
        if (platform::current().network().reverse_resolve(address, name) != platform::err::Success || name.empty()) {
            return std::nullopt;
        }
        return name;
    };
}

store::StoreResult<std::vector<QueueEntry>> read_machine_queue(store::Session& session)
{
    std::vector<QueueEntry> entries;
    const store::StoreStatus status = session.read_table(
        store::Table::MachineQueue, [&](std::span<const std::string>, std::span<const store::Cell> c) {
            if (c.size() < 14) {
                return false;
            }
            QueueEntry entry;
            entry.id = c[0].to_integer().value_or(0);
            entry.image_index = static_cast<int>(c[1].to_integer().value_or(kUndetermined));
            std::string* const texts[] = {
                &entry.domain,       &entry.machine,      &entry.ip,           &entry.operating_system,
                &entry.product_name, &entry.os_bits,      &entry.build,        &entry.csd,
                &entry.user_name,    &entry.descriptions, &entry.custom_data1, &entry.custom_data2};
            for (std::size_t i = 0; i < std::size(texts); ++i) {
                *texts[i] = c[i + 2].to_text();
            }
            entries.push_back(std::move(entry));
            return true;
        });
    if (!status.ok()) {
        return status;
    }
    return entries;
}

store::BatchOutcome append_machine_queue(store::Session& session, std::span<const QueueEntry> entries)
{
    store::RowBatch batch;
    batch.reserve(entries.size());
    for (const QueueEntry& entry : entries) {
        batch.add(store::Table::MachineQueue, entry.cells());
    }
    return session.append_batch(batch);
}

std::optional<std::string> computer_name_problem(std::string_view name)
{
    if (name.empty()) {
        return "the name is empty";
    }
    if (name.size() > kMaxNameBytes) {
        return "the name is longer than 150 bytes";
    }
    if (!platform::is_valid_utf8(name)) {
        return "the name holds bytes that are not UTF-8 text";
    }
    for (const char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7f || ch == ' ' || ch == '\t') {
            return "the name holds a blank or a control character";
        }
        if (kForbidden.find(ch) != std::string_view::npos) {
            return std::string("the name holds the character '") + ch + "'";
        }
    }
    return std::nullopt;
}

std::optional<std::string> domain_name_problem(std::string_view domain)
{
    if (domain.size() > kMaxNameBytes) {
        return "the domain is longer than 150 bytes";
    }
    if (!platform::is_valid_utf8(domain)) {
        return "the domain holds bytes that are not UTF-8 text";
    }
    if (std::any_of(domain.begin(), domain.end(), [](char ch) {
            const auto byte = static_cast<unsigned char>(ch);
            return byte < 0x20 || byte == 0x7f;
        })) {
        return "the domain holds a control character";
    }
    return std::nullopt;
}

std::optional<QueueEntry> typed_entry(std::string_view domain, std::string_view line, const ForwardResolver& resolve)
{
    const std::string name = without_commas(line);
    if (platform::trim(name).empty()) {
        return std::nullopt;
    }
    QueueEntry entry;
    entry.domain = std::string(domain);
    entry.machine = platform::to_upper(name);
    entry.ip = resolved_or_empty(resolve, name);
    entry.set_system_fields(std::string(kUnknown));
    return entry;
}

QueueEntry imported_entry(std::string_view domain, std::string_view name, std::string_view ip,
                          const ForwardResolver& resolve)
{
    QueueEntry entry;
    entry.domain = std::string(domain);
    entry.machine = platform::to_upper(without_commas(name));
    entry.ip = ip.empty() ? resolved_or_empty(resolve, name) : std::string(ip);
    entry.set_system_fields(std::string(kUnknown));
    entry.descriptions = std::string(kUnknown);
    return entry;
}

QueueEntry range_entry(std::string_view domain, platform::Ipv4 address, const ReverseResolver& resolve)
{
    QueueEntry entry;
    entry.domain = domain.empty() ? std::string("DOMAIN") : std::string(domain);
    entry.ip = platform::ipv4_to_text(address);
    std::optional<std::string> name;
    if (resolve) {
        name = resolve(address);
    }
    entry.machine = name && !name->empty() ? *name : entry.ip;
    entry.set_system_fields(std::string(kUnknown));
    return entry;
}

QueueEntry domain_entry(std::string_view domain, std::string_view machine, const ForwardResolver& resolve)
{
    QueueEntry entry;
    entry.domain = std::string(domain);
    entry.machine = std::string(machine);
    entry.ip = resolved_or_empty(resolve, machine);
    return entry;
}

} // namespace tarvolo::dispatch
