/*
 * Builds and stores the feedback report files. WorkFolder clears and makes a folder, and
 * false_positive_text and with_explanation compose the CR LF report text. write_text_file and
 * read_text_file move that text to and from disk byte for byte. write_participation_file exports
 * the FoundMalware table as XML through the shared grid export with one fixed layout.
 */
#include "feedback/report_files.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "feedback/crlf_lines.h"
#include "platform/text.h"
#include "review/grid_export.h"
#include "review/grid_layout.h"

namespace tarvolo::feedback {

namespace {

const review::GridLayout& participation_layout()
{
    // Built once on first use and shared by every participation export.
    static const review::GridLayout layout{review::ResultGrid::DetectedMalware,
                                           "Detected Malware",
                                           store::Table::FoundMalware,
                                           {},
                                           {{"ID", "ID"},
                                            {"Domain", "DomainName", false},
                                            {"Machine", "MachineName", false},
                                            {"Name", "ThreadName"},
                                            {"Type", "TypeName"}},
                                           std::nullopt,
                                           {}};
    return layout;
}

} // namespace

WorkFolder::WorkFolder(std::filesystem::path folder) : m_folder(std::move(folder))
{
    std::error_code ec;
    // Leftovers from an earlier run are removed first; the error_code overloads keep both calls
    // from throwing.
    std::filesystem::remove_all(m_folder, ec);
    // create_directories answers false without an error when the folder already stands, so only a
    // set error code counts as a problem.
    if (!std::filesystem::create_directories(m_folder, ec) && ec) {
        m_problem = "cannot create " + m_folder.string() + ": " + ec.message();
    }
}

WorkFolder::~WorkFolder()
{
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

std::string false_positive_text(std::string_view threat_name)
{
    std::string text;
    add_line(text, "Anonymous False Positive Report");
    add_line(text, "");
    add_line(text, "Malware Threat Name: " + platform::to_upper(threat_name));
    add_line(text, "");
    add_line(text, "Thank you for your participate.");
    return text;
}

std::string with_explanation(std::string_view report, std::string_view explanation)
{
    std::string text(report);
    // An unterminated last line is closed first so the appended block starts on a line of its own;
    // an empty report gets no extra line break.
    if (!text.empty() && text.back() != '\n') {
        text += "\r\n";
    }
    add_line(text, "");
    add_line(text, "Your explanations below");
    add_line(text, "");
    add_lines(text, explanation);
    add_line(text, "");
    return text;
}

bool write_text_file(const std::filesystem::path& file, std::string_view text)
{
    // Binary mode keeps the CR LF endings as written; closing before the check counts a failed
    // final flush as a failure.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}

std::string read_text_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened reads as an empty text.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

review::ExportOutcome write_participation_file(store::Session& session, const std::filesystem::path& file)
{
    return review::export_grid(session, participation_layout(), review::GridExportFormat::Xml, file);
}

} // namespace tarvolo::feedback
