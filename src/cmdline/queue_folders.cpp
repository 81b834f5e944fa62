/*
 * Saves and loads a machine queue to and from a named folder below a kind's parent folder, and
 * deletes those folders. Each name is checked with name_problem before any path is built. Save and
 * load share bad_name_text and the presence test on the data file, so both refuse the same names
 * and treat a folder without the data file as holding no usable queue. A single queue folder is
 * removed with remove_all only after is_direct_child, which compares real paths. Every filesystem
 * call here takes an error_code, so none of them throws; a failure shows up either as text or as a
 * false test.
 */
#include "cmdline/queue_folders.h"

#include <system_error>

#include "cmdline/item_names.h"
#include "store/machine_queue_files.h"
#include "store/store_files.h"

namespace tarvolo::cmdline {

namespace {

namespace fs = std::filesystem;

// An error while checking counts as absent, so an unreadable path is treated like a missing one.
bool present(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string files_missing_text(const fs::path& folder)
{
    return "Machine Queue files does not exists in " + folder.string();
}

std::string bad_name_text(std::string_view name)
{
    // Empty text means the name passed name_problem; callers test the text for emptiness.
    if (const auto problem = name_problem(name)) {
        return "\"" + std::string(name) + "\" is no machine queue name: " + *problem;
    }
    return {};
}

} // namespace

fs::path parent_folder(const fs::path& program_folder, QueueKind kind)
{
    // E.g. program folder /opt/tarvolo with CmdLineItem gives /opt/tarvolo/Command Line Actions.
    return program_folder / (kind == QueueKind::SavedQueue ? kSavedQueuesFolder : kCmdLineItemsFolder);
}

store::Table table_of(QueueKind kind)
{
    return kind == QueueKind::SavedQueue ? store::Table::MachineQueueDatabase : store::Table::CmdLineActions;
}

QueueFileResult save_current_machine_queue(store::Session& session, const fs::path& data_folder, std::string_view name,
                                           const fs::path& parent)
{
    if (const std::string bad = bad_name_text(name); !bad.empty()) {
        return {false, bad};
    }
    std::error_code ec;
    if (!fs::is_directory(data_folder, ec)) {
        return {false, "Directory " + data_folder.string() + " does not exists"};
    }
    // A store folder with the index but no data file is refused as damaged. One with neither file
    // goes on to the save, and its result is checked afterwards by looking for the data file in
    // the new folder.
    if (!present(data_folder / store::kMachineQueueDataName) && present(data_folder / store::kMachineQueueIndexName)) {
        return {false, files_missing_text(data_folder)};
    }
    const fs::path folder = parent / std::string(name);
    // The creation error is not tested on its own: the is_directory test that follows covers both
    // a failed creation and a folder that was already there.
    fs::create_directories(folder, ec);
    // is_direct_child compares real paths, so a name that resolves outside the parent, through a
    // link for instance, is refused.
    if (!fs::is_directory(folder, ec) || !is_direct_child(parent, folder)) {
        return {false, "Failed to create path " + folder.string()};
    }
    const store::StoreStatus saved = store::save_machine_queue_files(session, folder);
    if (!saved.ok()) {
        return {false, "Failed to save the machine queue to " + folder.string() + ": " + saved.message()};
    }
    // A save that reports success but leaves no data file is still refused, so success here always
    // means the data file is in the folder.
    if (!present(folder / store::kMachineQueueDataName)) {
        return {false, files_missing_text(folder)};
    }
    return {};
}

QueueFileResult load_machine_queue_from(store::Session& session, std::string_view name, const fs::path& parent)
{
    if (const std::string bad = bad_name_text(name); !bad.empty()) {
        return {false, bad};
    }
    const fs::path folder = parent / std::string(name);
    if (!present(folder / store::kMachineQueueDataName)) {
        // Without the data file there is nothing to load: a folder with the index alone is
        // damaged, one with neither file (or no folder) holds no queue. The queue stays as it is.
        return {false, files_missing_text(present(folder / store::kMachineQueueIndexName) ? parent : folder)};
    }
    if (!store::load_machine_queue_files(session, folder).ok()) {
        return {false, "Failed to load machine queue from file"};
    }
    return {};
}

bool is_direct_child(const fs::path& parent, const fs::path& folder)
{
    std::error_code ec;
    // weakly_canonical resolves the existing part of each path and keeps the rest as written, so a
    // folder not yet created can still be checked.
    const fs::path real_parent = fs::weakly_canonical(parent, ec);
    if (ec) {
        return false;
    }
    const fs::path real_folder = fs::weakly_canonical(folder, ec);
    // A result without a filename, such as a root or a path ending in a separator, is refused.
    if (ec || !real_folder.has_filename()) {
        return false;
    }
    // E.g. parent /p and folder /p/q/../r resolve to /p and /p/r, which is a direct child; folder
    // /p/q/r has parent path /p/q and is refused.
    return real_folder.parent_path() == real_parent;
}

std::string delete_queue_folder(const fs::path& parent, const fs::path& folder)
{
    std::error_code ec;
    // symlink_status does not follow a final link, so a link standing at the folder's place counts
    // as present and then has to pass is_direct_child.
    if (!fs::exists(fs::symlink_status(folder, ec))) {
        // Nothing to delete; the parent still goes when it is left empty.
    } else if (!is_direct_child(parent, folder)) {
        return folder.string() + " was left in place: it is not a folder inside " + parent.string();
    } else {
        fs::remove_all(folder, ec);
        if (ec) {
            return "cannot delete " + folder.string() + ": " + ec.message();
        }
    }
    // Also reached when the folder was already gone, so an empty parent is removed either way.
    if (fs::is_directory(parent, ec) && fs::is_empty(parent, ec)) {
        fs::remove(parent, ec);
    }
    return {};
}

std::string delete_parent_folder(const fs::path& parent)
{
    std::error_code ec;
    // There is no child check here: the whole parent goes, whatever it holds, and a parent that is
    // already missing gives no error.
    fs::remove_all(parent, ec);
    if (ec) {
        return "cannot delete " + parent.string() + ": " + ec.message();
    }
    return {};
}

} // namespace tarvolo::cmdline
