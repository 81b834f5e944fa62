/*
 * Runs the signature update against the main store. check_for_updates fetches and parses the
 * server's version file and reads the local counter. run_signature_update then fetches each
 * missing archive with its detached signature and hands it to merge_update_archive. That function
 * verifies the signature, unpacks and parses the rows, and checks them with the context's linter.
 * It then writes the set folder through a temporary folder and merges the rows inside one write
 * transaction. All steps share one UpdateContext, whose session and linter must be set, and whose
 * events receive status texts, per-update progress and one live line per changed definition.
 */
#include "updates/signature_updates.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "store/dates.h"
#include "store/definition_entry.h"
#include "store/definitions.h"
#include "store/interchange.h"
#include "store/store_files.h"
#include "updates/archive.h"
#include "updates/signature.h"
#include "updates/version_file.h"

namespace tarvolo::updates {

namespace fs = std::filesystem;

namespace {

// The set's rows were checked once before the set is written; the set file takes them as they are.
class AlreadyChecked final : public store::DefinitionLinter
{
public:
    // Returns an empty list whatever the three texts are, so enter_definitions rejects no row
    // while building the set file.
    std::vector<store::LintFinding> check(std::string_view, std::string_view, std::string_view) const override
    {
        return {};
    }
};

void say(const UpdateContext& context, const std::string& text)
{
    // The status callback is optional; calling an empty std::function would throw
    // std::bad_function_call, hence the check.
    if (context.events.status) {
        context.events.status(text);
    }
}

// Reads a whole file as bytes, or nullopt when it cannot be opened or grows beyond cap bytes; with
// cap 1024 a 1024-byte file is kept and a 1025-byte one is refused.
std::optional<std::string> read_file(const fs::path& file, std::size_t cap)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    // read() fails on the last short chunk, but gcount() still holds its length, so the tail is
    // appended before the loop ends.
    while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        // The cap is checked per chunk, so up to cap plus one buffer of bytes may be held before
        // giving up.
        if (text.size() > cap) {
            return std::nullopt;
        }
    }
    return text;
}

// Returns an empty string when the archive's detached signature verifies against one of the
// trusted keys, else a text naming why the update is refused.
std::string verify_archive(const UpdateContext& context, const fs::path& archive)
{
    // The signature sits beside the archive: signatures5.zip gives signatures5.zip.sig, the name
    // run_signature_update downloads it to.
    const fs::path signature_file = archive.string() + std::string(kSignatureSuffix);
    const auto signature = read_file(signature_file, 1024);
    if (!signature) {
        return "the update " + archive.filename().string() + " is refused: it carries no signature";
    }
    // The same 256 MB limit as the default max_bytes of a Connection.
    const auto bytes = read_file(archive, 256u * 1024u * 1024u);
    if (!bytes) {
        return "cannot read " + archive.string();
    }
    if (context.trusted_keys.empty()) {
        return "the update " + archive.filename().string() +
               " is refused: no update key is trusted (update-keys.txt or the TrustedUpdateKeys setting)";
    }
    // The span views the string's bytes in place; the whole archive is the signed data.
    const std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
    if (!verify(context.trusted_keys, data, *signature)) {
        return "the update " + archive.filename().string() +
               " is refused: its signature is not valid for any trusted update key";
    }
    return {};
}

// Writes the set (its definitions.json and SignatureSet.db) into a fresh temporary folder and
// renames it into place.
std::string make_set_folder(const UpdateContext& context, std::span<const store::Definition> rows,
                            const std::string& json, std::int64_t number)
{
    // Building in a sibling folder and renaming it means the final folder appears only once both
    // files are complete; update 5 is built in SignaturesExtracted/.signatures5.new.
    const fs::path final_folder = context.program_folder / set_folder(number);
    const fs::path temporary = final_folder.parent_path() / ("." + set_name(number) + ".new");
    std::error_code ec;
    // A leftover temporary folder from an earlier run is removed first; its error is ignored
    // because the next step reports any real problem.
    fs::remove_all(temporary, ec);
    if (auto status = store::ensure_private_folder(temporary); !status.ok()) {
        return "cannot create " + temporary.string() + ": " + status.message();
    }
    if (auto status = store::write_private_file(temporary / kDefinitionsEntry, json); !status.ok()) {
        return status.message();
    }
    {
        store::StorePaths paths;
        paths.data_folder = store::data_folder_of(context.program_folder);
        paths.set_folder = temporary;
        // The session takes the temporary folder as its set folder; the enclosing block ends the
        // session's lifetime before the folder is moved.
        auto session = store::Session::open("SignatureUpdateSet", paths, context.store_options);
        if (!session.ok()) {
            return "cannot create the set of update " + std::to_string(number) + ": " + session.status().message();
        }
        if (auto status = (*session)->attach_set(temporary, true); !status.ok()) {
            return "cannot create the set of update " + std::to_string(number) + ": " + status.message();
        }
        const AlreadyChecked checked;
        const auto report = store::enter_definitions(**session, store::DefinitionSet::SignatureUpdate, rows, checked);
        if (!report.ok()) {
            return report.summary();
        }
    }
    // Any earlier set folder of the same update number is replaced, so rerunning an update leaves
    // one folder.
    fs::remove_all(final_folder, ec);
    fs::rename(temporary, final_folder, ec);
    // On a failed rename the temporary folder is removed so no partial set stays under the hidden
    // name.
    if (ec) {
        fs::remove_all(temporary, ec);
        return "cannot move the set into " + final_folder.string();
    }
    return {};
}

// Returns the first failing status to the caller's write_transaction; on success live holds one
// line per applied row, in row order.
store::StoreStatus merge_rows(const UpdateContext& context, std::span<const store::Definition> rows,
                              std::int64_t number, std::vector<LiveLine>& live)
{
    store::Session& session = *context.session;
    const std::string now = store::iso_date_time(std::chrono::system_clock::now());
    // Cleared so it holds only this update's applied rows.
    live.clear();
    // The names already defined, with their DateAdded, read once instead of once per row.
    std::unordered_map<std::string, std::string> known;
    {
        auto existing = session.query_all("SELECT ThreadName, DateAdded FROM Threads");
        if (!existing.ok()) {
            return existing.status();
        }
        for (const auto& cells : existing->rows) {
            known.emplace(cells.at(0).to_text(), cells.at(1).to_text());
        }
    }
    // Each row acts by its UpdateKind and whether the name is known, and known is updated as rows
    // apply, so later rows see earlier ones: Add X then Modify X in one update both apply, while a
    // second Add X is skipped.
    for (const auto& row : rows) {
        const auto found = known.find(row.ThreadName);
        const bool exists = found != known.end();
        store::Definition merged = row;
        // The stored built-in definition carries no UpdateKind; the kind is only kept in the live
        // line.
        merged.UpdateKind.clear();
        if (row.UpdateKind == "Add" && !exists) {
            // A new name gets the merge time as DateAdded; a Modify keeps the date its name was
            // first added.
            merged.DateAdded = now;
        } else if (row.UpdateKind == "Modify" && exists) {
            merged.DateAdded = found->second;
        } else if (row.UpdateKind == "Delete" && exists) {
            if (auto gone = store::delete_definition(session, store::DefinitionSet::BuiltIn, row.ThreadName);
                !gone.ok()) {
                return gone.status();
            }
            // Dropping the name means a later Add of it in the same update counts as new.
            known.erase(found);
            live.push_back({row.ThreadName, row.TypeName, row.UpdateKind, row.RiskLevel});
            continue;
        } else {
            continue; // an Add of a known name, a Modify or Delete of an unknown one
        }
        if (auto put = store::put_definition(session, store::DefinitionSet::BuiltIn, merged); !put.ok()) {
            return put.status();
        }
        known[row.ThreadName] = merged.DateAdded;
        live.push_back({row.ThreadName, row.TypeName, row.UpdateKind, row.RiskLevel});
    }
    // Live lines are appended only after every row applied; a failing row returns before any line
    // is written.
    for (const auto& line : live) {
        if (auto status =
                session.append(store::Table::LiveSignatureUpdate, {line.name, line.type, line.kind, line.risk});
            !status.ok()) {
            return status;
        }
    }
    // A rerun of the same update replaces its row instead of adding a second one.
    const std::vector<store::Cell> name{store::Cell(set_name(number))};
    if (auto gone = session.execute("DELETE FROM SignatureUpdates WHERE SignatureName = ?", name); !gone.ok()) {
        return gone.status();
    }
    if (auto status =
            session.append(store::Table::SignatureUpdates,
                           {set_name(number), set_folder(number).generic_string(),
                            static_cast<std::int64_t>(rows.size()), store::iso_date(std::chrono::system_clock::now())});
        !status.ok()) {
        return status;
    }
    // The counter table keeps one row: it is emptied before the new number is appended, which is
    // why local_update_number reads the last row.
    if (auto gone = session.execute("DELETE FROM SignatureUpdateCounter"); !gone.ok()) {
        return gone.status();
    }
    return session.append(store::Table::SignatureUpdateCounter, {number});
}

} // namespace

// 5 gives signatures5, the name also used for the SignatureUpdates row and the set folder.
std::string set_name(std::int64_t number)
{
    return "signatures" + std::to_string(number);
}

fs::path set_folder(std::int64_t number)
{
    // Relative to the program folder: 5 gives SignaturesExtracted/signatures5.
    return fs::path(std::string(kExtractedFolder)) / set_name(number);
}

std::optional<std::int64_t> local_update_number(store::Session& session)
{
    auto rows = session.query_all("SELECT Number FROM SignatureUpdateCounter");
    if (!rows.ok()) {
        return std::nullopt;
    }
    // An empty counter table means no update was merged yet, so a run starts with update 1.
    if (rows->rows.empty()) {
        return 0;
    }
    // A cell that is not an integer counts as 0.
    return rows->rows.back().at(0).to_integer().value_or(0);
}

CheckOutcome check_for_updates(const UpdateContext& context)
{
    CheckOutcome out;
    const fs::path version_file = context.program_folder / kVersionFileName;
    std::error_code ec;
    // The old copy is removed first, so the file read below can only be the one just fetched.
    fs::remove(version_file, ec);
    if (auto error = fetch(context.connection, {}, kVersionFileName, version_file); !error.empty()) {
        out.error = error;
        return out;
    }
    // fetched tells the caller the server answered, even when the text below cannot be read or
    // parsed.
    out.fetched = true;
    const auto text = read_file(version_file, 64 * 1024);
    // This text is reported only when read_file yields nothing, since parse_version_file is then
    // not called and cannot overwrite it.
    std::string parse_error = "the version file is larger than 64 KB";
    const auto parsed = text ? parse_version_file(*text, &parse_error) : std::nullopt;
    if (!parsed) {
        out.error = parse_error;
        return out;
    }
    const auto local = local_update_number(*context.session);
    if (!local) {
        out.error = "cannot read the local update number (SignatureUpdateCounter)";
        return out;
    }
    out.local = *local;
    out.newest = parsed->newest;
    out.message = parsed->message;
    return out;
}

std::string merge_update_archive(const UpdateContext& context, const fs::path& archive, std::int64_t number)
{
    // The signature is checked before the archive is opened, so an archive without a valid
    // signature is never unpacked.
    if (auto error = verify_archive(context, archive); !error.empty()) {
        return error;
    }
    const auto read = read_update_archive(archive, context.archive_password);
    if (!read.ok()) {
        return read.error;
    }
    auto parsed = store::parse_definitions(store::DefinitionSet::SignatureUpdate, read.definitions_json);
    if (!parsed.ok()) {
        store::ImportReport report;
        report.source = archive.filename().string();
        report.error = parsed.error;
        report.problems = std::move(parsed.problems);
        return report.summary();
    }
    store::ImportReport lint;
    lint.source = archive.filename().string();
    // context.linter is dereferenced here and must be set; any finding refuses the whole update
    // before anything is written.
    store::check_definitions(parsed.definitions, *context.linter, lint);
    if (!lint.problems.empty()) {
        return "the update " + std::to_string(number) + " is refused, a definition fails the check:\n" + lint.summary();
    }
    // The set folder is written before the store transaction; a rerun of the same number replaces
    // it.
    if (auto error = make_set_folder(context, parsed.definitions, read.definitions_json, number); !error.empty()) {
        return error;
    }
    std::vector<LiveLine> live;
    // live is filled inside the transaction but reported below only after the transaction
    // succeeded.
    const auto status =
        context.session->write_transaction([&] { return merge_rows(context, parsed.definitions, number, live); });
    if (!status.ok()) {
        return "the update " + std::to_string(number) + " could not be merged: " + status.message();
    }
    for (const auto& line : live) {
        if (line.kind == "Add") {
            say(context, "Adding: " + line.name + " Malware Definition");
        } else if (line.kind == "Modify") {
            say(context, "Updating: " + line.name + " Malware Definition");
        } else {
            // Only Add, Modify and Delete reach live, so any other kind here is a Delete.
            say(context, "Deleting: " + line.name + " from database, please be patient...");
        }
        if (context.events.live) {
            context.events.live(line);
        }
    }
    return {};
}

RunOutcome run_signature_update(const UpdateContext& context, std::int64_t newest)
{
    RunOutcome out;
    const fs::path downloads = context.program_folder / kDownloadFolder;
    std::error_code ec;
    // Creation errors are ignored here; a missing folder surfaces as a failed fetch or set write.
    fs::create_directories(downloads, ec);
    fs::create_directories(context.program_folder / kExtractedFolder, ec);
    const auto local = local_update_number(*context.session);
    if (!local) {
        out.error = "cannot read the local update number (SignatureUpdateCounter)";
        return out;
    }
    out.counter = *local;
    // The live list shows what this run changed, across all of its updates.
    if (auto emptied = context.session->execute("DELETE FROM LiveSignatureUpdate"); !emptied.ok()) {
        out.error = "cannot empty LiveSignatureUpdate: " + emptied.status().message();
        return out;
    }
    // Checked before the loop, so an out-of-range number from the version file starts no download.
    if (newest > kMaxUpdateNumber) {
        out.error = "the newest update number " + std::to_string(newest) + " is out of range";
        return out;
    }
    // Local 3 and newest 5 fetch and merge 4, then 5; when newest is not above local the loop runs
    // zero times and only the cleanup below happens.
    for (std::int64_t n = *local + 1; n <= newest; ++n) {
        // A cancel takes effect between updates (or ends a transfer): a merged update stays whole.
        if (context.connection.stop.stop_requested()) {
            out.error = "the update was cancelled; updates up to " + std::to_string(out.counter) + " are merged";
            return out;
        }
        say(context, "Downloading: Signature" + std::to_string(n) + " Update, Please be Patient!");
        const fs::path archive = downloads / archive_name(n);
        const std::string signature_name = archive_name(n) + std::string(kSignatureSuffix);
        std::string error = fetch(context.connection, "signatures", archive_name(n), archive);
        if (error.empty()) {
            // The signature is stored beside the archive under the name verify_archive looks for.
            error = fetch(context.connection, "signatures", signature_name, downloads / signature_name);
            if (!error.empty()) {
                error =
                    "the update " + archive_name(n) + " is refused: its signature could not be fetched (" + error + ")";
            }
        }
        if (error.empty()) {
            error = merge_update_archive(context, archive, n);
        }
        if (!error.empty()) {
            out.error = error;
            return out;
        }
        ++out.merged;
        // counter advances only after a merge succeeded, so on an error it names the last update
        // kept in the store.
        out.counter = n;
        if (context.events.progress) {
            context.events.progress(out.merged);
        }
    }
    say(context, "Finalizing Signature Update, Please be Patient!");
    // Reached only when every update merged; after a failure the downloads stay on disk.
    fs::remove(context.program_folder / kVersionFileName, ec);
    fs::remove_all(downloads, ec);
    return out;
}

} // namespace tarvolo::updates
