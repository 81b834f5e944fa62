#include "mail/result_mail.h"

#include <array>
#include <chrono>
#include <system_error>

#include "mail/mail_settings.h"
#include "mail/smtp_sender.h"
#include "platform/text.h"
#include "store/dates.h"

namespace tarvolo::mail {

namespace {

constexpr std::array<review::ResultGrid, 7> kMailedGrids = {
    review::ResultGrid::TaskExecutionResults, review::ResultGrid::CustomThreats,
    review::ResultGrid::ShieldAppsInstalled,  review::ResultGrid::RunningProcesses,
    review::ResultGrid::StartupPrograms,      review::ResultGrid::FailedTasks,
    review::ResultGrid::ScanStatistics,
};

std::string started_line()
{
    const auto now = std::chrono::system_clock::now();
    return "Started : " + store::local_short_date(now) + " " + store::local_long_time(now);
}

// Exports one grid over the previous mail's file. That file goes first, so that a failed
// export leaves no stale copy to be mailed in its place.
bool export_attachment(const GridExporter& exporter, review::ResultGrid grid, review::GridExportFormat format,
                       const std::filesystem::path& file, std::vector<std::string>& problems)
{
    std::error_code ec;
    std::filesystem::remove(file, ec);
    review::ExportOutcome outcome;
    try {
        outcome = exporter(grid, format, file);
    } catch (const std::exception& error) {
        outcome.status = store::StoreStatus(store::StoreErrc::Failed, error.what());
    }
    if (!outcome.status.ok()) {
        problems.push_back(file.string() + ": " + outcome.status.message());
        return false;
    }
    return true;
}

} // namespace

std::span<const review::ResultGrid> mailed_grids()
{
    return kMailedGrids;
}

GridExporter store_grid_exporter(store::Session& session)
{
    return [&session](review::ResultGrid grid, review::GridExportFormat format, const std::filesystem::path& file) {
        return review::export_grid(session, review::grid_layout(grid), format, file);
    };
}

ResultMailCall send_scan_results(const settings::Options& options, const std::filesystem::path& program_folder,
                                 const GridExporter& exporter, MailLog& log, std::stop_token stop)
{
    ResultMailCall call;
    const auto format = review::grid_export_format_for_index(options.AttachmentFormat);
    if (!format) {
        call.error = "Attachment Format " + std::to_string(options.AttachmentFormat) + " is not HTML, EXCEL or XML";
        return call;
    }
    const std::filesystem::path folder = program_folder / kAttachmentFolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec)) {
        call.error = "cannot create " + folder.string() + (ec ? ": " + ec.message() : std::string());
        return call;
    }

    MailMessage message;
    message.from = program_sender(options);
    message.reply_to = message.from.address;
    message.to = MailAddress{platform::trim(options.RecipientAddress), {}};
    message.subject = std::string(kResultSubject);
    message.body = std::string(kResultBody);
    const std::string_view extension = review::grid_export_extension(*format);
    for (const review::ResultGrid grid : kMailedGrids) {
        const std::filesystem::path file =
            folder / (std::string(review::grid_layout(grid).attachment_name) + std::string(extension));
        // A file that is missing now is reported by the sender as one it cannot attach.
        (void)export_attachment(exporter, grid, *format, file, call.export_problems);
        message.attachments.push_back(file);
    }

    log.append("");
    log.append(started_line());
    log.append("");
    call.outcome = send_mail(smtp_server(options), message, log.handler(), std::move(stop));
    call.ok = true;
    return call;
}

ResultMailCall send_scan_results(const settings::Options& options, const std::filesystem::path& program_folder,
                                 store::Session& session, MailLog& log, std::stop_token stop)
{
    return send_scan_results(options, program_folder, store_grid_exporter(session), log, std::move(stop));
}

} // namespace tarvolo::mail
