#pragma once
// Puts an item's scheduler line in place for the user who runs the program: the crontab entry
// (through the crontab command, replacing the entry the item had) or the unit files of a systemd
// user timer (written whole, then enabled by the user's systemctl).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cmdline/scheduler_lines.h"

namespace tarvolo::cmdline {

// `current` crontab text with the entry below `marker` replaced by `entry` (added at the end when
// it had none). Every other line stays as it was.
std::string merge_crontab(std::string_view current, std::string_view marker, std::string_view entry);

struct InstallResult
{
    std::string error;              // empty when done
    std::vector<std::string> notes; // what was written, what to run next

    bool ok() const { return error.empty(); }
};

// Reads the user's crontab ("crontab -l"), puts the entry in, and writes it back ("crontab -").
// A crontab that cannot be read is never overwritten.
InstallResult install_crontab_entry(std::string_view marker, std::string_view entry);

// $XDG_CONFIG_HOME/systemd/user, else ~/.config/systemd/user.
std::filesystem::path systemd_user_folder();
// Writes the unit files into `folder` (created when missing), each through a new file and a rename.
InstallResult install_systemd_units(const std::filesystem::path& folder, const std::vector<SchedulerFile>& files);

} // namespace tarvolo::cmdline
