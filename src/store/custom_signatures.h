#pragma once
// The custom signatures editor's view of CThreads and CThreadsActions: an entry is the pair of rows
// at the same position (as the custom scan pairs them), so an entry is edited and deleted by its
// position, never by its name (two entries may share one). Every change writes both rows in one
// transaction: a pair is never left half written.

#include <cstddef>
#include <span>
#include <vector>

#include "store/definitions.h"
#include "store/session.h"
#include "store/store_status.h"

namespace tarvolo::store {

// Every entry in stored order; index i is the entry at position i.
StoreResult<std::vector<CustomDefinition>> read_custom_definitions(Session& session);

// Replaces both rows of the entry at `position`; NotFound when there is none.
StoreStatus replace_custom_definition(Session& session, std::size_t position, const CustomDefinition& definition);

// Deletes both rows of each entry at these positions (positions before any deletion), all or
// nothing; NotFound (nothing deleted) when one of them does not exist.
StoreStatus delete_custom_definitions(Session& session, std::span<const std::size_t> positions);

// Empties both tables together.
StoreStatus clear_custom_definitions(Session& session);

} // namespace tarvolo::store
