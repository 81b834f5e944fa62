#pragma once
// Running another program of this computer to its end: its arguments as a list (no shell reads
// them), text for its standard input, and what it wrote to standard output and error.

#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::platform {

struct ChildRun
{
    bool started = false; // false: the program could not be run (see output_error)
    int exit_code = -1;   // -1 when it did not end by itself
    std::string output;
    std::string output_error;
};

// Runs `arguments[0]` (found on PATH when it holds no "/") with the rest as its arguments.
ChildRun run_child(const std::vector<std::string>& arguments, std::string_view input = {});

} // namespace tarvolo::platform
