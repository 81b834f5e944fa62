/*
 * Reads and edits the PendingFileRenameOperations value of the Session Manager key under a
 * computer's HKEY_LOCAL_MACHINE, seen as a list of strings. read_restart_entries returns those
 * strings. appended_entries compares two reads to find what one append added, and
 * remove_restart_entries takes that run back out. split_multi_sz turns the raw bytes into strings,
 * and remove_restart_entries rebuilds them with a zero after each string and one more zero at the
 * end, or deletes the value once no strings remain.
 */
#include "engine/removal/restart_entries.h"

#include <algorithm>

#include "orv/registry.h"

namespace tarvolo::engine {

namespace {

namespace err = platform::err;
namespace reg = platform::reg;

constexpr std::string_view kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr std::string_view kPendingValue = "PendingFileRenameOperations";

// Each zero byte ends a string, so the empty new path of a delete is kept, and bytes after the
// last zero form one more string. Example: "a\0\0b\0\0\0" gives "a", "", "b", "", "".
std::vector<std::string> split_multi_sz(const std::vector<std::uint8_t>& data)
{
    std::vector<std::string> strings;
    std::string current;
    for (const std::uint8_t byte : data) {
        if (byte == 0) {
            strings.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(byte));
        }
    }
    if (!current.empty()) {
        strings.push_back(std::move(current));
    }
    // The list's own end mark is an empty string after the last one.
    if (!strings.empty() && strings.back().empty() && (strings.size() % 2) == 1) {
        strings.pop_back();
    }
    return strings;
}

bool open_session_manager(orv::TOrvRegistry& registry, std::string_view machine)
{
    registry.SetRootKey(platform::RootKey::LocalMachine);
    // Returns false if either the connect or the open fails.
    return registry.RegistryConnect(machine) && registry.OpenKey(kSessionManager, false);
}

} // namespace

std::optional<std::vector<std::string>> read_restart_entries(std::string_view machine)
{
    orv::TOrvRegistry registry(reg::KeyRead);
    if (!open_session_manager(registry, machine)) {
        return std::nullopt;
    }
    platform::RegValue value;
    const platform::Error e = registry.CurrentKey()->query_value(kPendingValue, value);
    // A missing value is an empty list, which callers can tell apart from a read failure
    // (nothing).
    if (e == err::FileNotFound) {
        return std::vector<std::string>{};
    }
    if (e != err::Success) {
        return std::nullopt;
    }
    return split_multi_sz(value.data);
}

std::vector<std::string> appended_entries(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    // If before [a, ""] and after [a, "", b, ""], the result is [b, ""]. When before is not a
    // prefix, for example because the list was rewritten or emptied by a restart, nothing is
    // returned.
    if (after.size() < before.size() || !std::equal(before.begin(), before.end(), after.begin())) {
        return {};
    }
    return {after.begin() + static_cast<std::ptrdiff_t>(before.size()), after.end()};
}

bool remove_restart_entries(std::string_view machine, const std::vector<std::string>& entries)
{
    if (entries.empty()) {
        return true;
    }
    orv::TOrvRegistry registry(reg::KeyRead | reg::KeyWrite);
    if (!open_session_manager(registry, machine)) {
        return false;
    }
    platform::RegValue value;
    if (registry.CurrentKey()->query_value(kPendingValue, value) != err::Success) {
        return true; // the list is gone (a restart happened): nothing to take out
    }
    std::vector<std::string> strings = split_multi_sz(value.data);
    // find_end picks the last occurrence, so the most recently appended run is removed even when
    // an identical run stands earlier.
    const auto found = std::find_end(strings.begin(), strings.end(), entries.begin(), entries.end());
    if (found == strings.end()) {
        return true;
    }
    strings.erase(found, found + static_cast<std::ptrdiff_t>(entries.size()));
    // An emptied list is deleted rather than written back as an empty value.
    if (strings.empty()) {
        return registry.CurrentKey()->delete_value(kPendingValue) == err::Success;
    }
    std::vector<std::uint8_t> data;
    for (const std::string& text : strings) {
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
    }
    // The extra zero ends the list, after the zero that ends the last string.
    data.push_back(0);
    return registry.CurrentKey()->set_value(kPendingValue, reg::MultiSz, data) == err::Success;
}

} // namespace tarvolo::engine
