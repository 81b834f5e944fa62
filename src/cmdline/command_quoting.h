#pragma once
// Words of a command line written so that the reader at the other end gets them back exactly:
// the C runtime of Windows programs (and schtasks), cmd.exe, the POSIX shell of cron, and the
// command lines of systemd units.

#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::cmdline {

// One argument as a Windows program splits it back: bare when it holds no blank, tab or double
// quote, else between double quotes, with backslashes doubled before a quote and `"` as `\"`.
std::string quote_windows_argument(std::string_view argument);
// The program between double quotes (a Windows path holds none), then each argument quoted.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& arguments);
// A line for cmd.exe: "^" before every "&", "|", "<", ">" and "^" that cmd reads outside double
// quotes (cmd's quotes open and close at every `"`, escaped or not).
std::string escape_for_cmd(std::string_view line);

// One word for /bin/sh: bare when it holds only characters the shell takes literally, else
// between single quotes ("'" as '\'').
std::string quote_shell_word(std::string_view word);

// One word of a systemd unit line: between double quotes, "\" and `"` escaped, "%" doubled
// (specifiers) and, with `dollars`, "$" doubled (the variable expansion of an Exec line's
// arguments; its program path and Environment= lines expand none).
std::string quote_systemd_word(std::string_view word, bool dollars = true);

} // namespace tarvolo::cmdline
