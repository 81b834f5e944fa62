#include "mail/mail_settings.h"

#include "platform/text.h"

namespace tarvolo::mail {

SmtpServer smtp_server(const settings::Options& options)
{
    SmtpServer server;
    server.host = platform::trim(options.MailServer);
    server.port = options.MailPort;
    server.require_tls = options.MailUseTLS;
    // Without authentication neither name nor password goes anywhere.
    if (options.UseAuthentication) {
        server.login = SmtpLogin{options.MailUserName, options.MailPassword};
    }
    server.allow_plain_login = options.MailAllowPlainLogin;
    return server;
}

MailAddress program_sender(const settings::Options& options)
{
    return MailAddress{platform::trim(options.FromAddress), std::string(kSenderName)};
}

} // namespace tarvolo::mail
