// [FILE_DEL] and [DIR_DEL]: the script path translated for the computer, a wildcard in a file's
// name searched, each item copied before it goes, and an item in use left for the computer's
// next restart. On a 64-bit computer an item missing below System32 is looked for below SysWOW64.

#include <algorithm>

#include "engine/error_text.h"
#include "engine/quarantine.h"
#include "engine/quarantine_names.h"
#include "engine/removal/actions.h"
#include "engine/removal_files.h"
#include "engine/removal_system.h"
#include "orv/files.h"
#include "orv/last_error.h"
#include "orv/paths.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "settings/options.h"

namespace tarvolo::engine {

namespace {

namespace attr = platform::attr;
namespace err = platform::err;

// Caps how deep measure() recurses; a folder below this depth is not counted, so a preview's
// totals leave out anything nested deeper.
constexpr int kMaxDepth = 256;

bool has_wildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

// The share paths the line names: its translation, then on a 64-bit computer the SysWOW64 one.
struct Try
{
    // The share path that is looked at and acted on.
    std::string path;
    std::string named_locked; // how a locked file is named: translated, or as written
};

// Always gives at least one try, the translated path. A second try is added only on a 64-bit
// computer, and only when the SysWOW64 mapping actually changes the path, so a path outside
// System32 is tried once.
std::vector<Try> tries_of(const ActionContext& context, const RemovalLine& line)
{
    const TranslatedPath translated = translate_removal_path(context.target, line.target);
    // When the script wrote a variable, the report shows the translated path; otherwise it shows
    // the script's own text, so a locked file is reported the way the line named it.
    std::vector<Try> tries{{translated.path, translated.had_variable ? translated.path : line.target}};
    if (context.target.remote_64bit) {
        const std::string wow = system32_to_syswow64(translated.path);
        if (wow != translated.path) {
            tries.push_back({wow, translated.had_variable ? wow : system32_to_syswow64(line.target)});
        }
    }
    return tries;
}

struct Found
{
    std::string path;
    platform::FileInfo info;
};

// Whether a failed look-up means "not there" rather than "cannot be looked at".
bool is_absence(platform::Error e)
{
    return e == err::FileNotFound || e == err::PathNotFound;
}

// The files a [FILE_DEL] path names: every file matching its last part, or the one file. A disk
// that cannot be looked at leaves its error in `error`.
std::vector<Found> files_named(const std::string& path, platform::Error& error)
{
    std::vector<Found> out;
    error = err::Success;
    if (path.empty()) {
        return out;
    }
    platform::FileSystem& files = platform::current().files();
    // The name is whatever follows the last separator; with no separator, npos + 1 wraps to 0 and
    // the whole path is the name.
    const std::string_view name = std::string_view(path).substr(path.find_last_of("\\/") + 1);
    // Without a wildcard the path is checked with stat, which can also find a folder;
    // file_action() catches that case. A missing file gives an empty list and leaves error at
    // Success.
    if (!has_wildcard(name)) {
        platform::FileInfo info;
        if (const platform::Error e = files.stat(path, info); e == err::Success) {
            out.push_back({path, info});
        } else if (!is_absence(e)) {
            error = e;
        }
        return out;
    }
    std::vector<platform::FileInfo> entries;
    if (const platform::Error e = files.find(path, entries); e != err::Success) {
        if (!is_absence(e)) {
            error = e;
        }
        return out;
    }
    // Keeps the trailing separator, so folder + entry.name rebuilds a full path:
    // "\\h\C$\Temp\*.tmp" gives "\\h\C$\Temp\" plus each match.
    const std::string folder = path.substr(0, path.size() - name.size());
    for (platform::FileInfo& entry : entries) {
        // Only plain files are matched; subfolders, the dot entries and names the orv layer calls
        // unsafe are skipped.
        if ((entry.attributes & attr::Directory) != 0 || entry.name == "." || entry.name == ".." ||
            orv::OrvIsUnsafeEntryName(entry.name)) {
            continue;
        }
        out.push_back({folder + entry.name, std::move(entry)});
    }
    // Sorting makes the order of deletion and of reports the same on every run; std::string's <
    // compares bytes and is case-sensitive.
    std::sort(out.begin(), out.end(), [](const Found& a, const Found& b) { return a.path < b.path; });
    return out;
}

std::string file_name_of(std::string_view path)
{
    return std::string(path.substr(path.find_last_of("\\/") + 1));
}

void preview_file(const ActionContext& context, const Found& file, LineResult& result)
{
    const std::string sized = file.path + " (" + size_text(file.info.size) + ")";
    // An earlier line will already have ended the processes of this name (the set compares
    // case-insensitively), so the file counts as free even if it is in use now.
    const bool freed = context.ended != nullptr && context.ended->contains(file_name_of(file.path));
    // Three cases, matching delete_file(): free, then deleted; in use and allowed to end its
    // processes, then ended and deleted, or entered for the restart; otherwise entered for the
    // restart only.
    if (freed || !is_file_in_use(file.path)) {
        result.preview.push_back("would delete file " + sized);
    } else if (context.target.options.TermniateFilesInUse && !is_windows_component(file_name_of(file.path))) {
        result.preview.push_back("would end the processes named " + file_name_of(file.path) +
                                 " (the file is in use), then delete file " + sized +
                                 ", or enter it for deletion at the next restart");
    } else {
        result.preview.push_back("would enter file " + sized + " (in use) for deletion at the next restart");
    }
}

// One file: saved, then deleted, or entered for deletion at the next restart when still in use.
RemovalOutcome delete_file(const ActionContext& context, const Found& file, const std::string& named_locked,
                           LineResult& result)
{
    const RemovalTarget& target = context.target;
    // The copy comes first: if it cannot be kept, nothing is touched and the line fails.
    const SaveResult saved = quarantine_save_file(*context.saves, file.path);
    if (!saved.saved) {
        result.failure = "the copy of " + file.path + " could not be kept, so it was not deleted: " + saved.error;
        return RemovalOutcome::Failed;
    }
    // Ending every process of a Windows component's name would end Windows' own too (a worm's
    // "%win%\services.exe" shares its name with the real one): such a file waits for the restart.
    const std::string name = file_name_of(file.path);
    // Ending processes is tried only for a file in use, with the option on and a name that is not
    // a Windows component. Once done, it cannot be undone, and the journal records it that way.
    if (is_file_in_use(file.path) && target.options.TermniateFilesInUse && !is_windows_component(name) &&
        UmeKillProcess(target.machine, name, target.options)) {
        context.journal->not_undoable("ended the processes named " + name);
    }
    // Checked again, because ending the processes may have freed the file.
    if (is_file_in_use(file.path)) {
        const auto local = local_path_on(target.machine, file.path);
        // The false argument marks a file rather than a folder. A path with no local form on the
        // computer cannot be entered, so the line fails.
        const auto entries = local ? add_restart_entries(target, *local, false) : std::nullopt;
        if (!entries) {
            result.failure = file.path + " is in use and could not be entered for deletion at the next restart: " +
                             orv::OrvGetLastErrorMessage();
            return RemovalOutcome::Failed;
        }
        context.journal->restart_entries(*entries);
        RemovalLine named;
        named.kind = RemovalKind::DeleteFile;
        // Reports the name chosen by file_action(), not the found path.
        named.target = named_locked;
        result.reports.push_back(removal_report(named, RemovalOutcome::OnReboot));
        return RemovalOutcome::OnReboot;
    }
    if (!orv::OrvDeleteFile(file.path)) {
        result.failure = file.path + " could not be deleted: " + orv::OrvGetLastErrorMessage();
        return RemovalOutcome::Failed;
    }
    // The saved place goes into the journal so that the deletion can be put back.
    context.journal->file_deleted(file.path, saved.place);
    RemovalLine named;
    named.kind = RemovalKind::DeleteFile;
    named.target = file.path;
    result.reports.push_back(removal_report(named, RemovalOutcome::Done));
    return RemovalOutcome::Done;
}

struct TreeSize
{
    std::size_t files = 0;
    std::uint64_t bytes = 0;
};

void measure(const std::string& folder, TreeSize& size, int depth)
{
    std::vector<platform::FileInfo> entries;
    // A folder that cannot be listed adds nothing, so the preview's counts may come out low.
    if (platform::current().files().find(orv::OrvJoinPath(folder, "*"), entries) != err::Success) {
        return;
    }
    for (const platform::FileInfo& entry : entries) {
        if (entry.name == "." || entry.name == ".." || orv::OrvIsUnsafeEntryName(entry.name)) {
            continue;
        }
        if ((entry.attributes & attr::Directory) != 0) {
            if (depth < kMaxDepth) {
                measure(orv::OrvJoinPath(folder, entry.name), size, depth + 1);
            }
            continue;
        }
        ++size.files;
        size.bytes += entry.size;
    }
}

} // namespace

// Sizes under 1024 give bytes ("1 byte", "512 bytes"). Sizes under 10 MiB give KB rounded up: 1025
// gives (1025 + 1023) / 1024 = 2, so "2 KB", and 5 MiB gives "5120 KB". Anything larger gives MB
// rounded up: 10485761 gives "11 MB".
std::string size_text(std::uint64_t bytes)
{
    constexpr std::uint64_t kKb = 1024;
    if (bytes < kKb) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    if (bytes < 10 * kKb * kKb) {
        return std::to_string((bytes + kKb - 1) / kKb) + " KB";
    }
    return std::to_string((bytes + kKb * kKb - 1) / (kKb * kKb)) + " MB";
}

// Every try is judged, so the SysWOW64 twin must also pass even when the first path would be used.
// A file pattern is judged both as a pattern and through each file it matches right now; the
// pattern check does not look at component names, but file_delete() does.
std::optional<Refusal> judge_file_line(const ActionContext& context, const RemovalLine& line)
{
    const bool folder = line.kind == RemovalKind::DeleteDir;
    for (const Try& attempt : tries_of(context, line)) {
        const std::string& path = attempt.path;
        if (folder) {
            if (auto refusal = context.guard.folder_delete(path)) {
                return refusal;
            }
            continue;
        }
        if (!has_wildcard(file_name_of(path))) {
            if (auto refusal = context.guard.file_delete(path)) {
                return refusal;
            }
            continue;
        }
        if (auto refusal = context.guard.file_pattern(path)) {
            return refusal;
        }
        // A look-up error is ignored here; file_action() reports it when the line runs.
        platform::Error unused = err::Success;
        for (const Found& file : files_named(path, unused)) {
            if (auto refusal = context.guard.file_delete(file.path)) {
                return refusal;
            }
        }
    }
    return std::nullopt;
}

LineResult file_action(const ActionContext& context, const RemovalLine& line)
{
    LineResult result;
    const std::vector<Try> tries = tries_of(context, line);
    // The first try that names any file decides the line; a later try is looked at only when the
    // earlier ones found nothing.
    for (const Try& attempt : tries) {
        platform::Error error = err::Success;
        const std::vector<Found> files = files_named(attempt.path, error);
        if (error != err::Success) {
            // Not knowing whether the file is there is no "nothing to delete".
            result.failure = attempt.path + " cannot be looked at: " + error_text(error);
            result.preview.push_back("would fail: " + result.failure);
            result.outcome = RemovalOutcome::Failed;
            return result;
        }
        if (files.empty()) {
            continue;
        }
        // Only a path without a wildcard can yield a folder, because a wildcard search skips
        // folders; that is why a single result is the only case checked.
        if (files.size() == 1 && (files.front().info.attributes & attr::Directory) != 0) {
            // A folder cannot be opened as a file and would pass for one in use.
            result.failure = files.front().path + " is a folder, not a file";
            result.preview.push_back("would fail: " + result.failure);
            result.outcome = RemovalOutcome::Failed;
            return result;
        }
        // The outcome starts at Done and is raised to OnReboot by any file that must wait. The
        // first Failed stops the loop, and files already deleted stay deleted.
        result.outcome = RemovalOutcome::Done;
        const bool pattern = has_wildcard(file_name_of(attempt.path));
        for (const Found& file : files) {
            if (context.mode == RemovalMode::Preview) {
                preview_file(context, file, result);
                continue;
            }
            const RemovalOutcome outcome =
                delete_file(context, file, pattern ? file.path : attempt.named_locked, result);
            if (outcome == RemovalOutcome::Failed) {
                result.outcome = outcome;
                return result;
            }
            if (outcome == RemovalOutcome::OnReboot) {
                result.outcome = outcome;
            }
        }
        return result;
    }
    // The outcome stays Absent. The message names the first try, the translated path.
    result.preview.push_back("nothing to delete: no file " + (tries.empty() ? line.target : tries.front().path));
    return result;
}

LineResult folder_action(const ActionContext& context, const RemovalLine& line)
{
    LineResult result;
    const RemovalTarget& target = context.target;
    // Translated once more only to learn whether the line used a variable, which decides the
    // restart fallback below.
    const TranslatedPath translated = translate_removal_path(target, line.target);
    const std::vector<Try> tries = tries_of(context, line);
    for (const Try& attempt : tries) {
        const std::string& path = attempt.path;
        // When no folder is there, stat tells a missing path from one that cannot be read. A file
        // at that path also counts as nothing to delete.
        if (!orv::OrvDirectoryExists(path)) {
            platform::FileInfo info;
            const platform::Error e = platform::current().files().stat(path, info);
            if (e != err::Success && !is_absence(e)) {
                result.failure = path + " cannot be looked at: " + error_text(e);
                result.preview.push_back("would fail: " + result.failure);
                result.outcome = RemovalOutcome::Failed;
                return result;
            }
            continue;
        }
        // A path that gives no names under its share is a drive root, and it fails in Preview as
        // well as Act.
        const auto names = share_relative_names(path);
        if (!names || names->empty()) {
            result.failure = "the root of a drive is never emptied";
            result.outcome = RemovalOutcome::Failed;
            return result;
        }
        if (context.mode == RemovalMode::Preview) {
            TreeSize size;
            measure(path, size, 0);
            result.preview.push_back("would delete folder " + path + " (" + std::to_string(size.files) +
                                     (size.files == 1 ? " file, " : " files, ") + size_text(size.bytes) + ")");
            result.outcome = RemovalOutcome::Done;
            return result;
        }
        // The target's stop token is passed along, so a stop can cut the copy short; an incomplete
        // copy fails the line here.
        const SaveResult saved = quarantine_save_tree(*context.saves, path, target.stop);
        if (!saved.saved) {
            result.failure = "the copy of " + path + " could not be kept, so it was not deleted: " + saved.error;
            result.outcome = RemovalOutcome::Failed;
            return result;
        }
        const bool deleted = delete_folder_keeping_dot_entries(path, target.stop);
        // Also a part deleted can be put back from the copy.
        context.journal->folder_deleted(path, saved.place);
        // A copy of the line keeps the DeleteDir kind, and its target is the path actually used,
        // so the report names the SysWOW64 twin when that one was found.
        RemovalLine named = line;
        named.target = path;
        if (deleted) {
            result.outcome = RemovalOutcome::Done;
            result.reports.push_back(removal_report(named, result.outcome));
            return result;
        }
        // The restart fallback is used only for a path written with a variable and only when no
        // stop was asked for; true marks the entry as a folder.
        if (translated.had_variable && !target.stop.stop_requested()) {
            const auto local = local_path_on(target.machine, path);
            if (const auto entries = local ? add_restart_entries(target, *local, true) : std::nullopt) {
                context.journal->restart_entries(*entries);
                result.outcome = RemovalOutcome::OnReboot;
                result.reports.push_back(removal_report(named, result.outcome));
                return result;
            }
        }
        result.failure = path + " could not be deleted: " + orv::OrvGetLastErrorMessage();
        result.outcome = RemovalOutcome::Failed;
        return result;
    }
    result.preview.push_back("nothing to delete: no folder " + (tries.empty() ? line.target : tries.front().path));
    return result;
}

} // namespace tarvolo::engine
