#pragma once
// The console user's own registry (HKEY_CURRENT_USER: the options, window places, the answers of
// message boxes, the clean-exit flag). On Linux it is a registration-format hive file in the
// user's configuration folder, beside the key of the program's secrets, whichever backend
// reaches the network; the folder is the owner's alone (0700), and so is the file (0600).

#include <filesystem>
#include <string>
#include <vector>

namespace tarvolo::startup {

// $XDG_CONFIG_HOME/tarvolo, else ~/.config/tarvolo: where the key file lives too.
std::filesystem::path user_config_folder();
// The hive file in `folder`.
std::filesystem::path console_hive_file(const std::filesystem::path& folder = user_config_folder());

// Makes the folder (0700) and an empty hive file (0600) when they are missing; with `tighten`,
// takes back what others may do with a file that is there. Empty text on success, else why not.
std::string prepare_console_hive(const std::filesystem::path& file, bool tighten = true);

// What is wrong with a hive file that does not read ("file:line: message"); empty when it reads.
std::vector<std::string> hive_file_problems(const std::filesystem::path& file);

} // namespace tarvolo::startup
