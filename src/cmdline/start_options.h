#pragma once
// The console's start switches. FORCELOG ("-" or "/", any case) may stand anywhere and is no
// argument of the rules below; nor are "--home DIR" and "--lab DIR" (the program folder and the
// lab, which a scheduler cannot pass through the environment) and "--network lab|posix" (who
// answers the network-finding calls; it overrides the stored setting). What is left are the arguments:
//
//   first "/scanlocal" (any case)                 scan the local computer
//   first "/SCANONLY", second "/" + item          load the item's queue, scan the built-in definitions
//   first "/SCANONLYCUSTOM", second "/" + item    load the item's queue, scan the custom definitions
//   any other first argument with a second one    load the item's queue, start nothing
//
// Every "/" of the second argument is removed to give the item's name (in stored form). The
// database notice is shown only with no argument or one. The two scan switches are the
// scheduler's: such a start is unattended and no box waits for a person.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cmdline/scan_methods.h"

namespace tarvolo::cmdline {

// The console's exit codes.
enum ConsoleExit : int
{
    kConsoleDone = 0,    // ran, or handed its request to the running copy, which took it
    kConsoleUsage = 1,   // bad command line
    kConsoleSetup = 2,   // the console's own files cannot be used
    kConsoleRefused = 4, // another copy runs and refused the request, or did not answer
};

struct StartOptions
{
    bool force_log = false;
    std::string home;    // --home DIR
    std::string lab;     // --lab DIR
    std::string network; // --network lab|posix; empty: the stored setting
    std::vector<std::string> arguments;
    // "--home needs a folder", ...
    std::vector<std::string> problems;
};

// `args` without the program itself.
StartOptions read_start_options(std::span<const std::string> args);

enum class StartJob
{
    None,     // no item named
    LoadOnly, // an item named after a first argument that starts nothing
    Scan,     // an item with one of the two scan switches: see `method`
};

struct StartRequest
{
    bool scan_local = false;
    bool show_notice = true;
    // The second argument as given, and the item it names.
    std::optional<std::string> item_argument;
    std::string item;
    StartJob job = StartJob::None;
    ScanMethod method = ScanMethod::BuiltIn;
    bool unattended = false;

    // Something to do at start (and so something to hand to a running copy).
    bool any() const { return scan_local || item_argument.has_value(); }
};

StartRequest start_request(std::span<const std::string> arguments);
// The arguments as one line (for the log).
std::string arguments_text(std::span<const std::string> arguments);

} // namespace tarvolo::cmdline
