// The guard's judgement of a line, and the lines that act on the computer's running system: ending
// processes, deleting a service (and then its own program, as a file line would), asking for a
// restart or shut-down. None of them can be undone, so each is written to the journal as such.

#include "engine/removal/actions.h"
#include "engine/removal_files.h"
#include "engine/removal_system.h"
#include "settings/options.h"

namespace tarvolo::engine {

namespace {

using enum RemovalKind;

// First counts the processes named by the target, so a preview can say how many would end and a
// line with nothing running does nothing.
LineResult kill_processes(const ActionContext& context, const RemovalLine& line)
{
    LineResult result;
    const RemovalTarget& target = context.target;
    const auto running = UmeCountProcesses(target.machine, line.target, target.options);
    // A count that cannot be taken fails the line in preview and in a real run alike.
    if (!running) {
        result.failure = "the processes of " + std::string(target.machine) + " cannot be listed";
        result.preview.push_back("would fail: " + result.failure);
        result.outcome = RemovalOutcome::Failed;
        return result;
    }
    // Leaves the outcome at its default and adds no report: there is nothing to end.
    if (*running == 0) {
        result.preview.push_back("nothing to end: no process named " + line.target + " runs");
        return result;
    }
    if (context.mode == RemovalMode::Preview) {
        result.preview.push_back("would end " + std::to_string(*running) +
                                 (*running == 1 ? " process named " : " processes named ") + line.target);
        result.outcome = RemovalOutcome::Done;
        return result;
    }
    const bool ended = UmeKillProcess(target.machine, line.target, target.options);
    // Recorded whether or not every process ended. Any process that did end cannot be brought
    // back, so a rollback names it.
    context.journal->not_undoable("ended the processes named " + line.target);
    if (!ended) {
        result.failure = "not every process named " + line.target + " could be ended";
        result.outcome = RemovalOutcome::Failed;
        return result;
    }
    result.outcome = RemovalOutcome::Done;
    result.reports.push_back(removal_report(line, result.outcome));
    return result;
}

// The program a service runs from the system folder, as a [FILE_DEL] of its local path would name it.
std::optional<RemovalLine> program_line(const RemovalTarget& target, const std::string& program)
{
    // An empty program, or one with no local path on this computer, gives no file line.
    const auto local = program.empty() ? std::nullopt : local_path_on(target.machine, program);
    if (!local) {
        return std::nullopt;
    }
    // Built like a written [FILE_DEL] line, so the guard and file_action treat the service's
    // program as they treat any file line.
    RemovalLine line;
    line.kind = DeleteFile;
    line.tag = "[FILE_DEL]";
    line.tag_at_start = true;
    line.target = *local;
    return line;
}

LineResult delete_service(const ActionContext& context, const RemovalLine& line)
{
    LineResult result;
    const RemovalTarget& target = context.target;
    if (context.mode == RemovalMode::Preview) {
        result.preview.push_back("would stop and delete the service " + line.target);
        result.outcome = RemovalOutcome::Done;
        const auto program = program_line(target, UmeServiceProgram(target.machine, line.target));
        // judge_file_line returns a refusal, so the program is previewed only when the guard
        // allows it.
        if (program && !judge_file_line(context, *program)) {
            // The service is stopped by then: its program is no longer in use.
            std::set<std::string, platform::ILess> freed;
            // A copy of the set of ended names: the caller's set stays as it was, and the
            // program's file name is added only for this preview.
            if (context.ended != nullptr) {
                freed = *context.ended;
            }
            // The file name after the last backslash: "C:\Windows\System32\evil.exe" gives
            // "evil.exe". With no backslash, npos + 1 is 0, so the whole target is taken.
            freed.insert(program->target.substr(program->target.find_last_of('\\') + 1));
            ActionContext stopped = context;
            stopped.ended = &freed;
            const LineResult file = file_action(stopped, *program);
            for (const std::string& what : file.preview) {
                result.preview.push_back("then its program: " + what);
            }
        }
        return result;
    }
    std::string program;
    // program receives the service's program path, which UmeDeleteService reports.
    const bool deleted = UmeDeleteService(target.machine, line.target, target.options.WaitServiceStopState, program);
    // Recorded even when the deletion failed, as a stop or a partial deletion may already have
    // happened.
    context.journal->not_undoable("deleted the service " + line.target);
    result.outcome = deleted ? RemovalOutcome::Done : RemovalOutcome::Failed;
    result.reports.push_back(removal_report(line, result.outcome));
    if (!deleted) {
        result.failure = "the service " + line.target + " could not be deleted";
        return result;
    }
    // Once the service is gone its own program goes as a file line would take it: judged by the
    // guard, copied first, and undone with the rest of the threat.
    const auto file_line = program_line(target, program);
    // With no program, or one the guard refuses, the service's own outcome stands.
    if (!file_line || judge_file_line(context, *file_line)) {
        return result;
    }
    // Runs with the real context, so the file is copied first and its entry goes in the same
    // journal as the threat's other lines.
    LineResult file = file_action(context, *file_line);
    result.reports.insert(result.reports.end(), file.reports.begin(), file.reports.end());
    // A program that could not be removed makes the whole line fail, and both reports are kept.
    if (file.outcome == RemovalOutcome::Failed) {
        result.outcome = RemovalOutcome::Failed;
        result.failure = "the service " + line.target + " was deleted, but not its program: " + file.failure;
    }
    return result;
}

LineResult shut_down(const ActionContext& context, const RemovalLine& line)
{
    LineResult result;
    // The target holds the delay in seconds.
    const auto seconds = parse_decimal(line.target);
    const std::string what = line.kind == Reboot ? "restart" : "shut down";
    if (!seconds) {
        // Seconds that are no number ask for nothing.
        result.failure = "the seconds \"" + line.target + "\" are not a number";
        result.preview.push_back("would fail: " + result.failure);
        result.outcome = RemovalOutcome::Failed;
        return result;
    }
    // "restart the computer in 30 seconds" for a Reboot line whose target is "30".
    const std::string when = what + " the computer in " + std::to_string(*seconds) + " seconds";
    if (context.mode == RemovalMode::Preview) {
        result.preview.push_back("would " + when);
        result.outcome = RemovalOutcome::Done;
        return result;
    }
    request_shutdown(context.target.machine, *seconds, line.value_name, line.kind == Reboot);
    context.journal->not_undoable("asked the computer to " + when);
    result.outcome = RemovalOutcome::Done;
    result.reports.push_back(removal_report(line, result.outcome));
    return result;
}

} // namespace

// Only deleting lines and process lines are judged. Additions, service deletions and restarts give
// no refusal here.
std::optional<Refusal> judge_line(const ActionContext& context, const RemovalLine& line)
{
    switch (line.kind) {
    case DeleteFile:
    case DeleteDir:
        return judge_file_line(context, line);
    case DeleteKey:
        return context.guard.key_delete(line.root, line.target);
    case DeleteValue:
    case DeleteValueWithData:
        return context.guard.value_delete(line.root, line.target, line.value_name);
    case KillProcess:
        return context.guard.process(line.target);
    default:
        return std::nullopt;
    }
}

// Unknown breaks out of the switch, like any kind not listed, and gets a result with its default
// outcome and only the "does nothing" preview line.
LineResult run_action(const ActionContext& context, const RemovalLine& line)
{
    switch (line.kind) {
    case DeleteFile:
        return file_action(context, line);
    case DeleteDir:
        return folder_action(context, line);
    case DeleteKey:
    case DeleteValue:
    case AddKey:
    case AddStringValue:
    case AddExpandValue:
    case AddDwordValue:
    case DeleteValueWithData:
        return registry_action(context, line);
    case KillProcess:
        return kill_processes(context, line);
    case DeleteService:
        return delete_service(context, line);
    case Reboot:
    case Shutdown:
        return shut_down(context, line);
    case Unknown:
        break;
    }
    LineResult result;
    result.preview.push_back("does nothing: the line has no removal tag");
    return result;
}

} // namespace tarvolo::engine
