#pragma once
// What tarvolo-cli says about a kept machine queue (a saved queue or a command-line item): the
// words for each kind, and the message and exit code of a save that was refused.

#include <string>
#include <string_view>

#include "cmdline/queue_edits.h"

namespace tarvolo::cli {

// "saved machine queue" or "command-line item".
std::string_view kind_words(cmdline::QueueKind kind);
// Prints why the save was refused on stderr; answers the exit code.
int report_refusal(const cmdline::SaveOutcome& outcome, cmdline::QueueKind kind);

} // namespace tarvolo::cli
