#pragma once
// The lines that let a scheduler start a command-line item with nobody at the console, one format
// per scheduler in one table: the Windows task scheduler (a schtasks command), cron (a crontab
// entry) and systemd (a user timer with the service it starts). A scheduler passes no
// environment, so every line names the program by its real path and the program folder
// (--home), and the lab and the console user's configuration folder where they are in use.
//
// Each line is quoted so that the scheduler hands the program exactly these arguments, or it is
// refused with the reason (a path no scheduler line can carry, a command too long for schtasks).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/scan_methods.h"

namespace tarvolo::cmdline {

struct ScheduledCommand
{
    std::string program; // absolute
    std::vector<std::string> arguments;
    // Set by the line itself where the scheduler allows it (cron, systemd).
    std::vector<std::pair<std::string, std::string>> environment;
};

struct ProgramPlace
{
    std::string program; // the program file, by its real path
    std::string home;    // the program folder
    std::string lab;     // the lab folder; empty: none
};

// "<console>" --home H [--lab L] /SCANONLY|/SCANONLYCUSTOM /ITEM: the console's own scheduled start.
ScheduledCommand console_command(const ProgramPlace& place, std::string_view item, ScanMethod method);
// <tarvolo-cli> --home H [--lab L] [--settings F] run ITEM, with XDG_CONFIG_HOME when given.
ScheduledCommand cli_command(const ProgramPlace& place, std::string_view item, std::string_view settings_file,
                             std::string_view config_home);

struct ScheduleTime
{
    int hour = 2;
    int minute = 0;
};
// "HH:MM" (24 hours); nullopt for anything else.
std::optional<ScheduleTime> parse_schedule_time(std::string_view text);
std::string schedule_time_text(ScheduleTime time);

struct ScheduleEntry
{
    std::string item; // the item's stored name
    ScheduledCommand command;
    ScheduleTime at;
};

struct SchedulerFile
{
    std::string name; // "tarvolo-NIGHT.service", ...
    std::string text;
};

struct SchedulerText
{
    std::string error; // why nothing can be written; empty when the text is good
    std::string text;  // what the user copies
    std::vector<SchedulerFile> files;

    bool ok() const { return error.empty(); }
};

enum class Scheduler
{
    TaskScheduler,
    Cron,
    Systemd,
};

struct SchedulerFormat
{
    Scheduler id;
    std::string_view name;    // "schtasks", "cron", "systemd"
    std::string_view caption; // shown in the console
    SchedulerText (*write)(const ScheduleEntry& entry);
};

std::span<const SchedulerFormat> scheduler_formats();
const SchedulerFormat& scheduler_format(Scheduler scheduler);

// What schtasks takes after /TR: the program and its arguments as Windows reads them back, at
// most kMaxTaskRunLength characters. The command-line window shows it as it stands.
inline constexpr std::size_t kMaxTaskRunLength = 261;
SchedulerText task_run_text(const ScheduledCommand& command);

// The comment line above an item's crontab entry: it finds the entry again on reinstalling.
std::string cron_marker(std::string_view item, std::string_view home);
// "tarvolo-ITEM": the stem of the item's unit files.
std::string systemd_unit_stem(std::string_view item);

} // namespace tarvolo::cmdline
