#pragma once
// How a finished libcurl SMTP transfer ended, in the mail log's terms. The server's last reply
// decides first: a conversation it ended with an error response was refused, whatever error
// libcurl reports for that.

#include <curl/curl.h>

#include "mail/mail_event.h"

namespace tarvolo::mail::detail {

struct TransferFacts
{
    CURLcode code = CURLE_OK;
    // The code of the server's last reply before the closing one (221); 0 when it said nothing.
    int last_reply = 0;
};

SendOutcome classify_transfer(const TransferFacts& facts);

} // namespace tarvolo::mail::detail
