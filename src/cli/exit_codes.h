#pragma once
// The exit codes of tarvolo-cli.

namespace tarvolo::cli {

enum ExitCode : int
{
    kExitDone = 0,        // done (threats found or not)
    kExitUsage = 1,       // bad arguments or input
    kExitUnavailable = 2, // the store or the lab cannot be opened
    kExitAborted = 3,     // the job was aborted (Ctrl-C)
    kExitBusy = 4,        // another process runs a job on the program folder
};

} // namespace tarvolo::cli
