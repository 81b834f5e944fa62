#pragma once
// The two uploaded reports as the windows and the command line walk them: the report file is
// written into its working folder in the program folder when the report is made, can be opened
// while the report lives, is sent under a new GUID, and goes away with its folder when the
// report does.

#include <filesystem>
#include <optional>
#include <string>

#include "feedback/ftp_upload.h"
#include "feedback/report_files.h"
#include "store/session.h"

namespace tarvolo::feedback {

// The FoundMalware row's threat name for `threat` (compared without case) detected on
// `computer` (any computer when empty); nullopt when the list holds none, or cannot be read.
std::optional<std::string> find_detected_threat(store::Session& session, std::string_view threat,
                                                std::string_view computer);

class FalsePositiveReport final
{
public:
    FalsePositiveReport(const std::filesystem::path& program_folder, std::string_view threat_name);

    // Empty when the file was written.
    const std::string& problem() const { return m_problem; }
    const std::filesystem::path& file() const { return m_file; }
    // Appends the explanation to the file and uploads it as "/tarvolo/" + GUID + ".txt".
    UploadResult send(const FtpAccount& account, std::string_view explanation);
    // The file's text as it stands (after send: as sent).
    std::string text() const;

private:
    WorkFolder m_folder;
    std::filesystem::path m_file;
    std::string m_problem;
};

class ParticipationReport final
{
public:
    ParticipationReport(const std::filesystem::path& program_folder, store::Session& session);

    // True when FoundMalware has no row: there is nothing to send.
    bool no_findings() const { return m_no_findings; }
    const std::string& problem() const { return m_problem; }
    const std::filesystem::path& file() const { return m_file; }
    // Uploads the file as "/tarvolo4/" + its GUID + ".xml".
    UploadResult send(const FtpAccount& account);
    std::string text() const;

private:
    WorkFolder m_folder;
    std::string m_guid;
    std::filesystem::path m_file;
    std::string m_problem;
    bool m_no_findings = false;
};

} // namespace tarvolo::feedback
