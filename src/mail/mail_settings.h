#pragma once
// The program's mails as the e-mail settings describe them: the SMTP server (host, port, TLS,
// login only while "Use Authentication" is ticked) and the sender "Tarvolo" <From Address>,
// which is also the reply-to address.

#include <string_view>

#include "mail/mail_message.h"
#include "settings/options.h"

namespace tarvolo::mail {

inline constexpr std::string_view kSenderName = "Tarvolo";

SmtpServer smtp_server(const settings::Options& options);
MailAddress program_sender(const settings::Options& options);

} // namespace tarvolo::mail
