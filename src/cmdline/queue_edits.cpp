/*
 * Saves, renames, deletes and clears named machine queues, keeping each table row in step with its
 * folder below the kind's parent folder. Names go through item_names' stored form and checks
 * before anything is written. Each change runs its checks first, then the folder work, then the
 * row, and undoes folder work it did itself when the row cannot be written. Refusals come back as
 * a SaveOutcome carrying a SaveRefusal and an optional text.
 */
#include "cmdline/queue_edits.h"

#include <system_error>

#include "cmdline/item_names.h"
#include "platform/text.h"
#include "store/store_files.h"

namespace tarvolo::cmdline {

namespace {

namespace fs = std::filesystem;

SaveOutcome refused(SaveRefusal refusal, std::string name, std::string text = {})
{
    // The trailing empty field is the warning, which only a successful save that renamed a row
    // sets.
    return {refusal, std::move(name), std::move(text), {}};
}

bool blank(std::string_view text)
{
    return platform::trim(text).empty();
}

// The folders a row may name: its Path and, when the program folder has moved since it was
// written, the folder its name gives.
std::vector<fs::path> folders_of(const store::NamedQueueRow& row, const fs::path& parent)
{
    // At most two entries, so checking the new one only against the first is enough to avoid a
    // duplicate; the list is empty when the row has no path and an unusable name.
    std::vector<fs::path> folders;
    if (!row.path.empty()) {
        folders.emplace_back(row.path);
    }
    if (!name_problem(row.name)) {
        const fs::path by_name = parent / row.name;
        if (folders.empty() || folders.front() != by_name) {
            folders.push_back(by_name);
        }
    }
    return folders;
}

std::string delete_folders(const store::NamedQueueRow& row, const fs::path& parent)
{
    std::string problem;
    // Every folder is tried even after one fails; only the first failure's text is kept.
    for (const fs::path& folder : folders_of(row, parent)) {
        if (std::string why = delete_queue_folder(parent, folder); !why.empty() && problem.empty()) {
            problem = std::move(why);
        }
    }
    return problem;
}

} // namespace

SaveOutcome save_queue(store::Session& session, const fs::path& program_folder, const QueueSave& request)
{
    const std::string name = stored_name(request.typed_name);
    // Checks run in a fixed order: name missing, detail missing (saved queues only), name form,
    // then the table lookups; an empty name is reported before a missing detail.
    if (name.empty()) {
        return refused(SaveRefusal::NameMissing, name);
    }
    if (request.kind == QueueKind::SavedQueue && blank(request.detail)) {
        return refused(SaveRefusal::DetailMissing, name);
    }
    if (const auto problem = name_problem(name)) {
        return refused(SaveRefusal::BadName, name, *problem);
    }
    const store::Table table = table_of(request.kind);
    // The current row: in edit mode the one being edited (it may have gone meanwhile; the save then adds).
    std::optional<store::NamedQueueRow> current;
    if (request.editing) {
        auto found = store::find_named_queue(session, table, *request.editing);
        if (!found.ok()) {
            return refused(SaveRefusal::TableFailed, name, found.status().message());
        }
        current = std::move(*found);
    }
    // iequals makes a name that differs only in case count as the same row, so the taken test
    // below is skipped for it.
    const bool renamed = !current || !platform::iequals(current->name, name);
    if (renamed) {
        // Edit mode tests too: a rename onto another row's name would overwrite that row's folder.
        auto taken = store::find_named_queue(session, table, name);
        if (!taken.ok()) {
            return refused(SaveRefusal::TableFailed, name, taken.status().message());
        }
        if (*taken) {
            return refused(SaveRefusal::NameExists, name);
        }
    }
    // A save copies the current machine queue, so an empty MachineQueue table is refused before
    // any folder is touched.
    const auto queued = session.count(store::Table::MachineQueue);
    if (!queued.ok()) {
        return refused(SaveRefusal::TableFailed, name, queued.status().message());
    }
    if (*queued == 0) {
        return refused(SaveRefusal::QueueEmpty, name);
    }

    const fs::path parent = parent_folder(program_folder, request.kind);
    const fs::path folder = parent / name;
    std::error_code ec;
    // Remembered so that a failure below removes only a folder this save created, never one that
    // existed before.
    const bool folder_was_there = fs::exists(folder, ec);
    const QueueFileResult saved =
        save_current_machine_queue(session, store::data_folder_of(program_folder), name, parent);
    if (!saved.ok) {
        if (!folder_was_there) {
            delete_queue_folder(parent, folder);
        }
        return refused(SaveRefusal::FolderFailed, name, saved.error);
    }

    const store::NamedQueueRow row{name, request.detail, folder.string()};
    // An edit whose row still exists updates that row under its old name; otherwise a new row is
    // inserted.
    const store::StoreStatus written = current ? store::update_named_queue(session, table, current->name, row)
                                               : store::insert_named_queue(session, table, row);
    if (!written.ok()) {
        if (!folder_was_there) {
            delete_queue_folder(parent, folder);
        }
        return refused(SaveRefusal::TableFailed, name, written.message());
    }
    SaveOutcome outcome{SaveRefusal::None, name, {}, {}};
    // Old folders are removed only after the new folder and row are written; a failure there
    // becomes a warning, not a refusal.
    if (current && renamed) {
        outcome.warning = delete_folders(*current, parent);
    }
    return outcome;
}

SaveOutcome change_queue(store::Session& session, const fs::path& program_folder, QueueKind kind, std::string_view name,
                         const std::optional<std::string>& new_typed_name, const std::optional<std::string>& detail)
{
    const store::Table table = table_of(kind);
    auto found = store::find_named_queue(session, table, name);
    if (!found.ok()) {
        return refused(SaveRefusal::TableFailed, std::string(name), found.status().message());
    }
    if (!*found) {
        return refused(SaveRefusal::NotFound, std::string(name));
    }
    const store::NamedQueueRow current = **found;
    // Without a new name the current one is kept, which leaves renamed false and skips all folder
    // work.
    const std::string new_name = new_typed_name ? stored_name(*new_typed_name) : current.name;
    if (new_name.empty()) {
        return refused(SaveRefusal::NameMissing, new_name);
    }
    if (detail && kind == QueueKind::SavedQueue && blank(*detail)) {
        return refused(SaveRefusal::DetailMissing, new_name);
    }
    if (const auto problem = name_problem(new_name)) {
        return refused(SaveRefusal::BadName, new_name, *problem);
    }
    const fs::path parent = parent_folder(program_folder, kind);
    const fs::path old_folder = parent / current.name;
    const fs::path new_folder = parent / new_name;
    // Unlike save_queue this compares exactly, so a case-only change still moves the folder but
    // skips the taken test, which would find the same row.
    const bool renamed = new_name != current.name;
    std::error_code ec;
    if (renamed) {
        if (!platform::iequals(new_name, current.name)) {
            auto taken = store::find_named_queue(session, table, new_name);
            if (!taken.ok()) {
                return refused(SaveRefusal::TableFailed, new_name, taken.status().message());
            }
            // symlink_status makes anything at the new path, a link included, count as taken even
            // when no row has that name.
            if (*taken || fs::exists(fs::symlink_status(new_folder, ec))) {
                return refused(SaveRefusal::NameExists, new_name);
            }
        }
        // The old folder must sit directly below the parent before it is moved.
        if (!is_direct_child(parent, old_folder)) {
            return refused(SaveRefusal::FolderFailed, new_name,
                           "Machine Queue files does not exists in " + old_folder.string());
        }
        fs::rename(old_folder, new_folder, ec);
        if (ec) {
            return refused(SaveRefusal::FolderFailed, new_name,
                           "cannot move " + old_folder.string() + " to " + new_folder.string() + ": " + ec.message());
        }
    }
    const store::NamedQueueRow row{new_name, detail ? *detail : current.detail, new_folder.string()};
    if (const store::StoreStatus written = store::update_named_queue(session, table, current.name, row);
        !written.ok()) {
        if (renamed) {
            // The folder is moved back to match the unchanged row; an error from this move is not
            // reported.
            fs::rename(new_folder, old_folder, ec);
        }
        return refused(SaveRefusal::TableFailed, new_name, written.message());
    }
    return {SaveRefusal::None, new_name, {}, {}};
}

DeleteOutcome delete_queue(store::Session& session, const fs::path& program_folder, QueueKind kind,
                           std::string_view name)
{
    DeleteOutcome outcome;
    const store::Table table = table_of(kind);
    auto found = store::find_named_queue(session, table, name);
    if (!found.ok()) {
        outcome.problem = found.status().message();
        return outcome;
    }
    // A missing row is not an error: found stays false and problem stays empty.
    if (!*found) {
        return outcome;
    }
    outcome.found = true;
    // Folders go first; if removing the row then fails, its message replaces any folder problem.
    outcome.problem = delete_folders(**found, parent_folder(program_folder, kind));
    if (const store::StoreStatus removed = store::delete_named_queue(session, table, (*found)->name); !removed.ok()) {
        outcome.problem = removed.message();
    }
    return outcome;
}

std::string clear_queues(store::Session& session, const fs::path& program_folder, QueueKind kind)
{
    // Every row of the kind's table is deleted before the whole parent folder; when the rows
    // cannot be deleted the folders are left alone.
    auto emptied = session.execute("DELETE FROM " + store::qualified_name(store::table_def(table_of(kind))));
    if (!emptied.ok()) {
        return emptied.status().message();
    }
    return delete_parent_folder(parent_folder(program_folder, kind));
}

} // namespace tarvolo::cmdline
