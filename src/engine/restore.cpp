#include "engine/restore.h"

#include <chrono>
#include <optional>
#include <system_error>

#include "engine/quarantine.h"
#include "engine/restore_reader.h"
#include "engine/special_folders.h"
#include "engine/stage_context.h"
#include "orv/files.h"
#include "orv/last_error.h"
#include "orv/paths.h"
#include "orv/regfile_writer.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "store/dates.h"
#include "store/result_rows.h"

namespace tarvolo::engine {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kWindowsFolderEntry = 24;

// "\\PC1\C$": the share of the computer's system drive, from the drive of its Windows folder.
std::optional<std::string> system_drive_share(std::string_view machine)
{
    SpecialFolders folders{std::string(machine)};
    std::string windows;
    if (folders.lookup(kWindowsFolderEntry, windows) != FolderOutcome::Found || windows.size() < 2 ||
        windows[1] != ':') {
        return std::nullopt;
    }
    const char letter = windows[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) {
        return std::nullopt;
    }
    return orv::UNCName(orv::RemoveUNCName(machine)) + "\\" + letter + "$";
}

std::string joined(const std::string& share, const std::vector<std::string>& names)
{
    std::string path = share;
    for (const std::string& name : names) {
        path += '\\';
        path += name;
    }
    return path;
}

void restore_files(const RestoreTarget& target, const QuarantineFolder& quarantine, RestoreSummary& summary)
{
    const SavedEntries saved = read_saved_files(quarantine.files_folder(), target.stop);
    summary.errors.insert(summary.errors.end(), saved.refused.begin(), saved.refused.end());
    if (saved.entries.empty()) {
        return;
    }
    const auto share = system_drive_share(target.machine);
    if (!share) {
        summary.errors.push_back("the system drive of " + std::string(target.machine) + " is not known");
        return;
    }
    for (const SavedEntry& entry : saved.entries) {
        if (target.stop.stop_requested()) {
            return;
        }
        const std::string destination = joined(*share, entry.names);
        if (entry.folder) {
            if (!orv::OrvForceDirectories(destination)) {
                summary.errors.push_back(destination + ": " + orv::OrvGetLastErrorMessage());
            }
            continue;
        }
        const std::string source = native_path_text(entry.source);
        if (orv::OrvForceDirectories(orv::OrvExtractFilePath(destination)) &&
            orv::OrvCopyFile(source, destination, orv::OrvCopyOverwrite)) {
            ++summary.files_restored;
        } else {
            summary.errors.push_back(source + " -> " + destination + ": " + orv::OrvGetLastErrorMessage());
        }
    }
}

void restore_registry(const RestoreTarget& target, const QuarantineFolder& quarantine, RestoreSummary& summary)
{
    const SavedEntries saved = read_saved_registry_files(quarantine.registry_folder());
    summary.errors.insert(summary.errors.end(), saved.refused.begin(), saved.refused.end());
    for (const SavedEntry& entry : saved.entries) {
        if (target.stop.stop_requested()) {
            return;
        }
        const std::string file = native_path_text(entry.source);
        const std::string& name = entry.names.front();
        if (name.starts_with("HKCU") && target.user_sid.empty()) {
            // Without a logged-on user the items would land in the console's own hive.
            summary.errors.push_back(file + ": nobody is logged on to take the user's items back");
            continue;
        }
        std::vector<std::uint8_t> bytes;
        if (const platform::Error e = platform::read_whole_file(platform::current().files(), file, bytes);
            e != platform::err::Success) {
            summary.errors.push_back(file + ": " + platform::error_message(e));
            continue;
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (const auto refusal = regfile_refusal(name, text)) {
            summary.errors.push_back(file + ": refused, " + *refusal);
            continue;
        }
        std::vector<std::string> errors;
        const bool applied = orv::OrvImportRegFile(target.machine, file, errors, target.user_sid);
        for (const std::string& error : errors) {
            summary.errors.push_back(file + ": " + error);
        }
        if (applied && errors.empty()) {
            ++summary.registry_files_applied;
        } else if (errors.empty()) {
            summary.errors.push_back(file + ": " + orv::OrvGetLastErrorMessage());
        }
    }
}

// The threat folder, when it is a real folder inside the quarantine root.
bool usable_threat_folder(const QuarantineFolder& quarantine, const fs::path& root, RestoreSummary& summary)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(quarantine.folder(), ec);
    if (ec || !fs::exists(status)) {
        return false;
    }
    if (!fs::is_directory(status) || !resolves_within(quarantine.folder(), root)) {
        summary.errors.push_back(quarantine.text() + ": refused, not a folder inside the quarantine");
        return false;
    }
    return true;
}

} // namespace

RestoreSummary restore_from_quarantine(const RestoreTarget& target, const RowReport& report)
{
    const platform::CancelScope cancel(target.stop);
    RestoreSummary summary;
    const QuarantineFolder quarantine(target.quarantine_root, target.machine, target.threat_name);
    const std::string folder = quarantine.text();
    auto status = [&](const char* description) {
        report(Msg::Status, store::StatusRow{std::string(target.domain), std::string(target.machine), description, "",
                                             std::string(target.threat_name), folder});
    };
    if (!usable_threat_folder(quarantine, target.quarantine_root, summary)) {
        status("Malware does not exists in Quarantine");
        return summary;
    }
    summary.found = true;
    restore_files(target, quarantine, summary);
    restore_registry(target, quarantine, summary);
    if (target.stop.stop_requested()) {
        return summary;
    }
    if (!summary.errors.empty()) {
        // Every item that did not come back is named; the threat does not count as restored.
        for (const std::string& error : summary.errors) {
            report(Msg::Status,
                   store::StatusRow{std::string(target.domain), std::string(target.machine),
                                    "Item Not Restored from Quarantine", "", std::string(target.threat_name), error});
        }
        const std::size_t done = summary.files_restored + summary.registry_files_applied;
        report(Msg::Status,
               store::StatusRow{std::string(target.domain), std::string(target.machine),
                                "Malware Not Fully Restored from Quarantine", "", std::string(target.threat_name),
                                std::to_string(summary.errors.size()) + " item(s) not put back, " +
                                    std::to_string(done) + " restored: " + folder});
        return summary;
    }
    status("Malware Restored from Quarantine");
    if (target.log_history) {
        const auto now = std::chrono::system_clock::now();
        report(Msg::History, store::HistoryRow{std::string(target.domain), std::string(target.machine),
                                               std::string(target.threat_name), "", "Restored from Quarantine",
                                               store::local_short_date(now), store::local_long_time(now)});
    }
    report(Msg::AddRestoreMalwareCount, NoBody{});
    return summary;
}

RestoreHook make_restore_hook()
{
    return [](StageContext& context) {
        const RestoreTarget target{context.params.machine,
                                   context.params.domain,
                                   context.params.item_text,
                                   context.user_sid,
                                   context.params.quarantine_root,
                                   context.options.LogToHistory,
                                   context.stop};
        restore_from_quarantine(target, context.report);
    };
}

} // namespace tarvolo::engine
