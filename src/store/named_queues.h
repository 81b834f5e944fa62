#pragma once
// The rows of the two tables that name a kept machine queue: MachineQueueDatabase (Name,
// Description, Path) and CmdLineActions (Name, ScanMethod, Path). Both hold one row per queue
// folder; names compare without regard to case.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/session.h"

namespace tarvolo::store {

struct NamedQueueRow
{
    std::string name;
    // Description (MachineQueueDatabase) or ScanMethod (CmdLineActions).
    std::string detail;
    std::string path;
};

// True for the two tables above.
bool is_named_queue_table(Table table);

// Every row in stored order.
StoreResult<std::vector<NamedQueueRow>> read_named_queues(Session& session, Table table);
// The first row whose name equals `name` ignoring case.
StoreResult<std::optional<NamedQueueRow>> find_named_queue(Session& session, Table table, std::string_view name);
StoreStatus insert_named_queue(Session& session, Table table, const NamedQueueRow& row);
// Rewrites the row named `old_name` (ignoring case); NotFound when there is none.
StoreStatus update_named_queue(Session& session, Table table, std::string_view old_name, const NamedQueueRow& row);
// Deletes the first row named `name` (ignoring case); NotFound when there is none.
StoreStatus delete_named_queue(Session& session, Table table, std::string_view name);

} // namespace tarvolo::store
