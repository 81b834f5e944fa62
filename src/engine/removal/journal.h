#pragma once
// What one threat's removal changed on a computer, with what it takes to put each change back:
// the copies of deleted files, folders, keys and values, the restart entries it added, and what
// it created. When a later line of the threat fails, the journal rolls the earlier ones back, the
// newest first. Ended processes, deleted services and requested restarts cannot be undone; they
// are named instead.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/removal_target.h"
#include "engine/script_grammar.h"

namespace tarvolo::engine {

struct RollbackReport
{
    std::vector<std::string> failed;       // changes that could not be put back, each with why
    std::vector<std::string> not_undoable; // what no rollback can undo
};

class RemovalJournal final
{
public:
    void file_deleted(std::string share_path, std::filesystem::path copy);
    // A folder whose tree was copied to `copy` and then deleted, wholly or in part.
    void folder_deleted(std::string share_path, std::filesystem::path copy);
    // The strings one removal line appended to the computer's restart list.
    void restart_entries(std::vector<std::string> entries);
    // A key or value saved to `regfile` before it was deleted or overwritten.
    void registry_replaced(RegistryRoot root, std::string key, std::optional<std::string> value,
                           std::filesystem::path regfile);
    void key_created(RegistryRoot root, std::string key);
    void value_created(RegistryRoot root, std::string key, std::string value);
    void not_undoable(std::string what);

    bool empty() const { return m_entries.empty(); }

    // Puts every change back, the newest first; goes on after a failure.
    RollbackReport roll_back(const RemovalTarget& target) const;

private:
    enum class Kind
    {
        FileDeleted,
        FolderDeleted,
        RestartEntries,
        RegistryReplaced,
        KeyCreated,
        ValueCreated,
        NotUndoable,
    };
    struct Entry
    {
        Kind kind;
        std::string path{}; // share path, key, or the words of what cannot be undone
        std::filesystem::path copy{};
        RegistryRoot root = RegistryRoot::None;
        std::optional<std::string> value{};
        std::vector<std::string> entries{};
    };
    std::vector<Entry> m_entries;
};

} // namespace tarvolo::engine
