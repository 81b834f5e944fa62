#pragma once
// Where the program's files are: the program folder (DATA, Quarantine, ...), the lab that stands
// in for the network, and the built-in definitions a new store loads. The same answers for the
// console and tarvolo-cli.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvolo::startup {

// The running program file by its real path; empty when it cannot be told.
std::filesystem::path executable_file();
// The folder of the running program file (the working folder when it cannot be told).
std::filesystem::path executable_folder();
// The program file `name` that ships beside this one (tarvolo beside tarvolo-cli, and the other
// way round), also in a build tree where they sit in sibling folders; empty when there is none.
std::filesystem::path companion_program(std::string_view name);
// `path` made absolute, with links and ".." resolved as far as it exists (the way a scheduler
// must be told it); empty for an empty path.
std::string real_path(const std::filesystem::path& path);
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
