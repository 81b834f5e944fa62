#include "cli/report_commands.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "cli/exit_codes.h"
#include "feedback/ftp_upload.h"
#include "feedback/reports.h"

namespace tarvolo::cli {

namespace {

// Never an argument: the process list would show it to every user of the machine.
constexpr const char* kPasswordVariable = "TARVOLO_FTP_PASSWORD";

struct ReportArgs
{
    std::string threat;
    std::string computer;
    std::string explanation;
    std::string host;
    int port = 0;
    std::string user;
    bool passive = false;
};

feedback::FtpAccount account_for(const settings::Options& options, const ReportArgs& args)
{
    feedback::FtpAccount account = feedback::feedback_account(options);
    if (!args.host.empty()) {
        account.host = args.host;
    }
    if (args.port > 0) {
        account.port = args.port;
    }
    if (!args.user.empty()) {
        account.user = args.user;
    }
    if (const char* password = std::getenv(kPasswordVariable); password != nullptr) {
        account.password = settings::Secret(password);
    }
    account.passive = args.passive;
    return account;
}

int report_upload(const feedback::UploadResult& result, const feedback::FtpAccount& account)
{
    if (!result.ok) {
        std::cerr << "Failed to connect to FTP server, please try again later.\n"
                  << "error: " << result.error << "\n";
        return kExitUnavailable;
    }
    std::cout << "Sent to " << account.host << ":" << account.port << ".\n";
    return kExitDone;
}

int run_false_positive(ProgramContext& context, const ReportArgs& args)
{
    CommandSession session;
    if (const int code = context.open_session(session, {}); code != kExitDone) {
        return code;
    }
    const auto threat = feedback::find_detected_threat(*session.dm->session(), args.threat, args.computer);
    if (!threat) {
        std::cerr << "error: \"" << args.threat << "\" is not in the detected-malware list"
                  << (args.computer.empty() ? std::string() : " for " + args.computer) << "\n";
        return kExitUsage;
    }
    const feedback::FtpAccount account = account_for(session.settings().snapshot(), args);
    feedback::FalsePositiveReport report(context.home(), *threat);
    if (!report.problem().empty()) {
        std::cerr << "error: " << report.problem() << "\n";
        return kExitUnavailable;
    }
    const feedback::UploadResult result = report.send(account, args.explanation);
    std::cout << report.text();
    return report_upload(result, account);
}

int run_findings(ProgramContext& context, const ReportArgs& args)
{
    CommandSession session;
    if (const int code = context.open_session(session, {}); code != kExitDone) {
        return code;
    }
    const feedback::FtpAccount account = account_for(session.settings().snapshot(), args);
    feedback::ParticipationReport report(context.home(), *session.dm->session());
    if (report.no_findings()) {
        std::cerr << "No malware infections available!\n";
        return kExitUsage;
    }
    if (!report.problem().empty()) {
        std::cerr << "error: " << report.problem() << "\n";
        return kExitUnavailable;
    }
    const feedback::UploadResult result = report.send(account);
    std::cout << report.text();
    return report_upload(result, account);
}

void add_connection_options(CLI::App* command, ReportArgs& args)
{
    command->add_option("--ftp-host", args.host, "FTP server (instead of the setting FeedbackFtpHost)");
    command->add_option("--ftp-port", args.port, "FTP port (instead of FeedbackFtpPort)")->check(CLI::Range(1, 65535));
    command->add_option("--ftp-user", args.user,
                        std::string("FTP user (instead of FeedbackFtpUser); the password is taken from $") +
                            kPasswordVariable + " or the setting FeedbackFtpPassword");
    command->add_flag("--passive", args.passive, "passive mode (the default is active mode)");
}

} // namespace

void add_report_commands(CLI::App& app, ProgramContext& context)
{
    CLI::App* report = app.add_subcommand("report", "send feedback to the maker");
    report->require_subcommand(1);
    const std::string footer =
        "Exit codes: 0 sent; 1 bad arguments or nothing to report; 2 the store cannot be used or the upload failed.";

    auto fp = std::make_shared<ReportArgs>();
    CLI::App* false_positive = report->add_subcommand(
        "false-positive", "upload an anonymous false-positive report for a threat of the detected-malware list");
    false_positive->add_option("THREAT", fp->threat, "the threat's name")->required();
    false_positive->add_option("--computer", fp->computer, "the computer it was detected on");
    false_positive->add_option("--explanation", fp->explanation, "why you think it is a false positive");
    add_connection_options(false_positive, *fp);
    false_positive->footer(footer);
    false_positive->callback([&context, fp] { context.exit_code = run_false_positive(context, *fp); });

    auto findings = std::make_shared<ReportArgs>();
    CLI::App* participate = report->add_subcommand(
        "findings", "upload the detected-malware list (threat names and types only, no computer or domain)");
    add_connection_options(participate, *findings);
    participate->footer(footer);
    participate->callback([&context, findings] { context.exit_code = run_findings(context, *findings); });
}

} // namespace tarvolo::cli
