#pragma once
// The file side of removal scripts: a script path on the computer's administrative share, files
// in use, deletions at the computer's next restart (entered under its local path "C:\..."), and
// the folder delete that keeps dot-entries. The [FILE_DEL] and [DIR_DEL] actions built on them are
// in removal/file_actions.cpp.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/removal_target.h"
#include "engine/script_text.h"

namespace tarvolo::engine {

// The script path translated with the computer's folders; a path without variables is a local
// path of the computer, turned into its share path.
TranslatedPath translate_removal_path(const RemovalTarget& target, std::string_view path);

// The file cannot be opened for exclusive read and write, or is sharing-locked.
bool is_file_in_use(std::string_view share_path);

// Enters the file (or the folder with everything below it) for deletion at the computer's next
// restart, holding the computer's lock; answers the strings it added to the restart list, or
// nothing when it could not.
std::optional<std::vector<std::string>> add_restart_entries(const RemovalTarget& target, std::string_view local_path,
                                                            bool folder);

// The computer's local path of one of its share paths ("\\PC1\C$\a\..\b" -> "C:\b"); nothing when
// the path is on another computer, not on a drive's administrative share, or climbs above it.
std::optional<std::string> local_path_on(std::string_view machine, std::string_view share_path);

// Deletes the folder's contents depth first (read-only files too; names beginning with "." are
// left alone) and then the folder; true when the folder is gone.
bool delete_folder_keeping_dot_entries(std::string_view folder, std::stop_token stop);

} // namespace tarvolo::engine
