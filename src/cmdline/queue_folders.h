#pragma once
// The folders beside the program that keep machine queues: "Machine Queue Database" for the
// saved queues of the load/save window, "Command Line Actions" for the command-line items. A kept
// queue is the folder parent/NAME holding "MachineQueue.dat" and "MachineQueue.idx" (see
// store/machine_queue_files.h), saved from and loaded into the store's machine queue.
//
// Nothing here follows a name out of its parent folder: a queue folder is written or deleted
// only when its real path is a direct child of the parent's real path.

#include <filesystem>
#include <string>
#include <string_view>

#include "store/schema.h"
#include "store/session.h"

namespace tarvolo::cmdline {

enum class QueueKind
{
    SavedQueue,  // MachineQueueDatabase, below "Machine Queue Database"
    CmdLineItem, // CmdLineActions, below "Command Line Actions"
};

inline constexpr std::string_view kSavedQueuesFolder = "Machine Queue Database";
inline constexpr std::string_view kCmdLineItemsFolder = "Command Line Actions";

// The program folder followed by the kind's folder.
std::filesystem::path parent_folder(const std::filesystem::path& program_folder, QueueKind kind);
store::Table table_of(QueueKind kind);

struct QueueFileResult
{
    bool ok = true;
    std::string error; // the text shown when !ok
};

// Copies the store's machine queue into parent/name. The store folder is `data_folder`.
QueueFileResult save_current_machine_queue(store::Session& session, const std::filesystem::path& data_folder,
                                           std::string_view name, const std::filesystem::path& parent);
// Replaces the store's machine queue by the copy in parent/name. A folder without
// "MachineQueue.dat" (also one holding neither file) is refused and the queue left as it was.
QueueFileResult load_machine_queue_from(store::Session& session, std::string_view name,
                                        const std::filesystem::path& parent);

// True when `folder`, by its real path, lies directly inside `parent` (by its real path).
bool is_direct_child(const std::filesystem::path& parent, const std::filesystem::path& folder);
// Deletes `folder` with all it holds, only when it is a direct child of `parent`; then `parent`
// itself when that left it empty. Empty text when done (or nothing was there), else why not.
std::string delete_queue_folder(const std::filesystem::path& parent, const std::filesystem::path& folder);
// Deletes `parent` with all it holds (Clear All). Empty text when done, else why not.
std::string delete_parent_folder(const std::filesystem::path& parent);

} // namespace tarvolo::cmdline
