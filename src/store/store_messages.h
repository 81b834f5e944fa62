#pragma once
// Texts the program shows about the store. Lines end with a bare carriage return, as every
// message text of the program does.

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvolo::store {

inline constexpr std::string_view kTablesLockedCaption = "Tables Locked";
inline constexpr std::string_view kFailedToOpenDatabaseCaption = "Failed To Open Database";
inline constexpr int kFailedToOpenDatabaseLines = 5;

// The question asked when a table cannot be emptied. `extra_blank_line` adds the empty line
// after "...restart app." that the operating system's own warning box shows.
std::string tables_locked_text(const std::filesystem::path& program_folder, bool extra_blank_line = false);
// The same explanation as a notice, without the question: a change of rows that a lock stopped.
std::string tables_locked_notice(const std::filesystem::path& program_folder);
// Shown when OpenDatabase answered false.
std::string failed_to_open_database_text();

} // namespace tarvolo::store
