#pragma once
// The tree tables of the automatic network scan (NetworkEnumerationMemory and its grid copy):
// each report written into them, the tree read back, and the queue entries its nodes become.
// Directory units keep their NetBIOS (or DNS) domain as the entry's domain, so that the
// credential lookup by domain works; their container goes into CustomData2.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dispatch/machine_queue.h"
#include "store/session.h"
#include "targets/enumeration.h"

namespace tarvolo::targets {

inline constexpr std::string_view kEntireNetwork = "ENTIRE NETWORK";
inline constexpr std::string_view kUnknownGroup = "UNKNOWN";

struct TreeRow
{
    std::int64_t row = 0;      // the store's row identity
    std::optional<int> id;     // unit Id; none for the root and group rows
    std::string computer_name; // key of the node
    std::string location_name; // key of the parent node
    std::string ip_address;
    std::string search_method;
    std::string location_ou;
    int image_index = 0; // 2 root, 0 group, 1 computer

    bool is_computer() const { return id.has_value() && *id >= 1; }
};

// Empties both tree tables.
store::StoreStatus clear_enumeration_memory(store::Session& session);
// One report: root and group rows when missing, then the unit's computer row (a confirmed report
// edits the row of its unit Id) in the tree table and in the grid table.
store::StoreStatus record_unit(store::Session& session, const TEnumerationResult& unit);
// Every row of the tree table in row order.
store::StoreResult<std::vector<TreeRow>> read_tree(store::Session& session);
// Rebuilds the grid table from the computer rows of the tree table.
store::StoreStatus rebuild_grid(store::Session& session);
// Deletes tree rows by row identity and rebuilds the grid.
store::StoreStatus delete_tree_rows(store::Session& session, std::span<const std::int64_t> rows);

// "Add All Computers to Machine Queue": every computer row, the six system fields "Unknown".
std::vector<dispatch::QueueEntry> all_unit_entries(std::span<const TreeRow> tree);
// Dragging nodes: every childless node below each selected node (the node itself when it has
// none), each once.
std::vector<dispatch::QueueEntry> dragged_entries(std::span<const TreeRow> tree,
                                                  std::span<const std::int64_t> selected);

} // namespace tarvolo::targets
