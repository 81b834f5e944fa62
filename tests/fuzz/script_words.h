#pragma once
// Words the detection and removal scripts are made of: the path variables, places and names the
// sample lab holds, and the pieces of patterns, for the line builders of both script targets.

#include <array>
#include <string>
#include <string_view>

#include "fuzz_support.h"

namespace tarvolo::fuzz {

inline constexpr std::array<std::string_view, 40> kScriptWords = {
    "%win%",
    "%winsys%",
    "%programfiles%",
    "%appdata%",
    "%localappdata%",
    "%temp%",
    "%startupcurr%",
    "%startupall%",
    "%profilecurr%",
    "%profileall%",
    "%root%",
    "%commonappdata%",
    "%favorites%",
    "%personal%",
    "%programfilesdirx86%",
    "\\",
    "\\\\",
    "*",
    "?",
    "[a-z]",
    "*.exe",
    "msnus.exe",
    "winhost.exe",
    "explorer.exe",
    "svchost.exe",
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
    "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
    "\\Software\\Microsoft",
    "\\SYSTEM\\CurrentControlSet\\Services",
    "CurrentVersion",
    "ProgramFilesDir",
    "C:\\",
    "\\\\SRV01\\C$\\",
    "..",
    "%",
    "6.1",
    "d41d8cd98f00b204e9800998ecf8427e",
    "[VALUE]=",
    "[DATA]=",
    "=",
};

// A line of a script: an optional stray prefix, `tag`, its "=", and one to three arguments with
// the markers between them (sometimes missing, doubled or misplaced, as a careless author writes).
inline std::string script_line(FuzzedDataProvider& data, std::string_view tag)
{
    std::string line;
    if (data.ConsumeIntegralInRange<int>(0, 9) == 0) {
        line += text_piece(data, kScriptWords, 8);
    }
    line += tag;
    line += data.ConsumeIntegralInRange<int>(0, 15) == 0 ? std::string(1, data.ConsumeIntegral<char>()) : "=";
    line += text_piece(data, kScriptWords);
    const int markers = data.ConsumeIntegralInRange<int>(0, 3);
    if (markers >= 1) {
        line += data.ConsumeIntegralInRange<int>(0, 7) == 0 ? "[VALUE]" : "[VALUE]=";
        line += text_piece(data, kScriptWords);
    }
    if (markers >= 2) {
        line += data.ConsumeIntegralInRange<int>(0, 7) == 0 ? "[DATA]" : "[DATA]=";
        line += text_piece(data, kScriptWords);
    }
    if (markers == 3) {
        line += text_piece(data, kScriptWords, 16);
    }
    return line;
}

} // namespace tarvolo::fuzz
