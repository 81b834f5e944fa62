#include <windows.h>

#include "platform/thread_priority.h"

namespace tarvolo::platform {

bool lower_current_thread_priority()
{
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL) != 0;
}

} // namespace tarvolo::platform
