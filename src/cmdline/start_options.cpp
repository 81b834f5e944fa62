/*
 * Reads the program's own start options out of the argument list, then interprets what is left as
 * a console start request. read_start_options takes the force-log switch and --home, --lab and
 * --network, in either the spaced or the '=' form. It records a problem for an option without a
 * value and passes every other argument through in order. start_request then reads those remaining
 * arguments, the first as the switch and the second as the item, and arguments_text joins them
 * back into one line.
 */
#include "cmdline/start_options.h"

#include <string_view>

#include "cmdline/item_names.h"
#include "orv/log.h"
#include "platform/text.h"

namespace tarvolo::cmdline {

namespace {

// "--name VALUE" or "--name=VALUE" at args[at]: the value, with `at` moved past it; nullopt when
// args[at] is not the option. An option without its value sets `missing`.
std::optional<std::string> option_value(std::span<const std::string> args, std::size_t& at, std::string_view name,
                                        bool& missing)
{
    const std::string& arg = args[at];
    if (arg == name) {
        // An option that is the last argument sets missing and returns an empty value, so the
        // caller still counts it as matched instead of passing it on.
        if (at + 1 >= args.size()) {
            missing = true;
            return std::string();
        }
        ++at;
        return args[at];
    }
    // E.g. "--lab=/srv/lab" gives "/srv/lab" and "--lab=" gives an empty value, while "--label"
    // does not match because the character after the name is not '='.
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
        return arg.substr(name.size() + 1);
    }
    return std::nullopt;
}

} // namespace

StartOptions read_start_options(std::span<const std::string> args)
{
    StartOptions options;
    for (std::size_t at = 0; at < args.size(); ++at) {
        if (orv::OrvIsForceLogArgument(args[at])) {
            options.force_log = true;
            continue;
        }
        bool matched = false;
        // The names are tried in turn. option_value may move `at` past a spaced value, so the
        // outer loop's ++at then steps over it.
        for (auto [name, target] : {std::pair<std::string_view, std::string*>{"--home", &options.home},
                                    std::pair<std::string_view, std::string*>{"--lab", &options.lab},
                                    std::pair<std::string_view, std::string*>{"--network", &options.network}}) {
            bool missing = false;
            if (auto value = option_value(args, at, name, missing)) {
                // A missing value and an empty one are both reported; either way the option counts
                // as matched and is dropped from the arguments.
                if (missing || value->empty()) {
                    options.problems.push_back(std::string(name) +
                                               (name == "--network" ? " needs lab or posix" : " needs a folder"));
                } else {
                    *target = std::move(*value);
                }
                matched = true;
                break;
            }
        }
        if (!matched) {
            options.arguments.push_back(args[at]);
        }
    }
    return options;
}

StartRequest start_request(std::span<const std::string> arguments)
{
    StartRequest request;
    // The notice shows for zero or one argument, that is, whenever no item is named.
    request.show_notice = arguments.size() <= 1;
    if (arguments.empty()) {
        return request;
    }
    const std::string& first = arguments[0];
    // /scanlocal is matched without regard to case, unlike the scan switches below.
    request.scan_local = platform::iequals(first, "/scanlocal");
    if (arguments.size() < 2) {
        return request;
    }
    request.item_argument = arguments[1];
    request.item = item_name_from_argument(arguments[1]);
    // Any first argument followed by an item loads the queue; only an exact scan switch turns the
    // start into an unattended scan, e.g. {"/SCANONLY", "/NIGHT"} scans with BuiltIn.
    request.job = StartJob::LoadOnly;
    for (const ScanMethod method : kScanMethods) {
        // The switch is compared exactly: "/scanonly" only loads the queue.
        if (first == console_switch(method)) {
            request.job = StartJob::Scan;
            request.method = method;
            request.unattended = true;
        }
    }
    return request;
}

std::string arguments_text(std::span<const std::string> arguments)
{
    std::string text;
    for (const auto& argument : arguments) {
        // Arguments are joined with single spaces and no quoting: {"a b", "c"} gives "a b c".
        text += (text.empty() ? "" : " ") + argument;
    }
    return text;
}

} // namespace tarvolo::cmdline
