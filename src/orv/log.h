#pragma once
// The library's log file. Logging is forced by the program's "FORCELOG" switch ("-FORCELOG" or
// "/FORCELOG", any case), which the program hands over once with OrvSetCommandLine; the library
// never reads the real command line. The file is the program file's name with ".Log" (beside
// the program, or in TARVOLO_HOME), emptied at the first entry of a run and kept open; each
// entry is one CR LF line appended under a lock that other processes honour too.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::orv {

// Given once by the program (and by tests); resets the cached switch lookup.
void OrvSetCommandLine(std::vector<std::string> args);
// True when the command line holds the switch; looked up once, at the first use.
bool OrvIsLogForced();
// True when `argument` is the switch itself: "FORCELOG" after "-" or "/", in any case. Front ends
// take it out of the arguments they read, wherever it stands.
bool OrvIsForceLogArgument(std::string_view argument);

// Overrides the file name (tests, other front ends). An empty path restores the default.
void OrvSetLogFileName(std::filesystem::path file);
std::filesystem::path OrvGetLogFileName();

// Appends "level,category,message[,field...]" (empty fields are left out). Throws OrvError
// ("LogOrv CreateFile, Error: %s", "LogOrv WaitForSingleObject, Error: %s", ...) when the entry
// cannot be written; the reason is also kept for OrvLogLastFailure.
void OrvLogWrite(std::string_view level, std::string_view category, std::string_view message,
                 std::initializer_list<std::string_view> fields = {});
// The message of the latest failed write; empty when none failed.
std::string OrvLogLastFailure();

} // namespace tarvolo::orv
