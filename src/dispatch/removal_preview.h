#pragma once
// The dry run of "Remove Detected Threats": for every detected threat (table FoundMalware) a
// worker reaches its computer and detects the threat again as the removal job would, then reports
// each line of the threat's removal script with what it would do there ("would delete file ...
// (12 KB)", "would delete key ... (3 values, 1 subkey)", "refused: protected place ..."). Nothing
// changes on any computer and no result table is written: the lines come back to the caller.
// Runs its workers (at most MaxScan at once) and returns when all have ended; any thread may call
// it (it reads the store through a session of its own), the GUI calls it off its own thread.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "settings/derived.h"
#include "settings/settings.h"
#include "store/threads_database.h"

namespace tarvolo::dispatch {

struct ThreatPreview
{
    std::string domain;
    std::string machine;
    std::string threat;
    std::string type;
    std::vector<std::string> lines; // what the removal would do, or why it would do nothing
};

struct PreviewContext
{
    store::TThreadsDatabaseDM& store;
    settings::Settings& settings;
    std::filesystem::path program_folder;
    // Replaces the start pause that MaxScan gives (tests and benchmarks use no pause).
    std::optional<settings::StartPauseRange> start_pause;
    // Called (from a worker's thread) each time a threat's preview is complete.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

struct RemovalPreview
{
    std::vector<ThreatPreview> threats; // in the order of FoundMalware
    std::string error;                  // the detected threats could not be read
};

RemovalPreview preview_removal(const PreviewContext& context, std::stop_token stop = {});

} // namespace tarvolo::dispatch
