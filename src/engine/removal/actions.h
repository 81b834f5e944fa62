#pragma once
// The actions of removal lines, in two modes: acting on the computer, every item copied before it
// is destroyed and every change written to the threat's journal; and previewing, which only reads
// the computer and says what acting would do. Before either, judge_line() asks the guard about
// everything the line would touch.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/removal/guard.h"
#include "engine/removal/journal.h"
#include "engine/removal_line.h"
#include "engine/removal_target.h"
#include "platform/text.h"

namespace tarvolo::engine {

class QuarantineFolder;

enum class RemovalMode
{
    Act,
    Preview,
};

struct ActionContext
{
    const RemovalTarget& target;
    RemovalMode mode = RemovalMode::Act;
    const RemovalGuard& guard;
    const QuarantineFolder* saves = nullptr; // Act: where a destroyed item is copied first
    RemovalJournal* journal = nullptr;       // Act: where every change is written
    // Preview: the processes earlier lines would end, so that their files would be free by then.
    const std::set<std::string, platform::ILess>* ended = nullptr;
};

struct LineResult
{
    RemovalOutcome outcome = RemovalOutcome::Absent;
    std::vector<std::string> reports; // the action table's texts of what was done (one per file)
    std::string failure;              // why a Failed line failed
    std::vector<std::string> preview; // Preview: what acting would do
};

// Why the line must not run on this computer; nothing when it may.
std::optional<Refusal> judge_line(const ActionContext& context, const RemovalLine& line);
// Runs (or previews) a line the guard allowed.
LineResult run_action(const ActionContext& context, const RemovalLine& line);

// The per-kind actions behind run_action().
std::optional<Refusal> judge_file_line(const ActionContext& context, const RemovalLine& line);
LineResult file_action(const ActionContext& context, const RemovalLine& line);
LineResult folder_action(const ActionContext& context, const RemovalLine& line);
LineResult registry_action(const ActionContext& context, const RemovalLine& line);

// "12 KB", "512 bytes", "3 MB".
std::string size_text(std::uint64_t bytes);

} // namespace tarvolo::engine
