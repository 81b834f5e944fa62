#pragma once
// What the scan wizards need beyond the machine queue's entry rules: the lines of a names box
// checked one by one (bad lines reported with their line numbers, good ones kept), the entry of
// the single-host window, removing single entries, and the text that lists left-out lines.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/machine_queue.h"
#include "dispatch/queue_import.h"
#include "store/session.h"

namespace tarvolo::dispatch {

struct TypedLine
{
    int line = 0;
    std::string text; // as typed: untrimmed, commas still in it
};

struct TypedLines
{
    std::vector<TypedLine> names;
    std::vector<ImportProblem> problems;
};

// The lines of a names box (LF or CR LF). Blank lines are skipped; a line whose name (commas
// deleted, blanks around it ignored) cannot reach a computer is reported with its number.
TypedLines split_typed_lines(std::string_view box);

// The single-host window's entry: reachable (0), the typed domain and host, the resolved address
// or empty, every other field empty.
QueueEntry single_host_entry(std::string_view domain, std::string_view host, const ForwardResolver& resolve);

// Deletes the entry with this ID (exactly that row, also when other rows share its name).
// NotFound when there is none.
store::StoreStatus delete_queue_entry(store::Session& session, std::int64_t id);

// "N line(s) of SOURCE were left out:" and then "line L: reason" per problem ("reason" alone for
// line 0; at most `max_listed`, then "... and K more"); lines end with "\r". Empty when there is
// no problem.
std::string left_out_text(std::span<const ImportProblem> problems, std::string_view source,
                          std::size_t max_listed = 10);

} // namespace tarvolo::dispatch
