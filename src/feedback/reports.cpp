/*
 * Drives the two uploaded reports. Each constructor makes its working folder, notes any problem
 * and writes the report file. send refuses when a problem was noted and otherwise uploads through
 * upload_file, and text reads the file back. find_detected_threat searches the FoundMalware table
 * row by row.
 */
#include "feedback/reports.h"

#include "feedback/guid.h"
#include "platform/text.h"

namespace tarvolo::feedback {

std::optional<std::string> find_detected_threat(store::Session& session, std::string_view threat,
                                                std::string_view computer)
{
    std::optional<std::string> found;
    const store::StoreStatus status = session.read_table(
        store::Table::FoundMalware, [&](std::span<const std::string> columns, std::span<const store::Cell> cells) {
            std::string name;
            std::string machine;
            for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
                if (columns[i] == "ThreadName") {
                    name = cells[i].to_text();
                } else if (columns[i] == "MachineName") {
                    machine = cells[i].to_text();
                }
            }
            if (platform::iequals(name, threat) && (computer.empty() || platform::iequals(machine, computer))) {
                // The row's own spelling is returned, so asking for "coolweb" answers "CoolWeb";
                // returning false ends the read at the first match.
                found = name;
                return false;
            }
            return true;
        });
    // A read that fails answers nullopt even when a match was already found.
    return status.ok() ? found : std::nullopt;
}

// The members are declared in this order, which these initializers rely on: the file path comes
// from the made folder, and the problem starts as the folder's.
FalsePositiveReport::FalsePositiveReport(const std::filesystem::path& program_folder, std::string_view threat_name)
    : m_folder(program_folder / std::string(kFalsePositiveFolderName)),
      m_file(m_folder.path() / std::string(kFalsePositiveFileName)), m_problem(m_folder.problem())
{
    if (m_problem.empty() && !write_text_file(m_file, false_positive_text(threat_name))) {
        m_problem = "cannot write " + m_file.string();
    }
}

UploadResult FalsePositiveReport::send(const FtpAccount& account, std::string_view explanation)
{
    if (!m_problem.empty()) {
        return {false, m_problem};
    }
    // The explanation goes into the file on disk, so text() afterwards shows what was uploaded;
    // each send makes a new GUID, and upload_file refuses an empty one.
    if (!write_text_file(m_file, with_explanation(read_text_file(m_file), explanation))) {
        return {false, "cannot write " + m_file.string()};
    }
    return upload_file(account, kFalsePositiveFolder, CreateGUID(), ".txt", m_file);
}

std::string FalsePositiveReport::text() const
{
    return read_text_file(m_file);
}

ParticipationReport::ParticipationReport(const std::filesystem::path& program_folder, store::Session& session)
    : m_folder(program_folder / std::string(kParticipationFolderName)), m_guid(CreateGUID()),
      m_problem(m_folder.problem())
{
    const auto rows = session.count(store::Table::FoundMalware);
    if (!rows.ok()) {
        m_problem = rows.status().message();
        return;
    }
    // An empty list is no problem: it sets no_findings and leaves m_file empty, so text() answers
    // an empty text.
    if (*rows == 0) {
        m_no_findings = true;
        return;
    }
    if (!is_guid_text(m_guid)) {
        m_problem = "no upload name could be made";
        return;
    }
    m_file = m_folder.path() / (m_guid + ".xml");
    if (m_problem.empty()) {
        const review::ExportOutcome outcome = write_participation_file(session, m_file);
        if (!outcome.status.ok()) {
            m_problem = outcome.status.message();
        }
    }
}

UploadResult ParticipationReport::send(const FtpAccount& account)
{
    if (m_no_findings || !m_problem.empty()) {
        // No findings takes precedence over a noted problem.
        return {false, m_no_findings ? "no malware infections available" : m_problem};
    }
    return upload_file(account, kParticipationFolder, m_guid, ".xml", m_file);
}

std::string ParticipationReport::text() const
{
    return m_file.empty() ? std::string() : read_text_file(m_file);
}

} // namespace tarvolo::feedback
