/*
 * Deletes the files and folders that removal lines name on a target computer, working through its
 * drive-letter shares (\\computer\X$). UmeDeleteFileAction and UmeDeleteDirectoryAction translate
 * the line's path to a share path and take a quarantine copy when asked. They then try that path
 * and, on a remote 64-bit computer, its SysWOW64 counterpart. The per-path helpers return nothing
 * when the path is absent, so the next path is tried; otherwise they return a Done, OnReboot or
 * empty result. In-use files, and folders written with a path variable that cannot be removed now,
 * go into the restart list under the computer's lock, using the local path that local_path_on
 * derives.
 */
#include "engine/removal_files.h"

#include <functional>
#include <mutex>
#include <vector>

#include "engine/computer_locks.h"
#include "engine/lint_deny_lists.h"
#include "engine/quarantine.h"
#include "engine/quarantine_names.h"
#include "engine/removal_system.h"
#include "engine/script_text.h"
#include "orv/files.h"
#include "orv/paths.h"
#include "orv/reboot_operations.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "settings/options.h"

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

bool file_in_use(std::string_view path)
{
    return orv::OrvIsFileInUse(path) || orv::OrvIsFileSharingLocked(path);
}

// Restart entries read the computer's list, add to it and write it back: one writer per computer.
bool with_restart_lock(const RemovalTarget& target, const std::function<bool()>& write)
{
    // Without a lock table, the write runs unlocked.
    if (target.locks == nullptr) {
        return write();
    }
    // One mutex per computer is held across the whole read, add and write of its restart list.
    const std::lock_guard guard(target.locks->of(target.machine));
    return write();
}

// One try of the file action on one share path; nothing when the file is not there.
std::optional<FileActionResult> delete_file_at(const RemovalTarget& target, const std::string& unc,
                                               const std::string& named_locked)
{
    // Nothing means absent, which lets the caller try the SysWOW64 path next.
    if (!orv::OrvFileExits(unc)) {
        return std::nullopt;
    }
    // A folder cannot be opened as a file and would pass for one in use: never a file action.
    if (orv::OrvDirectoryExists(unc)) {
        return FileActionResult{};
    }
    // Ending every process of a Windows component's name would end Windows' own too (a worm's
    // "%win%\services.exe" shares its name with the real one): such a file waits for the restart.
    const std::string name = orv::OrvExtractFileName(unc);
    // A process is ended only when the option asks for it and the file's name is not a protected
    // component name.
    if (file_in_use(unc) && target.options.TermniateFilesInUse && !lint::is_protected_name(name)) {
        UmeKillProcess(target.machine, name, target.options);
    }
    // If the file is gone by now, the result is empty rather than Done.
    if (!orv::OrvFileExits(unc)) {
        return FileActionResult{};
    }
    // A file still in use is entered for deletion at restart. This needs a local path, so it fails
    // when the share path is not on this computer's drive share.
    if (file_in_use(unc)) {
        const auto local = local_path_on(target.machine, unc);
        const bool entered = local && with_restart_lock(target, [&] {
                                 return orv::OrvAddDeleteFileOnRebootEntry(target.machine, *local);
                             });
        // The caller chooses named_locked: the share path when the line used a variable, otherwise
        // the line's own path.
        return entered ? FileActionResult{RemovalOutcome::OnReboot, named_locked} : FileActionResult{};
    }
    return orv::OrvDeleteFile(unc) ? FileActionResult{RemovalOutcome::Done, unc} : FileActionResult{};
}

std::optional<FileActionResult> delete_folder_at(const RemovalTarget& target, const std::string& unc, bool had_variable)
{
    if (!orv::OrvDirectoryExists(unc)) {
        return std::nullopt;
    }
    const auto names = share_relative_names(unc);
    // No names below the share means the path is a drive's root.
    if (!names || names->empty()) {
        return FileActionResult{}; // a drive's root is never emptied
    }
    if (delete_folder_keeping_dot_entries(unc, target.stop)) {
        return FileActionResult{RemovalOutcome::Done, unc};
    }
    // A restart entry is made only for folders written with a path variable, and never after a
    // stop request.
    if (!had_variable || target.stop.stop_requested()) {
        return FileActionResult{};
    }
    const auto local = local_path_on(target.machine, unc);
    const bool entered =
        local && with_restart_lock(target, [&] { return orv::OrvAddRemoveDirOnRebootEntry(target.machine, *local); });
    return entered ? FileActionResult{RemovalOutcome::OnReboot, unc} : FileActionResult{};
}

// Works depth first and ignores failures on single entries; the result says only whether the
// folder itself was removed. A failed listing is treated as empty, so only the final removal is
// tried.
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
        // Skipped names stay behind, so their folder, and every folder above it, cannot be
        // removed.
        if (entry.name.starts_with('.') || orv::OrvIsUnsafeEntryName(entry.name)) {
            continue;
        }
        const std::string path = orv::OrvJoinPath(folder, entry.name);
        if ((entry.attributes & attr::Directory) != 0) {
            // Subfolders beyond kMaxDepth are left in place, which keeps their parents too.
            if (depth < kMaxDepth) {
                delete_tree(path, stop, depth + 1);
            }
            continue;
        }
        if ((entry.attributes & attr::ReadOnly) != 0) {
            // ReadOnly is cleared before the delete. ReadOnly|Archive becomes Archive, while
            // ReadOnly alone becomes Normal, because zero is not passed.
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
    // Example: "\\pc\c$\Windows\x.exe" with machine "pc" gives "C:\Windows\x.exe", and "\\pc\d$"
    // gives "D:\".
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
    // Only a single-letter "$" share on the named machine (compared ignoring case) maps back to a
    // local path.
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

FileActionResult UmeDeleteFileAction(const RemovalTarget& target, const QuarantineFolder* quarantine,
                                     std::string_view path)
{
    const TranslatedPath translated = translate_script_path(path, target.variables, to_unc);
    const std::string& unc = translated.path;
    // The SysWOW64 path is computed only for a remote 64-bit computer.
    const std::string wow = target.remote_64bit ? system32_to_syswow64(unc) : std::string();
    // The copy is taken before anything is deleted, from whichever of the two paths exists, the
    // share path first.
    if (quarantine != nullptr) {
        if (orv::OrvFileExits(unc)) {
            quarantine_save_file(*quarantine, unc);
        } else if (target.remote_64bit && orv::OrvFileExits(wow)) {
            quarantine_save_file(*quarantine, wow);
        }
    }
    if (auto result = delete_file_at(target, unc, translated.had_variable ? unc : std::string(path))) {
        return *result;
    }
    if (target.remote_64bit) {
        // With a variable, the report names the SysWOW64 share path; otherwise it names the line's
        // own path mapped to SysWOW64.
        const std::string named = translated.had_variable ? wow : system32_to_syswow64(path);
        if (auto result = delete_file_at(target, wow, named)) {
            return *result;
        }
    }
    // Neither path exists, so the result is empty.
    return {};
}

FileActionResult UmeDeleteDirectoryAction(const RemovalTarget& target, const QuarantineFolder* quarantine,
                                          std::string_view path)
{
    const TranslatedPath translated = translate_script_path(path, target.variables, to_unc);
    const std::string& unc = translated.path;
    const std::string wow = target.remote_64bit ? system32_to_syswow64(unc) : std::string();
    if (quarantine != nullptr) {
        if (orv::OrvDirectoryExists(unc)) {
            quarantine_save_tree(*quarantine, unc, target.stop);
        } else if (target.remote_64bit && orv::OrvDirectoryExists(wow)) {
            quarantine_save_tree(*quarantine, wow, target.stop);
        }
    }
    if (auto result = delete_folder_at(target, unc, translated.had_variable)) {
        return *result;
    }
    if (target.remote_64bit) {
        // As for files, the SysWOW64 folder is tried only when the share path holds no folder.
        if (auto result = delete_folder_at(target, wow, translated.had_variable)) {
            return *result;
        }
    }
    // Neither folder exists, so the result is empty.
    return {};
}

} // namespace tarvolo::engine
