#include "mail/test_mail.h"

#include "mail/mail_settings.h"
#include "mail/smtp_sender.h"
#include "platform/text.h"

namespace tarvolo::mail {

std::optional<SendOutcome> send_test_mail(const settings::Options& options, const MailEventHandler& on_event,
                                          std::stop_token stop)
{
    const std::string recipient = platform::trim(options.RecipientAddress);
    if (recipient.empty()) {
        return std::nullopt;
    }
    SmtpServer server = smtp_server(options);
    server.connect_timeout = kTestConnectTimeout;
    MailMessage message;
    message.from = program_sender(options);
    message.reply_to = message.from.address;
    message.to = MailAddress{recipient, std::string(kTestRecipientName)};
    message.subject = std::string(kTestSubject);
    return send_mail(server, message, on_event, std::move(stop));
}

} // namespace tarvolo::mail
