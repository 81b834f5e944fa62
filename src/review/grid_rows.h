#pragma once
// Deleting chosen rows of a result table by their IDs. A row that cannot be deleted is skipped
// and the others still go: the grid commands never stop half-way on one bad row.

#include <cstdint>
#include <span>

#include "store/schema.h"
#include "store/session.h"

namespace tarvolo::review {

struct DeleteOutcome
{
    std::size_t deleted = 0;
    std::size_t failed = 0;
};

DeleteOutcome delete_rows(store::Session& session, store::Table table, std::span<const std::int64_t> ids);

} // namespace tarvolo::review
