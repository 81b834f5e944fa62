/*
 * Keeps the list of changes one threat's removal made and puts them back on request. Each
 * recording method appends one Entry; which fields it fills depends on its Kind: the share path or
 * key, the saved copy, the root, the value name, or the restart strings. roll_back walks the
 * entries newest first and dispatches on Kind. copy_back and tree_back put files and saved folder
 * trees back, a saved .reg file is imported again, created keys and values are deleted, and
 * not-undoable entries are only named. A failed step is added to the report and the walk goes on.
 */
#include "engine/removal/journal.h"

#include <mutex>

#include "engine/computer_locks.h"
#include "engine/quarantine.h"
#include "engine/removal/guard.h"
#include "engine/removal/restart_entries.h"
#include "engine/removal_registry.h"
#include "engine/restore_reader.h"
#include "orv/files.h"
#include "orv/last_error.h"
#include "orv/paths.h"
#include "orv/regfile_writer.h"

namespace tarvolo::engine {

namespace {

// Puts one saved file back at share_path, overwriting whatever is there now. The folder chain
// comes first because a later line may have deleted the file's folder as well. If that step fails,
// no copy is tried.
bool copy_back(const std::filesystem::path& copy, const std::string& share_path, std::string& error)
{
    if (orv::OrvForceDirectories(orv::OrvExtractFilePath(share_path)) &&
        orv::OrvCopyFile(native_path_text(copy), share_path, orv::OrvCopyOverwrite)) {
        return true;
    }
    // error is written only on failure, and callers append it after "path: ".
    error = orv::OrvGetLastErrorMessage();
    return false;
}

// The saved tree back below the folder's share path, through the same checks restore makes.
void tree_back(const std::filesystem::path& copy, const std::string& share_path, std::stop_token stop,
               RollbackReport& report)
{
    // Without the root folder nothing below it can be restored, so one failure is reported and
    // nothing more is tried.
    if (!orv::OrvForceDirectories(share_path)) {
        report.failed.push_back(share_path + ": " + orv::OrvGetLastErrorMessage());
        return;
    }
    // Entries the reader refuses to restore are reported as failures, and the good entries are
    // still restored.
    const SavedEntries saved = read_saved_files(copy, stop);
    for (const std::string& refused : saved.refused) {
        report.failed.push_back(refused);
    }
    for (const SavedEntry& entry : saved.entries) {
        // The entry's names are the parts below the tree's root, joined with backslashes:
        // "\\PC1\C$\Evil" with {"sub", "a.dll"} gives "\\PC1\C$\Evil\sub\a.dll".
        std::string destination = share_path;
        for (const std::string& name : entry.names) {
            destination += "\\" + name;
        }
        std::string error;
        // A saved folder entry only recreates the folder. A file entry is copied back.
        if (entry.folder ? !orv::OrvForceDirectories(destination) : !copy_back(entry.source, destination, error)) {
            // error stays empty when recreating a folder failed, so the last system error gives
            // the reason.
            report.failed.push_back(destination + ": " + (error.empty() ? orv::OrvGetLastErrorMessage() : error));
        }
    }
}

} // namespace

void RemovalJournal::file_deleted(std::string share_path, std::filesystem::path copy)
{
    // The aggregate's fields, in order: kind, path, copy, root, value, entries. Fields left out
    // keep their defaults.
    m_entries.push_back({Kind::FileDeleted, std::move(share_path), std::move(copy)});
}

void RemovalJournal::folder_deleted(std::string share_path, std::filesystem::path copy)
{
    m_entries.push_back({Kind::FolderDeleted, std::move(share_path), std::move(copy)});
}

void RemovalJournal::restart_entries(std::vector<std::string> entries)
{
    // Only the strings are kept; path, copy, root and value are left empty.
    m_entries.push_back({Kind::RestartEntries, {}, {}, RegistryRoot::None, std::nullopt, std::move(entries)});
}

void RemovalJournal::registry_replaced(RegistryRoot root, std::string key, std::optional<std::string> value,
                                       std::filesystem::path regfile)
{
    // The key goes in path and the saved .reg file in copy; value is empty when a whole key was
    // saved.
    m_entries.push_back({Kind::RegistryReplaced, std::move(key), std::move(regfile), root, std::move(value)});
}

void RemovalJournal::key_created(RegistryRoot root, std::string key)
{
    m_entries.push_back({Kind::KeyCreated, std::move(key), {}, root});
}

void RemovalJournal::value_created(RegistryRoot root, std::string key, std::string value)
{
    m_entries.push_back({Kind::ValueCreated, std::move(key), {}, root, std::move(value)});
}

void RemovalJournal::not_undoable(std::string what)
{
    // The words go in path, and roll_back lists them under not_undoable.
    m_entries.push_back({Kind::NotUndoable, std::move(what)});
}

// Reads the entries without removing them; the report holds every failure, in the order the
// entries were undone.
RollbackReport RemovalJournal::roll_back(const RemovalTarget& target) const
{
    RollbackReport report;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const Entry& entry = *it;
        std::string error;
        // Used only by the KeyCreated and ValueCreated cases.
        const RegistryLine where{target.machine, entry.root, entry.path, target.user_sid};
        switch (entry.kind) {
        case Kind::FileDeleted:
            if (!copy_back(entry.copy, entry.path, error)) {
                report.failed.push_back(entry.path + ": " + error);
            }
            break;
        case Kind::FolderDeleted:
            tree_back(entry.copy, entry.path, target.stop, report);
            break;
        case Kind::RestartEntries: {
            // Holds the computer's lock, when the target has locks, while the restart list is
            // rewritten. The lock is released when this case's braces close.
            std::unique_lock<std::mutex> lock;
            if (target.locks != nullptr) {
                lock = std::unique_lock(target.locks->of(target.machine));
            }
            if (!remove_restart_entries(target.machine, entry.entries)) {
                report.failed.push_back("the entries for deletion at the next restart: " +
                                        orv::OrvGetLastErrorMessage());
            }
            break;
        }
        case Kind::RegistryReplaced: {
            std::vector<std::string> errors;
            // user_sid is passed so that a saved HKCU key goes back below the same user's hive.
            const bool applied =
                orv::OrvImportRegFile(target.machine, native_path_text(entry.copy), errors, target.user_sid);
            // The import counts as failed if it returns false or reports any error. The report
            // shows the first error.
            if (!applied || !errors.empty()) {
                report.failed.push_back(registry_item_text(entry.root, entry.path) +
                                        (entry.value ? " -> " + *entry.value : std::string()) + ": " +
                                        (errors.empty() ? orv::OrvGetLastErrorMessage() : errors.front()));
            }
            break;
        }
        case Kind::KeyCreated:
            if (!UmeDeleteRegistryKey(where)) {
                report.failed.push_back(registry_item_text(entry.root, entry.path) + ": the created key stays");
            }
            break;
        case Kind::ValueCreated:
            // A ValueCreated entry always has a value, because value_created stores one.
            if (!UmeDeleteRegistryValue(where, *entry.value)) {
                report.failed.push_back(registry_item_text(entry.root, entry.path) + " -> " + *entry.value +
                                        ": the written value stays");
            }
            break;
        case Kind::NotUndoable:
            report.not_undoable.push_back(entry.path);
            break;
        }
    }
    return report;
}

} // namespace tarvolo::engine
