#pragma once
// The check every definition passes on its way into the store: its detection script
// (ExistsList) and removal script (ActionList) against their grammars and the removal guard.
// The grammars belong to the scan engine; it plugs its checker in here. An error keeps the row
// out; a warning travels with the report.

#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::store {

struct LintFinding
{
    bool error = true;
    std::string text; // "ActionList line 3: [DIR_DEL] '%winsys%' is a protected place (the system folder)"
};

class DefinitionLinter
{
public:
    virtual ~DefinitionLinter() = default;
    // Every problem of one definition's scripts; empty when they are sound.
    virtual std::vector<LintFinding> check(std::string_view name, std::string_view exists_list,
                                           std::string_view action_list) const = 0;
};

} // namespace tarvolo::store
