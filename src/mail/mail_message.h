#pragma once
// What one mail is made of and where it goes: the message (sender, reply-to, recipient, subject,
// body, attachment files) and the SMTP server (host, port, TLS, optional login, time limits).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/secret.h"

namespace tarvolo::mail {

struct MailAddress
{
    std::string address;
    std::string name; // display name; may be empty
};

struct MailMessage
{
    MailAddress from;
    std::string reply_to; // empty: no Reply-To header
    MailAddress to;
    std::vector<MailAddress> cc; // copy recipients; each is also sent to
    std::string subject;
    std::string body;
    std::vector<std::filesystem::path> attachments;
};

struct SmtpLogin
{
    std::string user;
    settings::Secret password;
};

struct SmtpServer
{
    std::string host;
    int port = 25;
    // STARTTLS is required on a plain port; port 465 always speaks TLS from the first byte.
    bool require_tls = false;
    std::optional<SmtpLogin> login; // nullopt: no AUTH at all
    // A login needs TLS (STARTTLS or implicit); only this lets it go in the clear where the server
    // offers none, and the mail log then says so.
    bool allow_plain_login = false;
    std::chrono::milliseconds connect_timeout{15000};
    // The whole conversation, attachments included, ends within this.
    std::chrono::milliseconds total_timeout{600000};
    // A server that answers no command within this is given up.
    std::chrono::milliseconds response_timeout{60000};
};

inline constexpr int kImplicitTlsPort = 465;

} // namespace tarvolo::mail
