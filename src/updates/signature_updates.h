#pragma once
// The signature update run: learn the newest update number from the server, then download,
// verify, unpack and merge every missing update in order. Each update is all or nothing: its
// archive must carry a valid signature of a trusted key, its rows must pass the definitions
// checker, and its merge into Threads/ThreadsActions, its SignatureUpdates row and the update
// counter are written in one transaction. A failure stops the run and leaves the store as it was
// after the last merged update.
//
// Files below the program folder: "signaturedb.txt", "SignaturesDownload/signaturesN.zip" (and
// its ".sig"), and the kept set folder "SignaturesExtracted/signaturesN" (the set's
// SignatureSet.db and its definitions.json).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/definition_lint.h"
#include "store/session.h"
#include "store/store_options.h"
#include "updates/transfer.h"

namespace tarvolo::updates {

inline constexpr std::string_view kDownloadFolder = "SignaturesDownload";
inline constexpr std::string_view kExtractedFolder = "SignaturesExtracted";
inline constexpr std::string_view kSignatureSuffix = ".sig";

// One line of the live update list (LiveSignatureUpdate).
struct LiveLine
{
    std::string name;
    std::string type;
    std::string kind;
    std::string risk;
};

struct UpdateEvents
{
    std::function<void(const std::string&)> status;    // status-bar texts
    std::function<void(std::int64_t merged)> progress; // after each merged update
    std::function<void(const LiveLine&)> live;         // one per added, modified or deleted definition
};

struct UpdateContext
{
    std::filesystem::path program_folder;
    store::Session* session = nullptr; // the main store's session
    store::StoreOptions store_options; // to build the set files
    Connection connection;
    std::string archive_password;
    std::vector<std::string> trusted_keys;
    const store::DefinitionLinter* linter = nullptr;
    UpdateEvents events;
};

struct CheckOutcome
{
    std::string error; // empty when the version file was fetched and read
    bool fetched = false;
    std::int64_t local = 0;
    std::int64_t newest = 0;
    std::string message;
};

struct RunOutcome
{
    std::string error; // empty when every update up to the newest was merged
    std::int64_t merged = 0;
    std::int64_t counter = 0; // the counter after the run
};

// The local counter (0 for an empty table); nullopt when it cannot be read.
std::optional<std::int64_t> local_update_number(store::Session& session);
CheckOutcome check_for_updates(const UpdateContext& context);
RunOutcome run_signature_update(const UpdateContext& context, std::int64_t newest);

// Verifies, unpacks and merges one downloaded archive (with its ".sig" beside it) as update N.
std::string merge_update_archive(const UpdateContext& context, const std::filesystem::path& archive,
                                 std::int64_t number);

// "The update text": "signatures" + N.
std::string set_name(std::int64_t number);
// The set folder of update N relative to the program folder ("SignaturesExtracted/signaturesN").
std::filesystem::path set_folder(std::int64_t number);

} // namespace tarvolo::updates
