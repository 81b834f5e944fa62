// The worker's definition walks (one per job kind), the detection of one definition, and the
// removal job's single threat.

#include <algorithm>

#include "engine/detection_line.h"
#include "engine/quarantine.h"
#include "engine/script_text.h"
#include "engine/worker.h"
#include "store/dates.h"
#include "store/result_rows.h"
#include "store/risk_level.h"

namespace tarvolo::engine {

namespace {

// Walks start the live line at 30 percent and raise it by at most seventy steps to 100.
constexpr int kWalkStartPercent = 30;
constexpr int kPercentSteps = 70;
constexpr int kMaxPercent = 100;

// The description of a no-detection row; its scan status is kNoMalware.
constexpr std::string_view kNoThreats = "No Threats Found, no Action Taken";
// The status rows of a dry run carry this description: nothing of them happened.
const std::string kPreviewDescription = "Removal Preview";
constexpr std::string_view kNoMalware = "No Malware Detected";

// A line that needs the computer's disks: when they cannot be reached it was never tested.
bool has_file_lines(std::string_view exists_list)
{
    // Returns true as soon as one line is a file, folder, MD5 or file-version test; a list made
    // only of other tests can still be checked without the disks.
    for (const std::string& line : split_script_lines(exists_list)) {
        switch (parse_detection_line(line).kind) {
        case DetectionKind::FileExists:
        case DetectionKind::DirExists:
        case DetectionKind::Md5File:
        case DetectionKind::FileVersion:
            return true;
        default:
            break;
        }
    }
    return false;
}

} // namespace

// Removal and restore return at once, so only scan kinds reach the custom walk. It runs for
// AllThreadsCustomQuery, and for the other scan kinds when custom_along is set, except
// CustomScanningEntries, which walks nothing here.
void Worker::walks()
{
    if (!m_ok || !m_session) {
        return;
    }
    switch (m_params.kind) {
    case JobKind::AllThreads:
        walk_builtin();
        break;
    case JobKind::SingleThread:
        walk_selected();
        break;
    case JobKind::ThreadsSignatureUpdate:
        walk_signature_updates();
        break;
    case JobKind::RemoveDetectedMalware:
        walk_removal();
        return;
    case JobKind::RestoreFromQuarantine:
        show(kWalkStartPercent, "Restore Malware Engine Started");
        // Without a restore callback or a context, the restore line is shown and nothing else
        // happens.
        if (m_params.restore && m_context) {
            m_params.restore(*m_context);
        }
        return;
    case JobKind::AllThreadsCustomQuery:
    case JobKind::CustomScanningEntries:
        break;
    }
    if (stopped()) {
        return;
    }
    if (m_params.kind == JobKind::AllThreadsCustomQuery ||
        (m_params.custom_along && m_params.kind != JobKind::CustomScanningEntries)) {
        walk_custom();
    }
}

std::string Worker::risk_level(std::string_view stored)
{
    return store::effective_risk_level(stored, m_random);
}

LineOutcome Worker::detect(std::string_view exists_list)
{
    // Built once per definition from the remote machine, the path variables, the logged-on SID,
    // the remote bitness and the registry connection.
    const DetectionTarget target{m_params.machine, m_variables, m_user_sid, m_remote_64bit, m_registry.get()};
    // The first matching line wins and its outcome, with its `detected` text, is returned. An
    // empty list or a stop mid-list gives the default, unmatched outcome.
    for (const std::string& line : split_script_lines(exists_list)) {
        if (stopped()) {
            break;
        }
        LineOutcome outcome = UmeIsThreadAvailableFromExistsList(target, line);
        if (outcome.matched) {
            return outcome;
        }
    }
    return {};
}

bool Worker::definition(const Item& item, Walk walk)
{
    // Custom walks skip the exclusions and the type filter. Rows go to the custom status table
    // when the walk is custom or the whole job is a custom query.
    const bool custom = walk == Walk::Custom;
    const bool scan_only = m_params.scan_only;
    std::string description;
    if (custom) {
        description =
            scan_only ? "Custom Signature Found, no Action Taken" : "Custom Signature Found, Removal Engine Started";
    } else {
        description =
            scan_only ? "Possible Threat Found, no Action Taken" : "Possible Threat Found, Removal Engine Started";
    }
    const std::string scan_status = scan_only ? "Scan mode Only" : "Removal Engine Started";
    const bool to_custom = custom || custom_status();
    // Set before any early return, so after_walk always sees the last definition handled,
    // including excluded or skipped ones.
    m_any_walked = true;
    m_last_type = std::string(item.type);
    m_last_name = std::string(item.name);
    m_last_detected = false;

    const std::string risk = risk_level(item.risk);
    if (!custom) {
        // An excluded name is skipped without testing; its row appears only with
        // DisplayExcludedNames on.
        if (m_exclusions && m_exclusions->excludes(item.name)) {
            if (options().DisplayExcludedNames) {
                status("Excluded from Scan", item.type, item.name, "Skip", to_custom);
            }
            return false;
        }
        if (m_types && !m_types->accepts(item.type)) {
            // In a selected walk, a filtered type reads as "no threats" and is hidden by the same
            // option that hides clean rows; other walks call it skipped unless
            // NotShowSkippedThreats is on.
            if (walk == Walk::Selected) {
                if (!options().OnlyDisplayFoundMalware) {
                    status(std::string(kNoThreats), item.type, item.name, std::string(kNoMalware), to_custom);
                }
            } else if (!options().NotShowSkippedThreats) {
                status("Threats Skipped from Settings", item.type, item.name, "", to_custom);
            }
            return false;
        }
    }

    const LineOutcome found = detect(item.exists_list);
    if (!found.matched) {
        if (!options().OnlyDisplayFoundMalware) {
            // With unreachable files, a definition with any file line gets "Not Checked" instead
            // of a clean row; a definition without file lines is still called clean.
            if (!m_file_checks_error.empty() && has_file_lines(item.exists_list)) {
                // Its file lines were never tested: not clean, not checked.
                status(m_file_checks_error, item.type, item.name, "Not Checked", to_custom);
            } else {
                status(std::string(kNoThreats), item.type, item.name, std::string(kNoMalware), to_custom);
            }
        }
        return false;
    }
    // Detection rows come in this order: the description with the scan status, the detail row if
    // ReportDetailStatus is on, then "No Action Performed". No walk here removes anything.
    status(description, item.type, item.name, scan_status, to_custom);
    // A duplicate, judged by the text it was detected from, is not counted or reported as found
    // again, but it still goes to history and still sets the detected flags.
    const bool duplicate =
        options().CheckDublicatesInExistsList && m_reported.WasDublicateInExistsListCheck(found.detected);
    if (!duplicate) {
        m_detected_names.emplace_back(item.name);
        ++m_infections;
        report(Msg::AddInfectedCount, NoBody{});
        const std::string name(item.name);
        const std::string type(item.type);
        report(Msg::FoundMalware, store::FoundMalwareRow{m_params.domain, m_params.machine, name, type, risk});
        report(Msg::DetectedInfections,
               store::DetectedInfectionsRow{m_params.domain, m_params.machine, name, type, risk, found.detected});
    }
    if (options().LogToHistory) {
        history(item.name, item.type, "Detected");
    }
    // The shared flags tell the run that some worker detected something.
    if (custom) {
        m_custom_detected = true;
        if (m_params.shared != nullptr) {
            m_params.shared->custom_detected = true;
        }
    } else {
        m_builtin_detected = true;
        if (m_params.shared != nullptr) {
            m_params.shared->detected = true;
        }
    }
    if (options().ReportDetailStatus) {
        status(description, item.type, item.name, "Detected From : " + found.detected, to_custom);
    }
    m_last_detected = true;
    status(description, item.type, item.name, "No Action Performed", to_custom);
    return true;
}

// The closing row looks only at the last definition: if it was not detected, a "no threats" row
// follows even when an earlier one was. Nothing is written when no definition was handled, clean
// rows are hidden, the job stopped, or files were unreachable. Non-custom rows carry the last type
// and name.
void Worker::after_walk(bool custom)
{
    if (!m_any_walked || m_last_detected || options().OnlyDisplayFoundMalware || stopped() ||
        !m_file_checks_error.empty()) {
        return;
    }
    if (custom) {
        status(std::string(kNoThreats), "", "", std::string(kNoMalware), true);
    } else {
        status(std::string(kNoThreats), m_last_type, m_last_name, std::string(kNoMalware), custom_status());
    }
}

void Worker::walk_builtin()
{
    m_built_in_walked = true;
    const auto counted = m_session->count(store::Table::Threads);
    // A failed count shows as 0 and turns off stepping; the walk itself still runs.
    const std::int64_t rows = counted.ok() ? *counted : 0;
    const std::string total_text = "Now Scanning " + std::to_string(rows) + " Total Threats";
    show(kWalkStartPercent, total_text);
    // Seventy steps at most; a walk of seventy definitions or fewer stays at the start percent.
    const std::int64_t step = rows > kPercentSteps ? rows / kPercentSteps : 0;
    const bool show_each = options().ShowEachScannedThread;
    // Settings below 1 count as 1. At 1, each definition's name is shown; above 1, only a running
    // count every that many definitions.
    const std::int64_t report_every = std::max(1, options().UpdateScanResult);
    int percent = kWalkStartPercent;
    std::int64_t step_count = 0;
    std::int64_t report_count = 0;
    std::int64_t handled = 0;
    // Reset after the totals line; definition() sets it again, so an empty store leaves after_walk
    // silent.
    m_any_walked = false;
    store::for_each_definition(*m_session, store::DefinitionSet::BuiltIn, {}, [&](const store::Definition& d) {
        if (stopped()) {
            return false;
        }
        ++handled;
        if (step > 0 && percent < kMaxPercent && ++step_count >= step) {
            step_count = 0;
            ++percent;
            // With ShowEachScannedThread on, the stepped percent is shown on the next
            // per-definition line instead.
            if (!show_each) {
                show(percent, total_text);
            }
        }
        if (show_each && ++report_count >= report_every) {
            report_count = 0;
            show(percent, report_every > 1 ? "Scanning " + std::to_string(handled) + " of " + std::to_string(rows) +
                                                 " Signatures Completed"
                                           : "Scanning " + std::to_string(handled) + " of " + std::to_string(rows) +
                                                 " Definitions (" + d.ThreadName + ")");
        }
        definition({d.TypeName, d.ThreadName, d.RiskLevel, d.ExistsList}, Walk::BuiltIn);
        return true;
    });
    after_walk(false);
}

void Worker::walk_selected()
{
    m_built_in_walked = true;
    m_any_walked = false;
    const bool show_each = options().ShowEachScannedThread;
    store::for_each_selected(*m_session, m_params.selected_names, {}, [&](const store::Definition& d) {
        if (stopped()) {
            return false;
        }
        if (show_each) {
            show(kWalkStartPercent, "Scanning: " + d.ThreadName);
        }
        definition({d.TypeName, d.ThreadName, d.RiskLevel, d.ExistsList}, Walk::Selected);
        return true;
    });
    after_walk(false);
}

void Worker::walk_custom()
{
    show(kWalkStartPercent, "Scanning Custom Signatures Started");
    m_any_walked = false;
    m_last_detected = false;
    const bool show_each = options().ShowEachScannedThread;
    store::for_each_custom(*m_session, [&](const store::CustomDefinition& d) {
        if (stopped()) {
            return false;
        }
        if (show_each) {
            show(kWalkStartPercent, "Scanning: " + d.ThreadName);
        }
        // Custom definitions carry no risk, so an empty stored value goes to the lookup.
        definition({d.TypeName, d.ThreadName, "", d.ExistsList}, Walk::Custom);
        return true;
    });
    after_walk(true);
}

void Worker::walk_signature_updates()
{
    show(kWalkStartPercent, "Scanning Signature Updates Engine Started");
    m_any_walked = false;
    const bool show_each = options().ShowEachScannedThread;
    // Each selected set is attached in turn and walked, and one that fails to attach is skipped. A
    // stop ends the walk at the next definition or set, and after_walk then writes nothing.
    for (const UpdateSet& update : m_params.selected_updates) {
        if (stopped()) {
            return;
        }
        if (!m_session->attach_set(update.folder, false).ok()) {
            continue;
        }
        store::for_each_definition(
            *m_session, store::DefinitionSet::SignatureUpdate, {}, [&](const store::Definition& d) {
                if (stopped()) {
                    return false;
                }
                if (show_each) {
                    show(kWalkStartPercent, "Scanning: " + d.ThreadName);
                }
                definition({d.TypeName, d.ThreadName, d.RiskLevel, d.ExistsList}, Walk::SignatureUpdate);
                return true;
            });
    }
    after_walk(false);
}

void Worker::walk_removal()
{
    show(kWalkStartPercent, "Removal Engine Started");
    const std::string& name = m_params.item_text;
    const std::string& type = m_params.item_type;
    // Custom or built-in follows from the item's type alone; a custom definition is found as the
    // first entry with that name.
    const bool custom = type == store::kCustomTypeName;
    const std::string description =
        custom ? "Custom Signature Found, Removal Engine Started" : "Possible Threat Found, Removal Engine Started";
    const std::string scan_status = m_params.scan_only ? "Scan mode Only" : "Removal Engine Started";

    std::optional<std::string> exists_list;
    std::string action_list;
    if (!custom) {
        m_built_in_walked = true;
        auto found = store::find_definition(*m_session, store::DefinitionSet::BuiltIn, name);
        if (found.ok()) {
            exists_list = found->ExistsList;
            action_list = found->ActionList;
        }
    } else {
        store::for_each_custom(*m_session, [&](const store::CustomDefinition& d) {
            if (d.ThreadName != name) {
                return true;
            }
            exists_list = d.ExistsList;
            action_list = d.ActionList;
            return false;
        });
    }
    if (options().ShowEachScannedThread) {
        show(kWalkStartPercent, "Removing: " + name);
    }
    // The type filter applies only to built-in threats.
    const bool passes = custom || !m_types || m_types->accepts(type);
    bool removed = true; // a threat that is not found (or not walked) leaves the detected list too
    bool found_again = false;
    if (exists_list && passes && !stopped()) {
        const LineOutcome found = detect(*exists_list);
        found_again = found.matched;
        // In a preview, a found threat only lists what would be done and returns, with no
        // quarantine row and no history.
        if (found.matched && m_params.preview) {
            preview_removal(name, type, custom, found, action_list);
            return;
        }
        if (found.matched) {
            status(description, type, name, scan_status, custom);
            if (options().ReportDetailStatus) {
                status(description, type, name, "Detected From : " + found.detected, custom);
            }
            m_detected_names.push_back(name);
            ++m_infections;
            // Without a removal script or a stage context, no script runs and `removed` stays
            // true.
            if (m_params.removal_script && m_context) {
                const RemovalRun run = m_params.removal_script(*m_context, action_list, name);
                // A stop during the script returns before any outcome rows, keep-detected mark or
                // quarantine row.
                if (stopped()) {
                    return;
                }
                if (options().ReportDetailStatus) {
                    for (const std::string& text : run.reports) {
                        if (!text.empty()) {
                            status(description, type, name, text, custom);
                        }
                    }
                }
                // A failed removal gets its rows from removal_failed. A success writes "Malware
                // Removed" only when detail rows are off.
                removed = run.removed;
                if (!removed) {
                    removal_failed(name, type, custom, run.failure);
                } else {
                    if (!options().ReportDetailStatus) {
                        status(description, type, name, "Malware Removed", custom);
                    }
                    if (options().LogToHistory) {
                        history(name, type, "Removed");
                    }
                }
            }
        }
    }
    // True when the threat was looked for while the disks were unreachable.
    const bool unchecked = exists_list && passes && !m_file_checks_error.empty();
    if (m_params.preview) {
        // The reasons are checked in order: no definition, filtered type, unreachable files, not
        // found. Example: a built-in name missing from the store gives the first reason even when
        // files are also unreachable.
        const std::string why = !exists_list ? "its definition is not in the store: nothing would be removed"
                                : !passes    ? "its type is not scanned: nothing would be removed"
                                : unchecked
                                    ? m_file_checks_error + ": it cannot be looked for, nothing would be removed"
                                    : "not found on the computer now: nothing would be removed";
        status(kPreviewDescription, type, name, why, custom);
        return;
    }
    if (unchecked && removed && !found_again) {
        // Not found again only because its files could not be looked at: it stays detected.
        status(description, type, name, m_file_checks_error + ": the threat could not be looked for again", custom);
        removed = false;
    }
    // The shared state keeps the name in the machine's detected list; a threat that was removed or
    // is no longer found is not kept.
    if (!removed && m_params.shared != nullptr) {
        m_params.shared->keep_detected(m_params.machine, name);
    }
    const auto now = std::chrono::system_clock::now();
    // The folder the removal saved into: its names are escaped the same way here.
    const std::string location = QuarantineFolder(m_params.quarantine_root, m_params.machine, name).text();
    report(Msg::Quarantined,
           store::QuarantinedRow{m_params.domain, m_params.machine, name, type, store::local_short_date(now),
                                 store::local_long_time(now), location});
    if (options().LogToHistory) {
        history(name, type, "Quarantined");
    }
}

// Unlike a stage failure, this writes only a Failures row: no FailedComputers row and no failed
// count, so the computer is not offered for Re-Apply and m_ok stays true.
void Worker::removal_failed(const std::string& name, const std::string& type, bool custom, const std::string& why)
{
    // The threat stays detected: its status says which line and what was put back, and the
    // failures list names it.
    const std::string description =
        custom ? "Custom Signature Found, Removal Engine Started" : "Possible Threat Found, Removal Engine Started";
    status(description, type, name, why, custom);
    const auto now = std::chrono::system_clock::now();
    report(Msg::FailedPC, store::FailuresRow{m_params.domain, m_params.machine, name + ": " + why,
                                             store::local_short_date(now), store::local_long_time(now)});
}

void Worker::preview_removal(const std::string& name, const std::string& type, bool custom, const LineOutcome& found,
                             const std::string& action_list)
{
    // The first preview row names what the threat was detected from, before any of the script's
    // lines.
    status(kPreviewDescription, type, name, "Detected From : " + found.detected, custom);
    if (!m_params.removal_script || !m_context) {
        return;
    }
    const RemovalRun run = m_params.removal_script(*m_context, action_list, name);
    // Each preview text becomes one status row, in order; an empty list gets a single row saying
    // nothing would be removed.
    for (const std::string& text : run.preview) {
        status(kPreviewDescription, type, name, text, custom);
    }
    if (run.preview.empty()) {
        status(kPreviewDescription, type, name, "the removal script has no line: nothing would be removed", custom);
    }
}

} // namespace tarvolo::engine
