#pragma once
// The result grids as the console shows them: which table each shows, its group rows (outer,
// inner), its columns with their captions (hidden ones too, which exports leave out) and its sort
// column; and reading a grid's rows from the store in display order. The window's models and the
// grid exports both read through here, so a grid and its export never disagree.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/cell.h"
#include "store/schema.h"
#include "store/session.h"
#include "store/store_status.h"

namespace tarvolo::review {

enum class ResultGrid
{
    TaskExecutionResults, // Status
    CustomThreats,        // StatusCustom
    ShieldAppsInstalled,  // ShieldProducts
    RunningProcesses,
    StartupPrograms,
    ServiceResults,  // CustomServiceScanningResults
    RegistryResults, // CustomRegistryScanningResults
    FileResults,     // CustomFileScanningResults
    DetectedMalware, // FoundMalware: the list's export grid (Domain, Machine, Name, Type)
    FailedTasks,     // Failures
    ScanStatistics,
};

inline constexpr std::size_t kResultGridCount = 11;

struct GridColumn
{
    std::string_view caption;
    std::string_view column; // the table's column
    bool visible = true;
};

struct GridLayout
{
    ResultGrid id;
    std::string_view page_caption; // "Task Execution Results", ...
    store::Table table;
    // Outer first; empty when the grid is not grouped. A group's caption is its column's caption.
    std::vector<GridColumn> groups;
    std::vector<GridColumn> columns; // grouping columns are not repeated here
    std::optional<std::string_view> sort_column;
    // The result mail's attachment name ("ApplicationSignatures", ...); empty for grids not mailed.
    std::string_view attachment_name;
};

const GridLayout& grid_layout(ResultGrid grid);
// Every layout, in the order of ResultGrid.
std::span<const GridLayout> all_grid_layouts();
// "TaskExecutionResults", ...: the grid's name as the command line takes it.
std::string_view grid_name(ResultGrid grid);
// The grid a name (as grid_name answers it) or a page caption names, compared without case.
std::optional<ResultGrid> find_grid(std::string_view name);

// One row of a grid: its ID, the group values (outer first) and the cells of `columns` (all of
// them, hidden ones included, in layout order).
struct GridRow
{
    std::int64_t id = 0;
    std::vector<std::string> groups;
    std::vector<store::Cell> cells;
};

// Every row of the grid's table ordered by its groups, then (in a grouped grid) the computer's name,
// then its sort column, then ID (the row's position where the table has no ID). A missing group value reads as "" and
// groups with the empty ones. A layout naming a column its table lacks is refused before anything is read. `on_row`
// answers false to stop.
store::StoreStatus read_grid(store::Session& session, const GridLayout& layout,
                             const std::function<bool(const GridRow&)>& on_row);

} // namespace tarvolo::review
