#pragma once
// The scan method of a command-line item (column ScanMethod of CmdLineActions) and the console
// switch that starts it.

#include <array>
#include <optional>
#include <string_view>

namespace tarvolo::cmdline {

enum class ScanMethod
{
    BuiltIn, // "BUILT-IN SIGNATURES": the scan of every built-in definition
    Custom,  // "CUSTOM SIGNATURES": the scan of every custom definition
};

inline constexpr std::array<ScanMethod, 2> kScanMethods = {ScanMethod::BuiltIn, ScanMethod::Custom};

// "BUILT-IN SIGNATURES" or "CUSTOM SIGNATURES".
std::string_view scan_method_text(ScanMethod method);
// Compared without regard to case; nullopt for any other text.
std::optional<ScanMethod> scan_method_from_text(std::string_view text);
// "/SCANONLY" or "/SCANONLYCUSTOM".
std::string_view console_switch(ScanMethod method);

} // namespace tarvolo::cmdline
