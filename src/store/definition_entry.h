#pragma once
// The one way definitions enter the store: JSON import, the custom signatures editor, the
// definitions editor, the update merge and the first start's built-in set all hand their rows to
// enter_definitions() / enter_custom_definitions(). Every row's scripts go through the checker
// first; one error keeps every row out, warnings are reported with the rows that went in.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/definition_lint.h"
#include "store/definitions.h"
#include "store/session.h"
#include "store/store_status.h"

namespace tarvolo::store {

struct ImportProblem
{
    std::size_t index = 0; // 0-based position in the list
    std::string name;      // the row's ThreadName, when it has one
    std::string text;
};

struct ImportReport
{
    std::string source;                  // file name, for the messages
    std::string error;                   // not JSON, not a list, or unreadable
    std::vector<ImportProblem> problems; // errors: nothing was written
    std::vector<ImportProblem> warnings; // shown; the rows went in all the same
    StoreStatus status;                  // the store's answer when writing
    std::size_t added = 0;
    std::size_t replaced = 0;
    bool ok() const { return error.empty() && problems.empty() && status.ok(); }
    // One line per problem: "<source>: definition 12 ("Foo"): RiskLevel "7" is not 0 to 5".
    std::string summary() const;
    // The same for the warnings, each line after "warning: ".
    std::string warning_summary() const;
};

// The checker's findings of every row, errors into `problems`, warnings into `warnings`.
void check_definitions(std::span<const Definition> rows, const DefinitionLinter& linter, ImportReport& report);
void check_custom_definitions(std::span<const CustomDefinition> rows, const DefinitionLinter& linter,
                              ImportReport& report);

// Checks every row, then (when no row has an error) writes them all in one transaction: built-in
// and update definitions replace those of the same name, custom ones are appended.
ImportReport enter_definitions(Session& session, DefinitionSet set, std::span<const Definition> rows,
                               const DefinitionLinter& linter, std::string_view source = {});
ImportReport enter_custom_definitions(Session& session, std::span<const CustomDefinition> rows,
                                      const DefinitionLinter& linter, std::string_view source = {});
// Checks one custom signature, then replaces both rows of the entry at `position` with it.
ImportReport replace_custom_entry(Session& session, std::size_t position, const CustomDefinition& row,
                                  const DefinitionLinter& linter, std::string_view source = {});

} // namespace tarvolo::store
