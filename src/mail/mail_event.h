#pragma once
// The events of one sending, as the mail log shows them: every line the server answered (its
// error responses marked as such) and how the sending ended, in the log's own words.

#include <functional>
#include <string>
#include <string_view>

namespace tarvolo::mail {

enum class MailEventKind
{
    ServerLine,      // a response line of the server
    SmtpError,       // a response line with a 4xx or 5xx code
    CannotAttach,    // "Cant Attach File : " + file; the mail goes without it
    Sent,            // "Sending Mail Successfull!"
    Aborted,         // "Aborted!"
    Failed,          // "Error Occurs!"
    ConnectionLost,  // "Connection Lost!"
    HostUnreachable, // "Host Unreachable!"
    Detail,          // why a failure happened, in the transport's words (follows "Error Occurs!")
    PlainLogin,      // kPlainLoginText: the login went without encryption, as the settings allowed
};

struct MailEvent
{
    MailEventKind kind = MailEventKind::ServerLine;
    std::string text; // the log line
};

using MailEventHandler = std::function<void(const MailEvent& event)>;

// How a sending ended.
enum class SendOutcome
{
    Sent,
    Aborted,
    Refused, // the server answered an error response that ended the conversation
    HostUnreachable,
    ConnectionLost,
    Failed,
};

std::string_view to_string(SendOutcome outcome);

inline constexpr std::string_view kSentText = "Sending Mail Successfull!";
inline constexpr std::string_view kAbortedText = "Aborted!";
inline constexpr std::string_view kFailedText = "Error Occurs!";
inline constexpr std::string_view kConnectionLostText = "Connection Lost!";
inline constexpr std::string_view kHostUnreachableText = "Host Unreachable!";
inline constexpr std::string_view kCannotAttachPrefix = "Cant Attach File : ";
inline constexpr std::string_view kPlainLoginText =
    "Warning: logged in without encryption (plain logins are allowed in the settings); "
    "the user name and password crossed the network readable";
// Why a sending with a login stopped when the server offered no TLS.
inline constexpr std::string_view kLoginNeedsTlsText =
    "the server offers no TLS: a login is only sent encrypted (STARTTLS or port 465), unless plain "
    "logins are allowed in the settings";

} // namespace tarvolo::mail
