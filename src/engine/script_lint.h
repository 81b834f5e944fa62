#pragma once
// The definitions lint: checks a threat's detection and removal scripts wherever definitions
// enter the store (import, the editors, update merges, the lab planter) and before they ship.
//
// Errors refuse the definition: a line the engine would read as something else than it says, a
// line that can never work, and a removal of a protected place (the guard's table, judged on a
// model of an older and a newer Windows). Warnings are shown and let it in: layout, conventions,
// and removals of what the detection script did not establish as the threat's own.

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/definition_lint.h"

namespace tarvolo::engine {

enum class ScriptField
{
    ExistsList,
    ActionList,
};

std::string_view script_field_name(ScriptField field);

enum class LintSeverity
{
    Error,
    Warning,
};

std::string_view severity_name(LintSeverity severity); // "error", "warning"

struct LintProblem
{
    std::string definition;
    ScriptField field = ScriptField::ExistsList;
    std::size_t line = 0; // counted from 1; 0 for the script as a whole
    std::string what;
    LintSeverity severity = LintSeverity::Error;

    // "NAME: ExistsList line 2: what", or "NAME: ActionList what" for the whole script.
    [[nodiscard]] std::string text() const;
    // The same without the name: "ExistsList line 2: what".
    [[nodiscard]] std::string place_text() const;

    bool operator==(const LintProblem&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LintProblem& problem);

// The problems of one definition's scripts, in script order: the detection script's layout and
// lines, the removal script's layout and lines, then the safety of each removal line. Lines are
// split as the engine splits them (CR LF, LF or CR); the layout the definition files keep (CR LF
// only, no empty line, no blank around a line, no break at the end) is a warning.
std::vector<LintProblem> lint_definition(std::string_view name, std::string_view exists_list,
                                         std::string_view action_list);

bool has_errors(std::span<const LintProblem> problems);

// The engine's lint as the store's checker: what every path into the store is handed.
class DefinitionChecker final : public store::DefinitionLinter
{
public:
    std::vector<store::LintFinding> check(std::string_view name, std::string_view exists_list,
                                          std::string_view action_list) const override;
};

const DefinitionChecker& definition_checker();

} // namespace tarvolo::engine
