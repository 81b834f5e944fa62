#pragma once
// Where the program's files are: the program folder (DATA, Quarantine, ...), the lab that stands
// in for the network, and the built-in definitions a new store loads. The same answers for the
// console and tarvolo-cli.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tarvolo::startup {

// The folder of the running program file (the working folder when it cannot be told).
std::filesystem::path executable_folder();
// `home` when given, else TARVOLO_HOME, else the executable's folder; always absolute.
std::filesystem::path program_folder(std::string_view home = {});
// `lab` when given, else TARVOLO_LAB; nullopt when neither names one.
std::optional<std::filesystem::path> lab_folder(std::string_view lab = {});
// builtin.json of the first data folder that has it: TARVOLO_DATA, then data/ beside or above the
// executable (up to three levels), then the source tree the program was built from. Empty when
// none has it.
std::filesystem::path builtin_definitions();
// The folder of the help pages (help/ of the first data folder that has its contents page); empty
// when none has.
std::filesystem::path help_folder();

} // namespace tarvolo::startup
