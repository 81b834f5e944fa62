#pragma once
// The computer's list of deletions at its next restart (the value PendingFileRenameOperations of
// the Session Manager key) as its strings, so that a removal that rolls back can take out exactly
// the entries it added. Callers hold the computer's lock around a read, an
// append and the read after it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::engine {

// The strings of the list (pairs of path and new path, "" for a delete); an empty list when the
// value does not exist; nothing when the registry cannot be read.
std::optional<std::vector<std::string>> read_restart_entries(std::string_view machine);

// The strings `after` holds beyond `before` when `before` is its beginning (what one append added).
std::vector<std::string> appended_entries(const std::vector<std::string>& before,
                                          const std::vector<std::string>& after);

// Takes the last run of `entries` out of the list; true when it was there and the list was
// written back (or the run was not there: nothing to take out).
bool remove_restart_entries(std::string_view machine, const std::vector<std::string>& entries);

} // namespace tarvolo::engine
