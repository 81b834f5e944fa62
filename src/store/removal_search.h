#pragma once
// The removal-info search of the definitions administration: the built-in definitions whose
// removal script contains a text. The text is a bound parameter and compared literally ('%', '_'
// and quotes are only characters); letters compare without case as file names do.

#include <string_view>

#include "store/session.h"
#include "store/store_status.h"

namespace tarvolo::store {

// Columns ThreadName, TypeName, ActionList, in name order.
StoreResult<QueryResult> search_removal_info(Session& session, std::string_view text);

} // namespace tarvolo::store
