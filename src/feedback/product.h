#pragma once
// The program's version texts, as the about box, the reports and the crash reports give them.

#include <string_view>

namespace tarvolo::feedback {

inline constexpr std::string_view kProgramVersion = "4.10.35.110";
inline constexpr std::string_view kProgramTitle = "Tarvolo 4.10.35.110";

} // namespace tarvolo::feedback
