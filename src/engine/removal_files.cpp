#include "engine/removal_files.h"

#include <mutex>
#include <vector>

#include "engine/computer_locks.h"
#include "engine/quarantine_names.h"
#include "engine/removal/restart_entries.h"
#include "orv/files.h"
#include "orv/paths.h"
#include "orv/reboot_operations.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace tarvolo::engine {

namespace {

namespace attr = platform::attr;
namespace err = platform::err;

// Deeper trees are not followed (a link loop on a disk must not recurse for ever).
constexpr int kMaxDepth = 256;

std::string to_unc(std::string_view computer, std::string_view local_path)
{
    return orv::OrvGetIPCUniversalFileName(computer, local_path);
}

bool delete_tree(const std::string& folder, const std::stop_token& stop, int depth)
{
    platform::FileSystem& files = platform::current().files();
    std::vector<platform::FileInfo> entries;
    if (files.find(orv::OrvJoinPath(folder, "*"), entries) != err::Success) {
        entries.clear();
    }
    for (const platform::FileInfo& entry : entries) {
        if (stop.stop_requested()) {
            return false;
        }
        if (entry.name.starts_with('.') || orv::OrvIsUnsafeEntryName(entry.name)) {
            continue;
        }
        const std::string path = orv::OrvJoinPath(folder, entry.name);
        if ((entry.attributes & attr::Directory) != 0) {
            if (depth < kMaxDepth) {
                delete_tree(path, stop, depth + 1);
            }
            continue;
        }
        if ((entry.attributes & attr::ReadOnly) != 0) {
            const std::uint32_t cleared = entry.attributes & ~attr::ReadOnly;
            files.set_attributes(path, cleared == 0 ? attr::Normal : cleared);
        }
        files.delete_file(path);
    }
    return files.remove_directory(folder) == err::Success;
}

} // namespace

std::optional<std::string> local_path_on(std::string_view machine, std::string_view share_path)
{
    const auto names = share_relative_names(share_path);
    if (!names) {
        return std::nullopt;
    }
    // "\\computer\X$\..." of this computer only.
    std::string_view rest = share_path.substr(2);
    const std::size_t host_end = rest.find_first_of("\\/");
    if (host_end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view host = rest.substr(0, host_end);
    rest.remove_prefix(host_end + 1);
    const std::string_view share = rest.substr(0, rest.find_first_of("\\/"));
    const bool letter = share.size() == 2 && share[1] == '$' &&
                        ((share[0] >= 'A' && share[0] <= 'Z') || (share[0] >= 'a' && share[0] <= 'z'));
    if (!letter || !platform::iequals(host, orv::RemoveUNCName(machine))) {
        return std::nullopt;
    }
    std::string local{static_cast<char>(share[0] >= 'a' ? share[0] - 'a' + 'A' : share[0]), ':'};
    if (names->empty()) {
        local += '\\';
    }
    for (const std::string& name : *names) {
        local += '\\';
        local += name;
    }
    return local;
}

bool delete_folder_keeping_dot_entries(std::string_view folder, std::stop_token stop)
{
    return delete_tree(std::string(folder), stop, 0);
}

TranslatedPath translate_removal_path(const RemovalTarget& target, std::string_view path)
{
    return translate_script_path(path, target.variables, to_unc);
}

bool is_file_in_use(std::string_view share_path)
{
    return orv::OrvIsFileInUse(share_path) || orv::OrvIsFileSharingLocked(share_path);
}

std::optional<std::vector<std::string>> add_restart_entries(const RemovalTarget& target, std::string_view local_path,
                                                            bool folder)
{
    // The list is read, added to and written back: one writer per computer, and the strings this
    // line added are what a roll back takes out again.
    std::unique_lock<std::mutex> lock;
    if (target.locks != nullptr) {
        lock = std::unique_lock(target.locks->of(target.machine));
    }
    const auto before = read_restart_entries(target.machine);
    const bool entered = folder ? orv::OrvAddRemoveDirOnRebootEntry(target.machine, local_path)
                                : orv::OrvAddDeleteFileOnRebootEntry(target.machine, local_path);
    if (!entered) {
        return std::nullopt;
    }
    const auto after = read_restart_entries(target.machine);
    return before && after ? appended_entries(*before, *after) : std::vector<std::string>{};
}

} // namespace tarvolo::engine
