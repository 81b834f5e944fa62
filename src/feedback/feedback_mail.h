#pragma once
// The mails to the maker: a feature suggestion, a problem report and the error report offered
// with an error code. They are composed here and sent with the program's own mail settings. A
// line break typed into a summary or message stays out of the headers, and a copy goes only to
// an address that passes the mail checks.

#include <string>
#include <vector>

#include "mail/mail_event.h"
#include "mail/mail_message.h"
#include "settings/options.h"

namespace tarvolo::feedback {

enum class FeedbackKind
{
    FeatureSuggestion,
    Problem,
};

// What the "Feature Suggestion" and "Report a Problem" windows hold. `company` is shown but not
// sent.
struct FeedbackForm
{
    std::string name;
    std::string company;
    std::string email;
    std::string product;
    std::string summary;
    std::string description; // several lines
    bool send_copy = false;
    std::string os;          // problem reports only
    std::string environment; // problem reports only
};

// "Tarvolo " + the program version: the product field of both windows.
std::string product_field();

// The address a copy may go to: the "E-mail:" field when the box is ticked and the address
// passes the mail checks; empty otherwise.
std::string copy_address(const FeedbackForm& form);

mail::MailMessage feedback_mail(FeedbackKind kind, const FeedbackForm& form, const mail::MailAddress& sender,
                                const std::string& maker_address);
mail::MailMessage error_report_mail(const std::string& message, const mail::MailAddress& sender,
                                    const std::string& support_address);

struct MailResult
{
    bool sent = false;
    std::string error; // why not; empty when sent
};

// Sends through the SMTP server of the e-mail settings, the program's sender as "From". Refuses
// a message whose recipient fails the mail checks before anything connects.
MailResult send_feedback_mail(const settings::Options& options, const mail::MailMessage& message,
                              const mail::MailEventHandler& on_event = {});

} // namespace tarvolo::feedback
