#pragma once
// How Windows reads back a command line, for the tests of the lines written for its task
// scheduler: what cmd.exe hands on of a typed line, and how the C runtime of a program (schtasks,
// and the started program itself) splits a command line into its arguments.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::cmdline::test {

// The line as cmd.exe passes it to the program it starts: outside double quotes "^" takes the
// next character as it is and goes; quotes stay. nullopt when an unescaped "&", "|", "<" or ">"
// stands outside quotes (cmd would cut the line there), or the line ends in a lone "^".
std::optional<std::string> cmd_passes(std::string_view typed);

// The arguments of a command line, the program first (read up to the closing quote when it starts
// with one, else up to the first blank), the rest by the C runtime's rules for quotes and
// backslashes.
std::vector<std::string> split_windows_command_line(std::string_view line);

} // namespace tarvolo::cmdline::test
