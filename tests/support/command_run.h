#pragma once
// Test support: running a built program through the shell and reading what it printed.

#include <string>
#include <string_view>

namespace tarvolo::testsupport {

struct CommandRun
{
    int code = -1;      // exit code; -1 when it did not exit normally
    std::string output; // standard output and error together
};

// `text` as one word of a shell command line.
std::string shell_quoted(std::string_view text);

// Runs `command` through the shell with no input, standard error joined to standard output.
CommandRun run_command(const std::string& command);

} // namespace tarvolo::testsupport
