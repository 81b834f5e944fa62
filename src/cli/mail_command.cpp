/*
 * Registers the mail-results subcommand and runs it. The parsed arguments land in a shared
 * MailArgs, and run_mail_results lays them over a snapshot of the stored options, then checks that
 * a recipient, a sender and a server are present. Only after those checks does it open the store
 * and start an interrupt watch. mail::send_scan_results then exports and sends with a log that
 * echoes each line to stdout. A helper thread polls the watch every 100 ms and turns Ctrl-C into a
 * stop request on the token the send receives. Export problems become warnings, and the send
 * outcome maps onto the exit codes.
 */
#include "cli/mail_command.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "cli/exit_codes.h"
#include "cli/interrupt_watch.h"
#include "mail/mail_log.h"
#include "mail/result_mail.h"
#include "platform/text.h"

namespace tarvolo::cli {

namespace {

// Never an argument: the process list would show it to every user of the machine.
constexpr const char* kPasswordVariable = "TARVOLO_MAIL_PASSWORD";

// The command-line overrides. An empty string, a zero port or a false flag means "keep the stored
// setting".
struct MailArgs
{
    std::string to;
    std::string from;
    std::string server;
    int port = 0;
    bool tls = false;
    bool allow_plain_login = false;
    std::string format;
    std::string user;
};

// Maps the --format word onto the stored AttachmentFormat number, ignoring case: "excel" gives 1,
// "xml" gives 2, and anything else, "html" included, gives 0. The IsMember check on --format
// already limits the word to those three.
int attachment_format_index(const std::string& format)
{
    if (platform::iequals(format, "excel")) {
        return 1;
    }
    if (platform::iequals(format, "xml")) {
        return 2;
    }
    return 0;
}

// Only values that were given replace stored ones. The flags can only switch TLS or plain login
// on, never off, so a stored true stays true. The port counts as given only when above 0, which
// its Range(1, 65535) check ensures whenever --port appears.
void apply_overrides(const MailArgs& args, settings::Options& options)
{
    if (!args.to.empty()) {
        options.RecipientAddress = args.to;
    }
    if (!args.from.empty()) {
        options.FromAddress = args.from;
    }
    if (!args.server.empty()) {
        options.MailServer = args.server;
    }
    if (args.port > 0) {
        options.MailPort = args.port;
    }
    if (args.tls) {
        options.MailUseTLS = true;
    }
    if (args.allow_plain_login) {
        options.MailAllowPlainLogin = true;
    }
    if (!args.format.empty()) {
        options.AttachmentFormat = attachment_format_index(args.format);
    }
    // A --user also turns authentication on and takes the password from the environment; an unset
    // variable would give an empty Secret, but run_mail_results refuses that case before calling
    // here.
    if (!args.user.empty()) {
        options.UseAuthentication = true;
        options.MailUserName = args.user;
        const char* password = std::getenv(kPasswordVariable);
        options.MailPassword = settings::Secret(password != nullptr ? password : "");
    }
}

// What the mail needs before anything is exported; empty when all is there.
std::string missing_setting(const settings::Options& options)
{
    // The checks run in this order and stop at the first gap, so a mail with neither recipient nor
    // sender reports only the recipient. Values of only blanks count as missing.
    if (platform::trim(options.RecipientAddress).empty()) {
        return "no recipient: give --to, or store a Recipient Address (settings set RecipientAddress ...)";
    }
    if (platform::trim(options.FromAddress).empty()) {
        return "no sender: give --from, or store a From Address (settings set FromAddress ...)";
    }
    if (platform::trim(options.MailServer).empty()) {
        return "no mail server: give --server, or store a Mail Server (settings set MailServer ...)";
    }
    return {};
}

// Every outcome other than Sent or Aborted gives the usage code, which the footer documents as
// "the mail was not sent".
int exit_code_of(mail::SendOutcome outcome)
{
    switch (outcome) {
    case mail::SendOutcome::Sent:
        return kExitDone;
    case mail::SendOutcome::Aborted:
        return kExitAborted;
    default:
        return kExitUsage;
    }
}

// The session is opened without the store, so nothing is opened until the arguments pass their
// checks; the store is then opened with the DatabasePassword of the options snapshot.
int run_mail_results(ProgramContext& context, const MailArgs& args)
{
    CommandSession session;
    if (const int code = context.open_session(session, {.store = false}); code != kExitDone) {
        return code;
    }
    settings::Options options = session.settings().snapshot();
    // The password variable is checked before the overrides are applied, so --user never goes on
    // with an empty password.
    if (!args.user.empty() && std::getenv(kPasswordVariable) == nullptr) {
        std::cerr << "error: --user needs the password in the environment variable " << kPasswordVariable << "\n";
        return kExitUsage;
    }
    apply_overrides(args, options);
    if (const std::string missing = missing_setting(options); !missing.empty()) {
        std::cerr << "error: " << missing << "\n";
        return kExitUsage;
    }

    // Before any other thread starts, so that Ctrl-C reaches the watch and not a random thread.
    const InterruptWatch interrupt;
    auto dm = context.open_store(options.DatabasePassword);
    if (!dm) {
        return kExitUnavailable;
    }
    mail::MailLog log;
    log.set_listener([](const std::string& line) { std::cout << line << "\n" << std::flush; });
    std::stop_source stop;
    // The lambda captures interrupt and stop by reference. Both are declared before the jthread,
    // so they are destroyed after it has joined. The 100 ms sleep bounds how late a Ctrl-C reaches
    // the send.
    std::jthread watch([&interrupt, &stop](std::stop_token done) {
        while (!done.stop_requested()) {
            if (interrupt.interrupted()) {
                stop.request_stop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const mail::ResultMailCall call =
        mail::send_scan_results(options, context.home(), *dm->session(), log, stop.get_token());
    // Ends the watch loop as soon as the send returns; the jthread destructor then joins it at the
    // end of the function.
    watch.request_stop();
    for (const auto& problem : call.export_problems) {
        std::cerr << "warning: not exported: " << problem << "\n";
    }
    // A call that failed outright returns kExitUnavailable even when some attachments were
    // exported; only a completed call maps its outcome.
    if (!call.ok) {
        std::cerr << "error: the result mail cannot be sent: " << call.error << "\n";
        return kExitUnavailable;
    }
    return exit_code_of(call.outcome);
}

} // namespace

void add_mail_command(CLI::App& app, ProgramContext& context)
{
    // The arguments live in a shared_ptr held by the callback, so they outlive this function and
    // keep a fixed address for CLI11 to write into while it parses.
    auto args = std::make_shared<MailArgs>();
    CLI::App* command = app.add_subcommand(
        "mail-results", "mail the result grids (the seven attachments of the result mail) and print the mail log");
    command->add_option("--to", args->to, "recipient address (instead of Recipient Address)");
    command->add_option("--from", args->from, "sender address (instead of From Address)");
    command->add_option("--server", args->server, "SMTP host (instead of Mail Server)");
    command->add_option("--port", args->port, "SMTP port (instead of the settings' port; 465 speaks TLS at once)")
        ->check(CLI::Range(1, 65535));
    command->add_flag("--tls", args->tls, "require STARTTLS");
    command->add_flag("--allow-plain-login", args->allow_plain_login,
                      "let --user log in without encryption when the server offers no TLS (the log warns)");
    command->add_option("--format", args->format, "attachment format: html, excel or xml")
        ->check(CLI::IsMember({"html", "excel", "xml"}, CLI::ignore_case));
    command->add_option("--user", args->user,
                        std::string("log in with this user name; the password is taken from $") + kPasswordVariable);
    command->footer("Exit codes: 0 the mail was sent; 1 it was not (the log says why) or the arguments are bad; 2 the "
                    "store, the key or the attachment folder cannot be used; 3 interrupted.");
    // The context is captured by reference, so it must outlive the parse; main keeps it on its
    // stack for that whole time.
    command->callback([&context, args] { context.exit_code = run_mail_results(context, *args); });
}

} // namespace tarvolo::cli
