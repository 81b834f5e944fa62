#pragma once
// Saving, deleting and clearing kept machine queues with their rows, the same way for the saved
// queues (MachineQueueDatabase) and the command-line items (CmdLineActions), for the windows and
// tarvolo-cli alike.
//
// A save writes the queue folder first and the row after it, so that a row never names a folder
// that was not written; a row that cannot be written takes its new folder back with it. A rename
// moves the folder: the new one is written, the row rewritten, the old folder deleted.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cmdline/queue_folders.h"
#include "store/named_queues.h"
#include "store/session.h"

namespace tarvolo::cmdline {

struct QueueSave
{
    QueueKind kind = QueueKind::SavedQueue;
    // Edit mode: the name of the row being edited. Add mode: nullopt.
    std::optional<std::string> editing;
    std::string typed_name;
    // The description of a saved queue, or the scan method text of a command-line item.
    std::string detail;
};

enum class SaveRefusal
{
    None,
    NameMissing,   // "Please fill required fields!"
    DetailMissing, // "Please fill required fields!" (the description)
    BadName,       // the name cannot be a folder or a command-line word (text: why)
    NameExists,    // "Name already exists!"
    QueueEmpty,    // "Machine Queue is Empty!"
    TableFailed,   // the row could not be written (text: the store's reason)
    FolderFailed,  // the queue folder could not be written (text: the error text)
    NotFound,      // change_queue: no row has the name
};

struct SaveOutcome
{
    SaveRefusal refusal = SaveRefusal::None;
    std::string name; // the stored name
    std::string text;
    // Something that went wrong after the save succeeded (an old folder left in place).
    std::string warning;

    bool ok() const { return refusal == SaveRefusal::None; }
};

// Checks the request in the order the windows do and saves it (folder, then row).
SaveOutcome save_queue(store::Session& session, const std::filesystem::path& program_folder, const QueueSave& request);

// Renames a kept queue or rewrites its detail without touching what it holds: the row named
// `name` gets `new_typed_name` (its folder moves with it) and/or `detail`. Refusals as for a save;
// NameMissing when there is no row named `name`.
SaveOutcome change_queue(store::Session& session, const std::filesystem::path& program_folder, QueueKind kind,
                         std::string_view name, const std::optional<std::string>& new_typed_name,
                         const std::optional<std::string>& detail);

struct DeleteOutcome
{
    bool found = false;
    // Why the folder stayed or the row could not be deleted; empty when all went.
    std::string problem;
};

// Deletes the row named `name` (ignoring case) and its queue folder, then the kind's folder when
// it is left empty.
DeleteOutcome delete_queue(store::Session& session, const std::filesystem::path& program_folder, QueueKind kind,
                           std::string_view name);
// Empties the kind's table and deletes its folder with all it holds. Empty text when done.
std::string clear_queues(store::Session& session, const std::filesystem::path& program_folder, QueueKind kind);

} // namespace tarvolo::cmdline
