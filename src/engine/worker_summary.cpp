// The worker's last stage: the clean rows, the share connection, the final line, the elapsed time,
// the statistics row and the completion count.

#include <cstdio>

#include "engine/remote_connection.h"
#include "engine/worker.h"
#include "store/result_rows.h"

namespace tarvolo::engine {

namespace {

// Formats whole seconds, truncated, as hours:minutes:seconds with hours not wrapped: 3725 s gives
// "01:02:05", 90000 s gives "25:00:00".
std::string elapsed_text(std::chrono::steady_clock::duration elapsed)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

} // namespace

void Worker::summary()
{
    const JobKind kind = m_params.kind;
    guarded([&] {
        // Clean rows are written here only with OnlyDisplayFoundMalware on, since definition()
        // hides its per-definition clean rows then. They are never written for removal or restore,
        // a failed computer, or unreachable files.
        if (!options().OnlyDisplayFoundMalware || kind == JobKind::RemoveDetectedMalware ||
            kind == JobKind::RestoreFromQuarantine || !m_ok || !m_file_checks_error.empty()) {
            return;
        }
        if (!m_builtin_detected && m_built_in_walked) {
            status("No Malware Detected", "", "Built-in Signatures", "Clean From Scanned Signatures", false);
        }
        // The custom clean row needs the last definition walked to be of the custom type.
        if (!m_custom_detected && m_last_type == store::kCustomTypeName) {
            status("No Custom Signature Found", "", "No Custom Item Found", "Clean From Scanned Signatures", true);
        }
        // Signature-update definitions go through the non-custom branch of definition(), so their
        // detections set m_builtin_detected too.
        if (!m_builtin_detected && m_params.signature_update) {
            status("No Malware Detected", "", "Signature Updates", "Clean From Scanned Signature Updates", false);
        }
    });
    guarded([&] {
        // Only a connection the alternate-credential stage marked as open is closed, and only when
        // the computer did not fail.
        if (m_ok && options().UseAltCredentials && m_shared.share_connected.load()) {
            UmeCloseConnection(m_params.machine);
            m_shared.share_connected.store(false);
        }
    });
    guarded([&] {
        // The final line follows this precedence: a stage failure, then unreachable files, then
        // the job kind's completion text.
        if (m_last_error != "No Error") {
            show(100, m_last_error, 1);
            return;
        }
        if (!m_file_checks_error.empty()) {
            show(100, m_file_checks_error, 1);
            return;
        }
        switch (kind) {
        case JobKind::RemoveDetectedMalware:
            show(100, "Removing " + m_params.item_text + " Threat Completed");
            break;
        case JobKind::RestoreFromQuarantine:
            show(100, "Restore Malware from Quarantine Successfull");
            break;
        case JobKind::CustomScanningEntries:
            show(100, "Custom Service/Registry/File Scanning Successfull");
            break;
        default:
            show(100, "Scanning Complete");
            break;
        }
    });
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started);
    // The elapsed time joins the run's total only when adds_to_total_scan_time accepts it.
    if (m_params.shared != nullptr && adds_to_total_scan_time(elapsed)) {
        m_params.shared->total_scan_ms += elapsed.count();
    }
    guarded([&] {
        store::ScanStatisticsRow row;
        row.DomainName = m_params.domain;
        row.MachineName = m_params.machine;
        row.ScanType = m_params.scan_type_text;
        row.ScanStatus = m_last_error != "No Error"     ? m_last_error
                         : !m_file_checks_error.empty() ? m_file_checks_error
                                                        : std::string("Operation Completed Successfully");
        row.stamp(std::chrono::system_clock::now()); // the front end stamps it again when it writes the row
        row.DetectedInfections = m_infections;
        row.ScanTotalTime = elapsed_text(elapsed);
        row.MalwareThreats = m_detected_names;
        report(Msg::ScanningStatistics, std::move(row));
    });
    // Posted for failed computers too; without shared state the value is 1.
    int completed = 1;
    if (m_params.shared != nullptr) {
        completed = ++m_params.shared->completion_count;
    }
    post(Msg::PercentComplete, static_cast<std::uint32_t>(completed));
}

} // namespace tarvolo::engine
