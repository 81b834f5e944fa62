#include "cli/kept_queue_texts.h"

#include <iostream>

#include "cli/exit_codes.h"

namespace tarvolo::cli {

std::string_view kind_words(cmdline::QueueKind kind)
{
    return kind == cmdline::QueueKind::SavedQueue ? "saved machine queue" : "command-line item";
}

int report_refusal(const cmdline::SaveOutcome& outcome, cmdline::QueueKind kind)
{
    using cmdline::SaveRefusal;
    std::cerr << "error: ";
    switch (outcome.refusal) {
    case SaveRefusal::None:
        return kExitDone;
    case SaveRefusal::NameMissing:
        std::cerr << "Please fill required fields! (a name is needed)\n";
        return kExitUsage;
    case SaveRefusal::DetailMissing:
        std::cerr << "Please fill required fields! (a new " << kind_words(kind) << " needs --description)\n";
        return kExitUsage;
    case SaveRefusal::BadName:
        std::cerr << "\"" << outcome.name << "\" cannot be a name: " << outcome.text << "\n";
        return kExitUsage;
    case SaveRefusal::NameExists:
        std::cerr << "Name already exists! (" << outcome.name << ")\n";
        return kExitUsage;
    case SaveRefusal::QueueEmpty:
        std::cerr << "Machine Queue is Empty! Currently there are no computers available in machine queue; please "
                     "add one or more computers to continue (queue add ...)\n";
        return kExitUsage;
    case SaveRefusal::NotFound:
        std::cerr << "no " << kind_words(kind) << " is named " << outcome.name << "\n";
        return kExitUsage;
    case SaveRefusal::TableFailed:
        std::cerr << (kind == cmdline::QueueKind::SavedQueue ? "Failed to add machine queue data to table"
                                                             : "Failed to add command line data to table")
                  << ": " << outcome.text << "\n";
        return kExitUnavailable;
    case SaveRefusal::FolderFailed:
        std::cerr << outcome.text << "\n";
        return kExitUnavailable;
    }
    return kExitUsage;
}

} // namespace tarvolo::cli
