#pragma once
// Background threads (the machine workers) run at a lower priority than the thread that drives
// the window, so that a scan of many computers on few cores does not make the console sluggish.

namespace tarvolo::platform {

// Lowers the calling thread's scheduling priority a little; false when the system refused.
bool lower_current_thread_priority();

} // namespace tarvolo::platform
