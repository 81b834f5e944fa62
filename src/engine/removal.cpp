#include "engine/removal.h"

#include <chrono>
#include <exception>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>

#include "engine/computer_locks.h"
#include "engine/quarantine.h"
#include "engine/script_text.h"
#include "engine/stage_context.h"
#include "platform/platform.h"
#include "settings/options.h"

namespace tarvolo::engine {

namespace {

using Verdict = ScriptOutcome::Verdict;

std::string line_name(const ScriptLine& line)
{
    return "line " + std::to_string(line.number) + " (" + line.text + ")";
}

// With quarantine off a removal still copies what it destroys, so that it can roll back; the
// copies live beside the quarantine, in a folder of this run only, and go when the threat is done.
class RollbackCopies final
{
public:
    RollbackCopies(const RemovalTarget& target, std::string_view threat_name)
    {
        std::ostringstream name;
        name << std::hex << std::hash<std::thread::id>{}(std::this_thread::get_id()) << "-"
             << std::chrono::steady_clock::now().time_since_epoch().count();
        m_root = target.quarantine_root.parent_path() / "Rollback" / name.str();
        m_folder.emplace(m_root, target.machine, threat_name);
    }
    ~RollbackCopies()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    RollbackCopies(const RollbackCopies&) = delete;
    RollbackCopies& operator=(const RollbackCopies&) = delete;
    const QuarantineFolder& folder() const { return *m_folder; }

private:
    std::filesystem::path m_root;
    std::optional<QuarantineFolder> m_folder;
};

std::string rolled_back_text(const ScriptLine& failed, const RemovalJournal& journal, const RollbackReport& report)
{
    std::string text = "Removal failed at " + line_name(failed) + ": " + failed.result.failure;
    text += journal.empty() ? "; nothing was changed" : "; the changes of the lines before it were rolled back";
    if (!report.not_undoable.empty()) {
        text += "; not undone:";
        for (const std::string& what : report.not_undoable) {
            text += " " + what + ";";
        }
        text.pop_back();
    }
    if (!report.failed.empty()) {
        text += "; not put back:";
        for (const std::string& what : report.failed) {
            text += " " + what + ";";
        }
        text.pop_back();
    }
    return text;
}

ScriptOutcome run_script(const RemovalTarget& target, std::string_view action_list, std::string_view threat_name,
                         RemovalMode mode)
{
    ScriptOutcome outcome;
    const RemovalGuard guard(target.machine, target.variables, target.remote_64bit);
    std::vector<RemovalLine> parsed;
    std::size_t number = 0;
    for (std::string& text : split_script_lines(action_list)) {
        ++number;
        if (text.empty()) {
            continue;
        }
        parsed.push_back(parse_removal_line(text));
        outcome.lines.push_back({number, std::move(text), std::nullopt, {}});
    }

    // Every line is judged before any runs: one refusal keeps the whole threat as it is.
    const ActionContext judging{target, mode, guard};
    const ScriptLine* first_refused = nullptr;
    std::size_t refused = 0;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        outcome.lines[i].refusal = judge_line(judging, parsed[i]);
        if (outcome.lines[i].refusal) {
            ++refused;
            first_refused = first_refused ? first_refused : &outcome.lines[i];
        }
    }
    if (first_refused != nullptr) {
        outcome.verdict = Verdict::Refused;
        outcome.failure =
            "Removal refused, nothing changed: " + line_name(*first_refused) + " " + first_refused->refusal->text();
        if (refused > 1) {
            outcome.failure += " (and " + std::to_string(refused - 1) + " more refused lines)";
        }
        return outcome;
    }

    if (mode == RemovalMode::Preview) {
        outcome.verdict = Verdict::Previewed;
        std::set<std::string, platform::ILess> ended;
        ActionContext previewing{target, mode, guard};
        previewing.ended = &ended;
        for (std::size_t i = 0; i < parsed.size() && !target.stop.stop_requested(); ++i) {
            outcome.lines[i].result = run_action(previewing, parsed[i]);
            if (parsed[i].kind == RemovalKind::KillProcess && outcome.lines[i].result.outcome == RemovalOutcome::Done) {
                ended.insert(parsed[i].target);
            }
        }
        return outcome;
    }

    std::optional<QuarantineFolder> quarantine;
    std::optional<RollbackCopies> rollback;
    if (target.quarantine) {
        quarantine.emplace(target.quarantine_root, target.machine, threat_name);
    } else {
        rollback.emplace(target, threat_name);
    }
    RemovalJournal journal;
    const ActionContext acting{target, mode, guard, quarantine ? &*quarantine : &rollback->folder(), &journal};
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        if (target.stop.stop_requested()) {
            break;
        }
        ScriptLine& line = outcome.lines[i];
        line.result = run_action(acting, parsed[i]);
        if (line.result.outcome != RemovalOutcome::Failed) {
            continue;
        }
        const RollbackReport report = journal.roll_back(target);
        outcome.verdict = Verdict::RolledBack;
        outcome.failure = rolled_back_text(line, journal, report);
        outcome.lines.resize(i + 1);
        return outcome;
    }
    return outcome;
}

} // namespace

ScriptOutcome run_removal_script(const RemovalTarget& target, std::string_view action_list,
                                 std::string_view threat_name, RemovalMode mode)
{
    // Waits inside a line (a service stopping, the pause before its delete) end with the worker.
    const platform::CancelScope cancel(target.stop);
    try {
        return run_script(target, action_list, threat_name, mode);
    } catch (const std::exception& error) {
        // Only an unexpected failure (memory) gets here.
        ScriptOutcome outcome;
        outcome.verdict = Verdict::RolledBack;
        outcome.failure = std::string("Removal stopped by an unexpected error: ") + error.what();
        return outcome;
    }
}

std::vector<std::string> preview_texts(const ScriptOutcome& outcome)
{
    std::vector<std::string> texts;
    for (const ScriptLine& line : outcome.lines) {
        const std::string lead = "line " + std::to_string(line.number) + " " + line.text + ": ";
        if (line.refusal) {
            texts.push_back(lead + line.refusal->text());
            continue;
        }
        if (outcome.verdict == Verdict::Refused) {
            texts.push_back(lead + "would not run: another line of the threat is refused, nothing is removed");
            continue;
        }
        for (const std::string& what : line.result.preview) {
            texts.push_back(lead + what);
        }
    }
    return texts;
}

RemovalResult execute_removal_line(const RemovalTarget& target, std::string_view line, std::string_view threat_name)
{
    const ScriptOutcome outcome = run_removal_script(target, line, threat_name);
    RemovalResult result;
    if (outcome.lines.empty()) {
        result.outcome = outcome.verdict == Verdict::RolledBack ? RemovalOutcome::Failed : RemovalOutcome::Absent;
        result.failure = outcome.failure;
        return result;
    }
    const ScriptLine& only = outcome.lines.front();
    if (only.refusal) {
        result.failure = only.refusal->text();
        return result;
    }
    result.outcome = only.result.outcome;
    result.reports = only.result.reports;
    result.report = result.reports.empty() ? std::string() : result.reports.front();
    result.failure = only.result.failure;
    return result;
}

std::string UmeExecuteCleanFromActionList(const RemovalTarget& target, std::string_view line,
                                          std::string_view threat_name)
{
    RemovalResult result = execute_removal_line(target, line, threat_name);
    return target.options.ReportDetailStatus ? std::move(result.report) : std::string();
}

RemovalTarget removal_target(const StageContext& context, ComputerLocks* locks)
{
    return RemovalTarget{
        context.params.machine,
        context.vars,
        context.options,
        context.user_sid,
        context.remote_64bit,
        context.params.quarantine_root,
        context.options.QuarantineSignatureMalwareOnRemoval,
        context.stop,
        locks,
    };
}

RemovalScriptHook make_removal_script_hook(std::shared_ptr<ComputerLocks> locks, RemovalMode mode)
{
    return [locks = std::move(locks), mode](StageContext& context, std::string_view action_list,
                                            std::string_view threat_name) {
        const ScriptOutcome outcome =
            run_removal_script(removal_target(context, locks.get()), action_list, threat_name, mode);
        RemovalRun run;
        run.removed = outcome.verdict == Verdict::Removed;
        run.failure = outcome.failure;
        for (const ScriptLine& line : outcome.lines) {
            run.reports.insert(run.reports.end(), line.result.reports.begin(), line.result.reports.end());
        }
        if (mode == RemovalMode::Preview) {
            run.preview = preview_texts(outcome);
        }
        return run;
    };
}

} // namespace tarvolo::engine
