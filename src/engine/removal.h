#pragma once
// The removal-script interpreter (TNetworkCleanThread.UmeExecuteCleanFromActionList and the
// worker's removal of one threat): registry keys and values deleted, created or written, files
// and folders deleted with their copies and restart entries, processes ended, services deleted,
// restarts asked for. The tags, their arguments and report texts are the table of removal_line.h.
//
// One threat's script is all or nothing: before any line runs, the removal guard judges every
// line, and one refused line keeps the whole threat untouched. Every item a line destroys is
// copied first (to the threat's quarantine folder, or with quarantine off to a roll-back copy
// that goes away afterwards); an item whose copy fails is not destroyed. When a line fails after
// earlier ones changed the computer, those changes are put back from the copies.
// A preview runs the same judgement and reads the computer to say what each line would do.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job.h"
#include "engine/removal/actions.h"
#include "engine/removal_line.h"
#include "engine/removal_target.h"

namespace tarvolo::engine {

class ComputerLocks;
struct StageContext;

struct ScriptLine
{
    std::size_t number = 0; // counted from 1
    std::string text;
    std::optional<Refusal> refusal;
    LineResult result;
};

struct ScriptOutcome
{
    enum class Verdict
    {
        Removed,    // every line done or nothing to do
        Refused,    // the guard refused a line: nothing ran
        RolledBack, // a line failed: the lines before it were put back
        Previewed,  // nothing ran: the lines say what they would do
    };
    Verdict verdict = Verdict::Removed;
    std::vector<ScriptLine> lines; // the lines judged, then those that ran (or were previewed)
    // Refused and RolledBack: which line, why, and what was put back or could not be.
    std::string failure;
};

ScriptOutcome run_removal_script(const RemovalTarget& target, std::string_view action_list,
                                 std::string_view threat_name, RemovalMode mode = RemovalMode::Act);

// The texts of a preview, one per line of the script (and per file of a wildcard):
// "line 2 [FILE_DEL]=%win%\x.exe: would delete file \\PC1\C$\Windows\x.exe (12 KB)".
std::vector<std::string> preview_texts(const ScriptOutcome& outcome);

struct RemovalResult
{
    RemovalOutcome outcome = RemovalOutcome::Failed;
    // The text of the outcome as the action table words it (empty when the outcome has none),
    // whatever the detail setting says; for a wildcard the first file's.
    std::string report;
    std::vector<std::string> reports;
    std::string failure; // why a failed or refused line did nothing
};

// Runs one line as a script of its own; never throws.
RemovalResult execute_removal_line(const RemovalTarget& target, std::string_view line, std::string_view threat_name);

// The report text the worker turns into a status row: the outcome's text when "Report detailed
// scan results" is on, else empty.
std::string UmeExecuteCleanFromActionList(const RemovalTarget& target, std::string_view line,
                                          std::string_view threat_name);

// The target of a worker's removal lines: its computer, folders, logged-on user and options,
// quarantine as "Quarantine Malware on Removal (Signature Threats Detected)" says.
RemovalTarget removal_target(const StageContext& context, ComputerLocks* locks);

// What the dispatcher puts into WorkerParams::removal_script. One `locks` object per job: workers
// of the job on the same computer then take turns at its restart entries.
RemovalScriptHook make_removal_script_hook(std::shared_ptr<ComputerLocks> locks, RemovalMode mode = RemovalMode::Act);

} // namespace tarvolo::engine
