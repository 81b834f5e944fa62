#pragma once
// The files that feedback uploads: the anonymous false-positive report (a CR LF text file) and
// the participation file (the detected-malware list as XML, without domain or computer names),
// each in a working folder that is removed again once the report is done.

#include <filesystem>
#include <string>
#include <string_view>

#include "review/table_export.h"
#include "store/session.h"

namespace tarvolo::feedback {

inline constexpr std::string_view kFalsePositiveFolderName = "FalsePositiveReport";
inline constexpr std::string_view kFalsePositiveFileName = "Anonymous False Positive Report.txt";
inline constexpr std::string_view kParticipationFolderName = "DetectedMalware";

// A folder emptied and made at construction and removed with its contents at destruction, so
// no report file outlives its window.
class WorkFolder final
{
public:
    explicit WorkFolder(std::filesystem::path folder);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return m_folder; }
    // Why the folder could not be made; empty when it stands.
    const std::string& problem() const { return m_problem; }

private:
    std::filesystem::path m_folder;
    std::string m_problem;
};

// "Anonymous False Positive Report", "", "Malware Threat Name: NAME", "", "Thank you for your
// participate.", each line ended by CR LF; the name in upper case.
std::string false_positive_text(std::string_view threat_name);
// The report with the user's explanation appended: "", "Your explanations below", "", every line
// of the explanation, "".
std::string with_explanation(std::string_view report, std::string_view explanation);

// Writes `text` to `file`; false when it could not be written whole.
bool write_text_file(const std::filesystem::path& file, std::string_view text);
std::string read_text_file(const std::filesystem::path& file);

// The FoundMalware rows as XML with the columns "ID", "Name" and "Type"; the domain and computer
// columns are hidden, so the file names no computer and no domain.
review::ExportOutcome write_participation_file(store::Session& session, const std::filesystem::path& file);

} // namespace tarvolo::feedback
