#include "cli/job_runner.h"

#include <chrono>
#include <iostream>

#include <unistd.h>

#include "cli/exit_codes.h"
#include "cli/interrupt_watch.h"
#include "cli/terminal_front_end.h"

namespace tarvolo::cli {

int run_dispatcher_job(ProgramContext& context, CommandSession& session, const JobArgs& args, const StartJob& start,
                       const JobTexts& texts)
{
    store::TThreadsDatabaseDM& dm = *session.dm;
    settings::Settings& options = session.settings();
    if (args.max_scan > 0) {
        options.update([&](settings::Options& o) { o.MaxScan = args.max_scan; });
    }

    // Before any worker thread exists, so that all of them leave Ctrl-C to the watch.
    const InterruptWatch interrupt;
    const bool ansi = isatty(STDOUT_FILENO) != 0 && isatty(STDERR_FILENO) != 0;
    TerminalFrontEnd front(std::cout, ansi, args.yes);
    dispatch::DispatcherContext dispatch_context{dm, options, front, context.home(), std::nullopt};
    if (args.start_pause_ms >= 0) {
        dispatch_context.start_pause = settings::StartPauseRange{0, static_cast<std::uint32_t>(args.start_pause_ms)};
    }
    dispatch::Dispatcher dispatcher(std::move(dispatch_context));

    const dispatch::StartResult started = start(dispatcher);
    switch (started) {
    case dispatch::StartResult::Started:
        break;
    case dispatch::StartResult::EndedAtOnce:
        front.finish();
        (texts.empty_is_error ? std::cerr : std::cout) << texts.empty << "\n";
        return kExitDone;
    case dispatch::StartResult::JobLocked:
        // The front end has said which process holds the program folder.
        return kExitBusy;
    case dispatch::StartResult::TablesLocked:
    case dispatch::StartResult::StoreClosed:
        std::cerr << "error: " << texts.not_started << ": " << dispatch::to_string(started) << "\n";
        return kExitUnavailable;
    default:
        std::cerr << "error: " << texts.not_started << ": " << dispatch::to_string(started) << "\n";
        return kExitUsage;
    }

    bool abort_asked = false;
    for (;;) {
        dispatcher.process_pending();
        if (interrupt.interrupted() && !abort_asked && dispatcher.job_running()) {
            abort_asked = true;
            front.notice("aborting: every running computer stops at its next step");
            dispatcher.abort_all();
        }
        front.refresh();
        if (!dispatcher.job_running()) {
            break;
        }
        dispatcher.wait_for_reports(std::chrono::milliseconds(100));
    }
    // What workers posted while completing (their last live lines).
    dispatcher.process_pending();
    front.refresh(true);
    front.finish();
    using dispatch::Panel;
    std::cout << dispatcher.panel(Panel::Scanned) << "\n"
              << dispatcher.panel(Panel::Failed) << "\n"
              << dispatcher.panel(Panel::Infections) << "\n"
              << dispatcher.panel(Panel::TotalTime) << "\n";
    if (front.summary() && front.summary()->stopped_at_locked_tables) {
        std::cerr << "warning: the detected threats could not be emptied: the result tables are locked\n";
    }
    const bool aborted = front.summary() && front.summary()->aborted;
    if (aborted) {
        std::cout << texts.aborted << "\n";
    }
    return aborted ? kExitAborted : kExitDone;
}

} // namespace tarvolo::cli
