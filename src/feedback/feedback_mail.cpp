/*
 * Builds two mails as CR LF bodies: the feedback form, sent to the maker's address, and the text
 * of an error message, sent to support. send_feedback_mail checks the recipient, takes the SMTP
 * server from the options and sends the mail. It turns every failure, including exceptions, into a
 * MailResult with a reason. copy_address decides whether the user gets a copy.
 */
#include "feedback/feedback_mail.h"

#include "feedback/crlf_lines.h"
#include "feedback/product.h"
#include "mail/mail_settings.h"
#include "mail/message_text.h"
#include "mail/smtp_sender.h"
#include "platform/text.h"

namespace tarvolo::feedback {

std::string product_field()
{
    return "Tarvolo " + std::string(kProgramVersion);
}

std::string copy_address(const FeedbackForm& form)
{
    const std::string address = platform::trim(form.email);
    const std::size_t at = address.find('@');
    // Rejects "@x", "x@" and addresses without '@' before the fuller address_problem check. An
    // unusable address quietly drops the copy instead of failing the mail.
    const bool has_domain = at != std::string::npos && at > 0 && at + 1 < address.size();
    if (!form.send_copy || !has_domain || !mail::address_problem(address).empty()) {
        return {};
    }
    return address;
}

mail::MailMessage feedback_mail(FeedbackKind kind, const FeedbackForm& form, const mail::MailAddress& sender,
                                const std::string& maker_address)
{
    // Only FeatureSuggestion counts as a suggestion; every other kind is treated as a problem
    // report and also gets the OS and environment lines.
    const bool suggestion = kind == FeedbackKind::FeatureSuggestion;
    mail::MailMessage message;
    message.from = sender;
    message.to = mail::MailAddress{platform::trim(maker_address), {}};
    if (const std::string copy = copy_address(form); !copy.empty()) {
        message.cc.push_back(mail::MailAddress{copy, {}});
    }
    // The subject is one header line: a line break in the summary becomes a blank there.
    message.subject = std::string(suggestion ? "[Feature suggestion] " : "[Report a Problem] ") + form.product + " : " +
                      mail::one_line(form.summary);
    std::string body;
    add_line(body, "");
    add_line(body, suggestion ? "Request type: Feature suggestion" : "Request type: Report a problem");
    add_line(body, "Contact: " + form.name);
    add_line(body, "");
    add_line(body, "Product: " + form.product);
    add_line(body, "");
    add_line(body, "Summary: " + form.summary);
    add_line(body, "");
    add_line(body, "Description:");
    add_line(body, "");
    // add_lines keeps the user's own line breaks in the description as CR LF lines; an empty
    // description still gives one empty line.
    add_lines(body, form.description);
    add_line(body, "");
    if (!suggestion) {
        add_line(body, "Operating system: " + form.os);
        add_line(body, "Environment: " + form.environment);
        add_line(body, "");
    }
    message.body = std::move(body);
    return message;
}

mail::MailMessage error_report_mail(const std::string& message_text, const mail::MailAddress& sender,
                                    const std::string& support_address)
{
    mail::MailMessage message;
    message.from = sender;
    message.to = mail::MailAddress{platform::trim(support_address), {}};
    // The whole error text becomes the subject, flattened to one header line, and it is also
    // repeated in full in the body.
    message.subject = mail::one_line(message_text);
    std::string body;
    add_line(body, "Hello.");
    add_line(body, "");
    add_line(body, "Please help me resolve this error.");
    add_line(body, "");
    add_line(body, "Error Msg: " + message_text);
    add_line(body, "");
    add_line(body, "Thank you.");
    add_line(body, "");
    message.body = std::move(body);
    return message;
}

MailResult send_feedback_mail(const settings::Options& options, const mail::MailMessage& message,
                              const mail::MailEventHandler& on_event)
{
    try {
        // Only the To address is checked here; the From and Cc addresses are used as given.
        if (const std::string problem = mail::address_problem(message.to.address); !problem.empty()) {
            return {false, "the maker's address: " + problem};
        }
        const mail::SmtpServer server = mail::smtp_server(options);
        if (server.host.empty()) {
            return {false, "no mail server is set in the e-mail settings"};
        }
        std::string last_detail;
        // Remembers the text of the last error-like event as the failure reason, and passes every
        // event on to on_event when a handler is set.
        const auto listen = [&](const mail::MailEvent& event) {
            if (event.kind == mail::MailEventKind::SmtpError || event.kind == mail::MailEventKind::Detail ||
                event.kind == mail::MailEventKind::Failed || event.kind == mail::MailEventKind::HostUnreachable ||
                event.kind == mail::MailEventKind::ConnectionLost) {
                last_detail = event.text;
            }
            if (on_event) {
                on_event(event);
            }
        };
        const mail::SendOutcome outcome = mail::send_mail(server, message, listen);
        if (outcome == mail::SendOutcome::Sent) {
            return {true, {}};
        }
        // Without any error detail, a failed send gets the generic reason.
        return {false, last_detail.empty() ? "the mail was not sent" : last_detail};
    } catch (...) {
        return {false, "the mail was not sent"};
    }
}

} // namespace tarvolo::feedback
