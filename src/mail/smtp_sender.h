#pragma once
// The SMTP mail sender: sends one message (a MIME mail with a text body and file attachments)
// and reports every response line of the server and how the sending ended as events. Nothing
// throws; the password and everything the program sends (its AUTH lines included) never reach
// an event. A stop request ends the sending within about a second with "Aborted!".

#include <stop_token>

#include "mail/mail_event.h"
#include "mail/mail_message.h"

namespace tarvolo::mail {

SendOutcome send_mail(const SmtpServer& server, const MailMessage& message, const MailEventHandler& on_event,
                      std::stop_token stop = {});

} // namespace tarvolo::mail
