/*
 * Maps each ScanMethod to its stored column text and its console switch. Reading text back walks
 * kScanMethods and compares without regard to case, so "custom signatures" yields Custom.
 */
#include "cmdline/scan_methods.h"

#include "platform/text.h"

namespace tarvolo::cmdline {

std::string_view scan_method_text(ScanMethod method)
{
    return method == ScanMethod::Custom ? "CUSTOM SIGNATURES" : "BUILT-IN SIGNATURES";
}

std::optional<ScanMethod> scan_method_from_text(std::string_view text)
{
    for (const ScanMethod method : kScanMethods) {
        if (platform::iequals(text, scan_method_text(method))) {
            return method;
        }
    }
    return std::nullopt;
}

std::string_view console_switch(ScanMethod method)
{
    return method == ScanMethod::Custom ? "/SCANONLYCUSTOM" : "/SCANONLY";
}

} // namespace tarvolo::cmdline
