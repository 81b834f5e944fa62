#include "mail/mail_event.h"

namespace tarvolo::mail {

std::string_view to_string(SendOutcome outcome)
{
    switch (outcome) {
    case SendOutcome::Sent:
        return "sent";
    case SendOutcome::Aborted:
        return "aborted";
    case SendOutcome::Refused:
        return "refused by the server";
    case SendOutcome::HostUnreachable:
        return "host unreachable";
    case SendOutcome::ConnectionLost:
        return "connection lost";
    case SendOutcome::Failed:
        break;
    }
    return "failed";
}

} // namespace tarvolo::mail
