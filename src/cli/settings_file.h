#pragma once
// Options from a settings file: a registration-format text file holding the console user's
// HKEY_CURRENT_USER (with "Software\Tarvolo 4\Settings"), the form the settings take on Linux.
// It is read through the port's registry, as the console reads its own.

#include <filesystem>
#include <iosfwd>

#include "settings/options.h"
#include "settings/secret_box.h"

namespace tarvolo::cli {

// False, with the reason on `err` (file and line for a malformed file), when the file cannot be
// used; the options are then left alone. Values that do not read as their option are reported
// as warnings and keep their defaults.
bool load_settings_file(const std::filesystem::path& file, const settings::SecretBox& box, settings::Options& out,
                        std::ostream& err);

} // namespace tarvolo::cli
