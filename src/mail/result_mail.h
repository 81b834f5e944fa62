#pragma once
// The result mail: exports the seven mailed result grids in the "Attachment Format" into the
// folder "Email Attachment" of the program folder (replacing the files of the previous mail),
// writes the start lines into the mail log and sends the files to the recipient of the e-mail
// settings. How the sending went is only told by the log; the answer says whether the call
// itself could be made. Runs on the calling thread, with that thread's store session.

#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mail_event.h"
#include "mail/mail_log.h"
#include "review/grid_export.h"
#include "review/grid_layout.h"
#include "settings/options.h"
#include "store/session.h"

namespace tarvolo::mail {

inline constexpr std::string_view kAttachmentFolder = "Email Attachment";
inline constexpr std::string_view kResultSubject = "Tarvolo - Result";
inline constexpr std::string_view kResultBody = "Attached";

// The mailed grids in the order they are attached.
std::span<const review::ResultGrid> mailed_grids();

// Writes one grid to a file; the store's grid export, or a stand-in in tests.
using GridExporter = std::function<review::ExportOutcome(review::ResultGrid grid, review::GridExportFormat format,
                                                         const std::filesystem::path& file)>;
GridExporter store_grid_exporter(store::Session& session);

struct ResultMailCall
{
    // False when the mail could not be prepared (bad format, no attachment folder): nothing
    // was sent, and `error` says why.
    bool ok = false;
    std::string error;
    // How the sending ended, when ok; the log holds its lines.
    SendOutcome outcome = SendOutcome::Failed;
    // Grids that could not be exported ("<file>: why"); the mail went without them.
    std::vector<std::string> export_problems;
};

ResultMailCall send_scan_results(const settings::Options& options, const std::filesystem::path& program_folder,
                                 const GridExporter& exporter, MailLog& log, std::stop_token stop = {});
ResultMailCall send_scan_results(const settings::Options& options, const std::filesystem::path& program_folder,
                                 store::Session& session, MailLog& log, std::stop_token stop = {});

} // namespace tarvolo::mail
