#pragma once
// Definitions with known lint problems and the lint's verdicts on them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::engine::testing_cases {

struct LintCase
{
    const char* name;
    std::string_view exists_list;
    std::string_view action_list;
    // "error: " or "warning: " and the problem text after "NAME: ", in order.
    std::vector<std::string> problems;
};

std::span<const LintCase> lint_cases();

} // namespace tarvolo::engine::testing_cases
