#include "support/command_run.h"

#include <array>
#include <cstdio>

#include <sys/wait.h>

namespace tarvolo::testsupport {

std::string shell_quoted(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

CommandRun run_command(const std::string& command)
{
    CommandRun run;
    const std::string full = command + " 2>&1 </dev/null";
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) {
        run.output = "cannot run " + full;
        return run;
    }
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.output.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace tarvolo::testsupport
