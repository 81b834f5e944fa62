#pragma once
// The texts a mail is built from: its header lines (Date, From, Reply-To, To, Cc, Subject, with
// non-ASCII text as RFC 2047 words and line breaks removed so nothing can add a header), the
// check of an address, the server's URL and an attachment's content type.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mail_message.h"

namespace tarvolo::mail {

// RFC 5322 date in UTC: "Sun, 13 Dec 2026 15:51:17 +0000".
std::string mail_date(std::chrono::system_clock::time_point when);
// A header's text on one line: CR and LF become blanks.
std::string one_line(std::string_view text);
// Text for an unstructured header (Subject): as is when plain ASCII, else encoded words.
std::string header_text(std::string_view text);
// "Name <address>", the name quoted or encoded as needed; "<address>" without a name.
std::string mailbox(const MailAddress& address);
// The header lines of the message, in the order they are sent.
std::vector<std::string> message_headers(const MailMessage& message, std::chrono::system_clock::time_point when);

// Empty when `address` can be handed to the server as a path ("<address>"), else what is wrong.
std::string address_problem(std::string_view address);
// "smtp://host:port", or "smtps://host:port" for the implicit-TLS port; an IPv6 literal gets its
// brackets.
std::string smtp_url(std::string_view host, int port);

// The MIME type of an attachment by its extension (any case).
std::string_view content_type_for(const std::filesystem::path& file);

} // namespace tarvolo::mail
