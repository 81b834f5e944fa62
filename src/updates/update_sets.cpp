/*
 * Reads and changes the SignatureUpdates table and the set folders its rows point to. list_sets
 * copies every row as text. find_set turns a name into the folder of that set and checks that the
 * set file exists. read_set and recount_set take such a folder: read_set collects the set's
 * definitions through its own session, and recount_set reuses read_set and then writes the number
 * it found into every row that points at that folder. forget_set and clear_sets remove one row or
 * all of them. trusted_keys merges the keys of a file and of a setting.
 */
#include "updates/update_sets.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "store/store_files.h"
#include "updates/signature.h"
#include "updates/signature_updates.h"

namespace tarvolo::updates {

namespace fs = std::filesystem;

std::string list_sets(store::Session& session, std::vector<SetRow>& rows)
{
    // Rows are cleared first, so rows left over from an earlier call never mix with this table's
    // rows.
    rows.clear();
    const auto status = session.read_table(
        store::Table::SignatureUpdates, [&](std::span<const std::string>, std::span<const store::Cell> cells) {
            // Each row is taken to hold at least four cells, in the order name, path, count, date.
            // Returning true asks read_table for the next row.
            rows.push_back({cells[0].to_text(), cells[1].to_text(), cells[2].to_text(), cells[3].to_text()});
            return true;
        });
    return status.ok() ? std::string{} : status.message();
}

std::string find_set(store::TThreadsDatabaseDM& dm, const std::string& name, fs::path& folder)
{
    // LIMIT 1 with COLLATE NOCASE means that when names differ only in case, such as "Sig5" and
    // "sig5", only the first row found is used.
    const auto rows =
        dm.session()->query_all("SELECT SignaturePath FROM SignatureUpdates WHERE SignatureName = ? COLLATE NOCASE "
                                "LIMIT 1",
                                std::vector<store::Cell>{store::Cell(name)});
    if (!rows.ok()) {
        return rows.status().message();
    }
    if (rows->rows.empty()) {
        return "there is no signature update named " + name;
    }
    folder = rows->rows.front().at(0).to_text();
    // A stored path such as "SignaturesExtracted/signatures5" is resolved against the program
    // folder. An absolute path is kept as it is.
    if (folder.is_relative()) {
        folder = dm.program_folder() / folder;
    }
    // A row whose set file is gone is an error here. The caller therefore never gets back a folder
    // that holds no set.
    if (!fs::exists(folder / store::kSignatureSetFileName)) {
        return "the set of " + name + " is missing: " + folder.string();
    }
    return {};
}

std::string read_set(store::TThreadsDatabaseDM& dm, const fs::path& folder, std::vector<store::Definition>& definitions)
{
    definitions.clear();
    if (!fs::exists(folder / store::kSignatureSetFileName)) {
        return "the set is missing: " + folder.string();
    }
    // The set is attached to a session made for this call. Whatever it attaches stays off the
    // caller's sessions.
    auto session = dm.GetNewSession();
    if (!session.ok()) {
        return session.status().message();
    }
    if (const auto attached = (*session)->attach_set(folder, false); !attached.ok()) {
        return "the set cannot be opened (" + folder.string() + "): " + attached.message();
    }
    const auto status = store::for_each_definition(**session, store::DefinitionSet::SignatureUpdate, {},
                                                   [&](const store::Definition& d) {
                                                       definitions.push_back(d);
                                                       return true;
                                                   });
    return status.ok() ? std::string{} : status.message();
}

std::string recount_set(store::TThreadsDatabaseDM& dm, const fs::path& folder)
{
    std::vector<store::Definition> definitions;
    // Counting goes through read_set, so a missing or unopenable set returns its error before any
    // row is touched.
    if (auto error = read_set(dm, folder, definitions); !error.empty()) {
        return error;
    }
    auto session = dm.GetNewSession();
    if (!session.ok()) {
        return session.status().message();
    }
    const auto rows = (*session)->query_all("SELECT rowid, SignaturePath FROM SignatureUpdates");
    if (!rows.ok()) {
        return rows.status().message();
    }
    std::error_code ignored;
    // weakly_canonical lets "dir/./set" and "dir/set", or a relative and an absolute path, compare
    // equal. Its errors are ignored.
    const auto wanted = fs::weakly_canonical(folder, ignored);
    for (const auto& row : rows->rows) {
        fs::path path = row.at(1).to_text();
        if (path.is_relative()) {
            path = dm.program_folder() / path;
        }
        // Several rows can point at the same folder, and each of them is updated.
        if (fs::weakly_canonical(path, ignored) != wanted) {
            continue;
        }
        const auto updated = (*session)->execute(
            "UPDATE SignatureUpdates SET SignatureCount = ? WHERE rowid = ?",
            std::vector<store::Cell>{store::Cell(static_cast<std::int64_t>(definitions.size())), row.at(0)});
        if (!updated.ok()) {
            return updated.status().message();
        }
    }
    return {};
}

bool forget_set(store::Session& session, const std::string& name, std::string& error)
{
    // The subquery picks one rowid, so at most one row goes even when names repeat with different
    // case.
    const auto gone = session.execute("DELETE FROM SignatureUpdates WHERE rowid = (SELECT rowid FROM "
                                      "SignatureUpdates WHERE SignatureName = ? COLLATE NOCASE LIMIT 1)",
                                      std::vector<store::Cell>{store::Cell(name)});
    if (!gone.ok()) {
        error = gone.status().message();
        return false;
    }
    error.clear();
    // A store failure returns false with `error` set. "No such row" also returns false, but with
    // `error` empty.
    return *gone > 0;
}

std::string clear_sets(store::TThreadsDatabaseDM& dm)
{
    std::error_code ignored; // files in use stay
    // Files that are still in use may survive. The table is emptied whatever remove_all managed to
    // delete.
    fs::remove_all(dm.program_folder() / kExtractedFolder, ignored);
    const auto status = dm.EmptyTable(store::Table::SignatureUpdates);
    return status.ok() ? std::string{} : status.message();
}

std::vector<std::string> trusted_keys(const fs::path& data_folder, const settings::Options& options,
                                      std::vector<std::string>* rejected)
{
    std::vector<std::string> keys;
    if (!data_folder.empty()) {
        // A missing or unreadable file yields empty text and so adds no keys.
        std::ifstream in(data_folder / "update-keys.txt");
        std::ostringstream text;
        text << in.rdbuf();
        keys = parse_keys(text.str());
    }
    // Only the setting's words are reported in `rejected`. The file's keys come first, then the
    // setting's, and duplicates are kept.
    const auto more = parse_keys(options.SignatureUpdatesSettings.TrustedUpdateKeys, rejected);
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

} // namespace tarvolo::updates
