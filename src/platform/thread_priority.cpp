#include "platform/thread_priority.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tarvolo::platform {

bool lower_current_thread_priority()
{
#if defined(__linux__)
    // On Linux the nice value belongs to the thread, addressed by its thread id.
    constexpr int kBackgroundNice = 5;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, thread, kBackgroundNice) == 0;
#else
    return false;
#endif
}

} // namespace tarvolo::platform
