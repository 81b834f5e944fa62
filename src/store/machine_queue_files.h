#pragma once
// A machine queue kept as a pair of files: "MachineQueue.dat" is the queue's own SQLite database
// (the store attaches it as "mq"), "MachineQueue.idx" a small marker that names the format.
// SQLite needs no index file; the marker keeps the pair that saved queues have always been,
// so a folder with the marker but without the data file still reads as damaged.
//
// Saving and loading go through SQLite (VACUUM INTO, and a copy of the rows in one transaction)
// rather than copying the live files, so a queue is never caught half-written and other
// sessions keep their connections.

#include <filesystem>
#include <vector>

#include "store/session.h"
#include "store/store_status.h"

namespace tarvolo::store {

// Writes the marker file into `folder` when it is missing.
StoreStatus ensure_machine_queue_index(const std::filesystem::path& folder);
// Copies the session's machine queue into `folder` (created when missing) as the two files.
StoreStatus save_machine_queue_files(Session& session, const std::filesystem::path& folder);
// Replaces the session's machine queue by the one saved in `folder`, row numbers and connection
// states included. NotFound when the folder has no "MachineQueue.dat"; Corrupt when it has the
// marker only or the data file is not a machine queue.
StoreStatus load_machine_queue_files(Session& session, const std::filesystem::path& folder);
// The rows of the machine queue saved in `folder` (all columns in table order, the ID first),
// read without touching the store's own queue.
StoreResult<std::vector<std::vector<Cell>>> read_saved_machine_queue(const std::filesystem::path& folder);

} // namespace tarvolo::store
