#include "mail/transfer_outcome.h"

namespace tarvolo::mail::detail {

SendOutcome classify_transfer(const TransferFacts& facts)
{
    if (facts.code == CURLE_OK) {
        return SendOutcome::Sent;
    }
    if (facts.code == CURLE_ABORTED_BY_CALLBACK) {
        return SendOutcome::Aborted;
    }
    if (facts.last_reply >= 400) {
        return SendOutcome::Refused;
    }
    switch (facts.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return SendOutcome::HostUnreachable;
    case CURLE_OPERATION_TIMEDOUT:
        // Silence before the greeting is a host that cannot be reached; later, a lost line.
        return facts.last_reply == 0 ? SendOutcome::HostUnreachable : SendOutcome::ConnectionLost;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return SendOutcome::ConnectionLost;
    default:
        return SendOutcome::Failed;
    }
}

} // namespace tarvolo::mail::detail
