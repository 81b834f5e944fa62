#include "dispatch/job_lock.h"

#include "store/store_files.h"

namespace tarvolo::dispatch {

JobLockAttempt take_job_lock(const store::TThreadsDatabaseDM& store)
{
    JobLockAttempt attempt;
    const std::filesystem::path file = store.data_folder() / store::kJobLockName;
    platform::FileLock lock(file);
    if (lock.held()) {
        attempt.lock.emplace(std::move(lock));
        return attempt;
    }
    if (lock.refused()) {
        const std::string holder =
            lock.holder_pid() > 0 ? "Another Tarvolo process (process id " + std::to_string(lock.holder_pid()) + ")"
                                  : std::string("Another Tarvolo process");
        attempt.refusal = holder + " is running a job on the program folder\r" + store.program_folder().string() +
                          "\r\rPlease wait until it has finished before starting another job.\r";
    } else {
        attempt.refusal = "The job lock " + file.string() + " cannot be taken: " + lock.error().message() + "\r";
    }
    return attempt;
}

} // namespace tarvolo::dispatch
