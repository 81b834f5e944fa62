#pragma once
// The one-shot start option that scans this computer alone: the machine queue is replaced by one
// entry for the local computer, but only when a user is logged on to it (its user's domain becomes
// the entry's domain). Without a logged-on user nothing changes.

#include "store/threads_database.h"

namespace tarvolo::dispatch {

// True when the queue now holds the local computer alone.
bool queue_local_machine(store::TThreadsDatabaseDM& store);

} // namespace tarvolo::dispatch
