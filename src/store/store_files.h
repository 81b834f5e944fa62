#pragma once
// Where the store keeps its files, and how they are made private: the DATA folder is created
// owner-only (0700) and every file of the store owner-only (0600) before SQLite first opens it.

#include <filesystem>
#include <string_view>

#include "store/store_status.h"

namespace tarvolo::store {

inline constexpr std::string_view kDataFolderName = "DATA";
inline constexpr std::string_view kMainFileName = "Tarvolo.db";
// The machine queue is its own database file so that a queue can be kept and brought back as
// the pair "MachineQueue.dat" + "MachineQueue.idx" (see machine_queue_files.h).
inline constexpr std::string_view kMachineQueueDataName = "MachineQueue.dat";
inline constexpr std::string_view kMachineQueueIndexName = "MachineQueue.idx";
// The two tables of a signature-update set live in this file of the set's folder; the working
// set is the one in DATA.
inline constexpr std::string_view kSignatureSetFileName = "SignatureSet.db";

// Held by the process whose job runs on the store (platform::FileLock); it names that process.
inline constexpr std::string_view kJobLockName = "Job.lock";

// The program folder followed by DATA.
std::filesystem::path data_folder_of(const std::filesystem::path& program_folder);

struct StorePaths
{
    std::filesystem::path data_folder;
    std::filesystem::path set_folder; // the folder whose set file the set tables use

    std::filesystem::path main_file() const { return data_folder / kMainFileName; }
    std::filesystem::path machine_queue_file() const { return data_folder / kMachineQueueDataName; }
    std::filesystem::path machine_queue_index() const { return data_folder / kMachineQueueIndexName; }
    std::filesystem::path set_file() const { return set_folder / kSignatureSetFileName; }
};

// Creates the folder (and missing parents) owner-only; an existing folder is left as it is.
StoreStatus ensure_private_folder(const std::filesystem::path& folder);
// Creates an empty owner-only file when none exists (SQLite takes an empty file as an empty
// database, and gives its journals the permissions of the database file).
StoreStatus ensure_private_file(const std::filesystem::path& file);
// Writes `text` to `file` owner-only, through a work file and a rename (platform::WorkFile).
StoreStatus write_private_file(const std::filesystem::path& file, std::string_view text);

} // namespace tarvolo::store
