#pragma once
// One job at a time per program folder, across processes: a job (scan, removal, restore, a scan
// of one computer) holds the store's job lock (DATA/Job.lock) from its start to its end. A start
// that finds it held is refused with a text that names the holder's process id; reading the
// store needs no lock.

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_lock.h"
#include "store/threads_database.h"

namespace tarvolo::dispatch {

inline constexpr std::string_view kJobRefusedCaption = "Job Running";

struct JobLockAttempt
{
    std::optional<platform::FileLock> lock; // held when the job may start
    std::string refusal;                    // otherwise why not ("Another Tarvolo process (process id 42) ...")
};

JobLockAttempt take_job_lock(const store::TThreadsDatabaseDM& store);

} // namespace tarvolo::dispatch
