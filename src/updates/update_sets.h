#pragma once
// The kept signature-update sets: the SignatureUpdates rows that name them, the definitions of
// one set, forgetting one row and clearing them all; and the public keys an update must be
// signed with. Shared by the console's windows and the command line.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/options.h"
#include "store/definitions.h"
#include "store/threads_database.h"

namespace tarvolo::updates {

// One row of SignatureUpdates.
struct SetRow
{
    std::string name;  // "signatures5"
    std::string path;  // as stored: relative to the program folder
    std::string count; // SignatureCount as text
    std::string date;  // SignatureDownloadDate as text
};

// Every row in table order; an error text when the table cannot be read.
std::string list_sets(store::Session& session, std::vector<SetRow>& rows);

// The folder of the set named `name` (compared ignoring case). An error text when there is no
// such row or its set file is missing: a missing set is an error, never a scan for nothing.
std::string find_set(store::TThreadsDatabaseDM& dm, const std::string& name, std::filesystem::path& folder);

// The definitions of the set in `folder` in table order; an error text when it cannot be opened.
std::string read_set(store::TThreadsDatabaseDM& dm, const std::filesystem::path& folder,
                     std::vector<store::Definition>& definitions);

// Sets SignatureCount of the rows whose set lives in `folder` to the number of definitions the set
// holds now (the set editor adds and deletes them). An error text, empty on success.
std::string recount_set(store::TThreadsDatabaseDM& dm, const std::filesystem::path& folder);

// Forgets the first row named `name` (ignoring case); its folder and the counter stay. False when
// there is no such row; an error text in `error` when the store failed.
bool forget_set(store::Session& session, const std::string& name, std::string& error);

// Deletes the "SignaturesExtracted" folder (errors ignored) and empties SignatureUpdates; the
// update counter stays, so cleared updates are not fetched again. An error text, empty on success.
std::string clear_sets(store::TThreadsDatabaseDM& dm);

// The keys of the data folder's "update-keys.txt" (`data_folder` empty: none), then those of the
// TrustedUpdateKeys setting; words of the setting that are no key go to `rejected`.
std::vector<std::string> trusted_keys(const std::filesystem::path& data_folder, const settings::Options& options,
                                      std::vector<std::string>* rejected = nullptr);

} // namespace tarvolo::updates
