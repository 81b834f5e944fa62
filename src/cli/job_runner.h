#pragma once
// Runs one dispatcher job from the command line: the stored settings with the command's overrides, the
// live display, Ctrl-C to abort, and the job's counters at the end. Shared by scan, remove and
// restore.

#include <functional>
#include <string>

#include "cli/program_context.h"
#include "dispatch/dispatcher.h"
#include "store/threads_database.h"

namespace tarvolo::cli {

struct JobArgs
{
    int max_scan = 0;        // 0: the setting
    int start_pause_ms = -1; // -1: from MaxScan
    bool yes = false;        // answer the tables-locked question with Yes
};

struct JobTexts
{
    std::string empty;           // the work list held nothing
    bool empty_is_error = false; // print it on stderr
    std::string not_started;     // "the scan did not start"
    std::string aborted;         // after an abort
};

using StartJob = std::function<dispatch::StartResult(dispatch::Dispatcher&)>;

// Runs the job with the stored options of `session` (the command's overrides apply to this run
// only).
int run_dispatcher_job(ProgramContext& context, CommandSession& session, const JobArgs& args, const StartJob& start,
                       const JobTexts& texts);

} // namespace tarvolo::cli
