/*
 * Builds the command a scheduler runs for an item and turns it into the text for one of three
 * schedulers through the kFormats table, whose write pointers are the three writers here.
 * console_command and cli_command fill a ScheduledCommand; a ScheduleEntry pairs it with the item
 * and the time and goes to the chosen format's write function. Each writer checks the words first
 * and returns an error text instead of a line when a check fails: control characters for all, an
 * absolute program for cron and systemd, and double quotes, '%' and a length limit for schtasks.
 * The systemd writer also returns the two unit files for installing.
 */
#include "cmdline/scheduler_lines.h"

#include <array>
#include <cstdio>

#include "cmdline/command_quoting.h"
#include "platform/text.h"

namespace tarvolo::cmdline {

namespace {

// Every word of the command, the program first, then the values of its variables.
std::vector<std::string_view> words_of(const ScheduledCommand& command)
{
    std::vector<std::string_view> words{command.program};
    for (const auto& argument : command.arguments) {
        words.push_back(argument);
    }
    // Only the variables' values are checked; their names are not among the words.
    for (const auto& variable : command.environment) {
        words.push_back(variable.second);
    }
    return words;
}

// Why a word cannot stand in any scheduler's line.
std::string common_problem(const ScheduledCommand& command)
{
    for (const std::string_view word : words_of(command)) {
        for (const char c : word) {
            const auto byte = static_cast<unsigned char>(c);
            // Bytes below 0x20 and DEL are refused, while bytes from 0x80 up pass, so UTF-8 text
            // is kept.
            if (byte < 0x20 || byte == 0x7F) {
                return "\"" + std::string(word) + "\" holds a control character, which no scheduler line can carry";
            }
        }
    }
    return {};
}

std::string posix_problem(const ScheduledCommand& command)
{
    if (std::string problem = common_problem(command); !problem.empty()) {
        return problem;
    }
    // An empty program, or one not starting with '/', is refused for cron and systemd.
    if (command.program.empty() || command.program.front() != '/') {
        return "the program \"" + command.program + "\" is not named by an absolute path";
    }
    return {};
}

std::string two_digits(int value)
{
    std::array<char, 8> text{};
    // "%02d" pads to two digits: 7 gives "07" and 23 stays "23".
    std::snprintf(text.data(), text.size(), "%02d", value);
    return text.data();
}

SchedulerText write_schtasks(const ScheduleEntry& entry)
{
    SchedulerText run = task_run_text(entry.command);
    if (!run.ok()) {
        return run;
    }
    // The task name quotes "Tarvolo " plus the item, /F overwrites a task of that name, and the
    // /TR text is quoted once more as a single argument. The whole line then goes through
    // escape_for_cmd.
    const std::string line = "schtasks /Create /F /TN " + quote_windows_argument("Tarvolo " + entry.item) +
                             " /SC DAILY /ST " + schedule_time_text(entry.at) + " /TR " +
                             quote_windows_argument(run.text);
    return {{}, escape_for_cmd(line), {}};
}

SchedulerText write_cron(const ScheduleEntry& entry)
{
    if (std::string problem = posix_problem(entry.command); !problem.empty()) {
        return {std::move(problem), {}, {}};
    }
    std::string command;
    // Variables are written as NAME=value prefixes before the program, so the shell running the
    // cron line sets them for that command alone.
    for (const auto& [name, value] : entry.command.environment) {
        command += name + "=" + quote_shell_word(value) + " ";
    }
    command += quote_shell_word(entry.command.program);
    for (const auto& argument : entry.command.arguments) {
        command += " " + quote_shell_word(argument);
    }
    // cron cuts the command at an unescaped "%" (the rest becomes its input).
    std::string escaped;
    for (const char c : command) {
        if (c == '%') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    // Minute first, then hour, then every day, month and weekday: 02:30 gives "30 2 * * * "
    // followed by the command.
    return {{}, std::to_string(entry.at.minute) + " " + std::to_string(entry.at.hour) + " * * * " + escaped, {}};
}

SchedulerText write_systemd(const ScheduleEntry& entry)
{
    if (std::string problem = posix_problem(entry.command); !problem.empty()) {
        return {std::move(problem), {}, {}};
    }
    // systemd refuses to run a program whose path holds these, however they are escaped.
    if (entry.command.program.find_first_of("\"'\\") != std::string::npos) {
        return {"systemd runs no program whose path holds a quote or a backslash: \"" + entry.command.program + "\"",
                {},
                {}};
    }
    // The stem names both files and ties the timer to its service through Unit=.
    const std::string stem = systemd_unit_stem(entry.item);
    std::string service =
        "[Unit]\nDescription=Tarvolo scan of the command-line item " + entry.item + "\n\n[Service]\nType=oneshot\n";
    for (const auto& [name, value] : entry.command.environment) {
        // Each NAME=value pair is quoted as one word, so a value holding spaces stays a single
        // assignment.
        service += "Environment=" + quote_systemd_word(name + "=" + value, false) + "\n";
    }
    // systemd expands variables in the arguments but not in the program's path.
    service += "ExecStart=" + quote_systemd_word(entry.command.program, false);
    for (const auto& argument : entry.command.arguments) {
        service += " " + quote_systemd_word(argument);
    }
    service += "\n";
    // OnCalendar=*-*-* HH:MM:00 fires daily at that time, Persistent=true runs a start missed
    // while the machine was off, and the [Install] section lets enabling hook the timer to
    // timers.target.
    const std::string timer = "[Unit]\nDescription=Tarvolo scan of the command-line item " + entry.item +
                              ", daily at " + schedule_time_text(entry.at) + "\n\n[Timer]\nOnCalendar=*-*-* " +
                              schedule_time_text(entry.at) + ":00\nPersistent=true\nUnit=" + stem +
                              ".service\n\n[Install]\nWantedBy=timers.target\n";
    SchedulerText out;
    out.files = {{stem + ".service", service}, {stem + ".timer", timer}};
    // The text shown to the user holds both files, each after a comment line naming it.
    out.text = "# " + stem + ".service\n" + service + "\n# " + stem + ".timer\n" + timer;
    return out;
}

// Writers are listed by Scheduler id; scheduler_format looks an entry up by that id.
constexpr std::array<SchedulerFormat, 3> kFormats = {{
    {Scheduler::TaskScheduler, "schtasks", "Windows Task Scheduler (schtasks)", &write_schtasks},
    {Scheduler::Cron, "cron", "cron (crontab entry)", &write_cron},
    {Scheduler::Systemd, "systemd", "systemd (user timer and service)", &write_systemd},
}};

void add_place(std::vector<std::string>& arguments, const ProgramPlace& place)
{
    // --home is always passed; --lab is passed only when a lab folder is set.
    arguments.insert(arguments.end(), {"--home", place.home});
    if (!place.lab.empty()) {
        arguments.insert(arguments.end(), {"--lab", place.lab});
    }
}

} // namespace

ScheduledCommand console_command(const ProgramPlace& place, std::string_view item, ScanMethod method)
{
    ScheduledCommand command{place.program, {}, {}};
    add_place(command.arguments, place);
    // E.g. method Custom with item NIGHT makes the arguments end in /SCANONLYCUSTOM /NIGHT.
    command.arguments.emplace_back(console_switch(method));
    command.arguments.push_back("/" + std::string(item));
    return command;
}

ScheduledCommand cli_command(const ProgramPlace& place, std::string_view item, std::string_view settings_file,
                             std::string_view config_home)
{
    ScheduledCommand command{place.program, {}, {}};
    add_place(command.arguments, place);
    if (!settings_file.empty()) {
        command.arguments.insert(command.arguments.end(), {"--settings", std::string(settings_file)});
    }
    command.arguments.emplace_back("run");
    // An item name starting with '-' goes after "--" so that it is not read as an option.
    if (!item.empty() && item.front() == '-') {
        command.arguments.emplace_back("--");
    }
    command.arguments.emplace_back(item);
    // XDG_CONFIG_HOME is set only when a folder is given; console_command sets no variables.
    if (!config_home.empty()) {
        command.environment.emplace_back("XDG_CONFIG_HOME", std::string(config_home));
    }
    return command;
}

std::optional<ScheduleTime> parse_schedule_time(std::string_view text)
{
    const auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9'; };
    // Only five characters with the colon third are taken: "2:30" and "02:30:00" are refused.
    if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) {
        return std::nullopt;
    }
    const int hour = (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[3] - '0') * 10 + (text[4] - '0');
    // Each field is two digits and cannot be negative, so only the upper bounds need checking:
    // "24:00" and "12:60" fail.
    if (hour > 23 || minute > 59) {
        return std::nullopt;
    }
    return ScheduleTime{hour, minute};
}

std::string schedule_time_text(ScheduleTime time)
{
    return two_digits(time.hour) + ":" + two_digits(time.minute);
}

std::span<const SchedulerFormat> scheduler_formats()
{
    return kFormats;
}

const SchedulerFormat& scheduler_format(Scheduler scheduler)
{
    for (const auto& format : kFormats) {
        if (format.id == scheduler) {
            return format;
        }
    }
    // An id not found in the table falls back to the first format.
    return kFormats.front();
}

SchedulerText task_run_text(const ScheduledCommand& command)
{
    if (std::string problem = common_problem(command); !problem.empty()) {
        return {std::move(problem), {}, {}};
    }
    for (const std::string_view word : words_of(command)) {
        if (word.find('"') != std::string_view::npos) {
            return {"\"" + std::string(word) + "\" holds a double quote, which no Windows path can", {}, {}};
        }
        if (word.find('%') != std::string_view::npos) {
            return {"\"" + std::string(word) +
                        "\" holds \"%\", which the task scheduler would read as the start of "
                        "an environment variable",
                    {},
                    {}};
        }
    }
    // The length is counted in UTF-16 code units rather than bytes, so 'é' counts as one although
    // UTF-8 spends two bytes on it.
    std::string text = windows_command_line(command.program, command.arguments);
    const std::size_t length = platform::utf8_to_utf16(text).size();
    if (length > kMaxTaskRunLength) {
        return {"the command is " + std::to_string(length) + " characters long; schtasks takes at most " +
                    std::to_string(kMaxTaskRunLength) + " after /TR",
                {},
                {}};
    }
    return {{}, std::move(text), {}};
}

std::string cron_marker(std::string_view item, std::string_view home)
{
    // The home folder is part of the marker, so the same item name from two program folders gets
    // two separate crontab entries.
    return "# tarvolo item " + std::string(item) + " in " + std::string(home);
}

std::string systemd_unit_stem(std::string_view item)
{
    return "tarvolo-" + std::string(item);
}

} // namespace tarvolo::cmdline
