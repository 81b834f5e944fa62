#pragma once
// The definitions administration's changes to built-in definitions and to the working signature-
// update set: add, modify (a rename included), delete, empty and random risk levels. Each change
// writes a definition's two rows together in one transaction, and every definition that goes in
// passes the checker first (through enter_definitions). Names are unique within a set.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "store/definition_entry.h"
#include "store/definitions.h"
#include "store/session.h"
#include "store/store_status.h"

namespace tarvolo::store {

// Adds a new definition; refused (nothing written) when its name is empty or already taken.
ImportReport add_definition(Session& session, DefinitionSet set, const Definition& definition,
                            const DefinitionLinter& linter);

// Replaces both rows of the definition named `old_name` with `definition`, whose name may differ;
// refused when the new name is empty or belongs to another definition, or `old_name` is gone.
ImportReport modify_definition(Session& session, DefinitionSet set, std::string_view old_name,
                               const Definition& definition, const DefinitionLinter& linter);

// Deletes both rows of each named definition, all or nothing; answers how many there were.
StoreResult<std::size_t> delete_definitions(Session& session, DefinitionSet set, std::span<const std::string> names);

// Empties both tables of a set (built-in or the set the session points at) together.
StoreStatus empty_definition_set(Session& session, DefinitionSet set);

// Gives the named definitions (every one when `names` is empty) a fresh level from `level`
// (1 to 5) in one transaction; answers how many rows changed.
StoreResult<std::size_t> assign_random_risk_levels(Session& session, DefinitionSet set,
                                                   std::span<const std::string> names,
                                                   const std::function<int()>& level);

} // namespace tarvolo::store
