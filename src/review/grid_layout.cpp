/*
 * Holds the fixed description of every result grid and turns one description into a single ordered
 * query over its table. kGridNames and the layouts from make_layouts() are both kept in the order
 * of ResultGrid, because grid_name() and grid_layout() index them by the enum's value. read_grid()
 * first checks every column a layout names against the table's schema. It then builds the SELECT
 * with grid_sql() and streams each result row into one reused GridRow handed to the caller's
 * callback.
 */
#include "review/grid_layout.h"

#include <array>

#include "platform/text.h"

namespace tarvolo::review {

using store::Cell;
using store::StoreErrc;
using store::StoreStatus;
using store::Table;

namespace {

// Pairs a grid with the name the command line uses for it; kGridNames must list them in ResultGrid
// order, since grid_name() reads it by position.
struct GridName
{
    ResultGrid grid;
    std::string_view name;
};

constexpr std::array<GridName, kResultGridCount> kGridNames = {{
    {ResultGrid::TaskExecutionResults, "TaskExecutionResults"},
    {ResultGrid::CustomThreats, "CustomThreats"},
    {ResultGrid::ShieldAppsInstalled, "ShieldAppsInstalled"},
    {ResultGrid::RunningProcesses, "RunningProcesses"},
    {ResultGrid::StartupPrograms, "StartupPrograms"},
    {ResultGrid::ServiceResults, "ServiceResults"},
    {ResultGrid::RegistryResults, "RegistryResults"},
    {ResultGrid::FileResults, "FileResults"},
    {ResultGrid::DetectedMalware, "DetectedMalware"},
    {ResultGrid::FailedTasks, "FailedTasks"},
    {ResultGrid::ScanStatistics, "ScanStatistics"},
}};

// A column read with every row but marked invisible, which exports leave out.
GridColumn hidden(std::string_view caption, std::string_view column)
{
    return {caption, column, false};
}

// In the order of ResultGrid: grid_layout() indexes by it.
std::array<GridLayout, kResultGridCount> make_layouts()
{
    // Columns that several grids share, defined once so their captions match across grids.
    const GridColumn domain{"Domain", "DomainName"};
    const GridColumn machine{"Machine", "MachineName"};
    const GridColumn scan_status{"Scan Status", "ScanStatus"};
    const GridColumn rule_name{"Rule Name", "RuleName"};
    const GridColumn active = hidden("Active", "Active");
    // Each entry gives, in order, the id, page caption, table, group columns (outer first), listed
    // columns, sort column and attachment name. An empty group list, as in Detected Malware, gives
    // a flat list. A nullopt sort column leaves the row ID alone to order rows within the groups
    // and the machine name.
    return {{
        {ResultGrid::TaskExecutionResults,
         "Task Execution Results",
         Table::Status,
         {scan_status, domain},
         {machine,
          {"Details/Descriptions", "ThreadName"},
          {"Details/Descriptions", "TypeName"},
          {"Description", "Status"}},
         "ThreadName",
         "ApplicationSignatures"},
        {ResultGrid::CustomThreats,
         "Custom Threats",
         Table::StatusCustom,
         {scan_status, domain},
         {machine, {"Name", "ThreadName"}, {"Type", "TypeName"}, {"Description", "Status"}},
         "ThreadName",
         "CustomSignatures"},
        {ResultGrid::ShieldAppsInstalled,
         "Shield Apps Installed",
         Table::ShieldProducts,
         {scan_status, domain},
         {machine,
          {"Name", "DisplayName"},
          {"Version", "Version"},
          {"Scan Rule", "Status"},
          hidden("Definition Version", "DefinitionVersion")},
         "DisplayName",
         "ShieldAppsInstalled"},
        {ResultGrid::RunningProcesses,
         "Running Processes",
         Table::RunningProcesses,
         {domain, machine},
         {{"Name", "ProcessName"}, {"Process Executable Path", "ProcessExePath"}},
         "ProcessName",
         "RunningProcesses"},
        {ResultGrid::StartupPrograms,
         "Startup Programs",
         Table::StartupPrograms,
         {{"Running From", "AvailableFrom"}, {"Name", "Name"}},
         {domain, machine, {"Size", "FileSize"}, {"Path", "Path"}},
         "MachineName",
         "StartupPrograms"},
        {ResultGrid::ServiceResults,
         "Service Results",
         Table::CustomServiceScanningResults,
         {domain, rule_name},
         {machine,
          {"Service Name", "ServiceName"},
          {"Display Name", "ServiceDisplayName"},
          {"State", "ServiceState"},
          {"Start Type", "ServiceStartType"},
          {"Filename", "ServiceFileName"},
          {"Description", "ServiceDescription"},
          active},
         std::nullopt,
         {}},
        {ResultGrid::RegistryResults,
         "Registry Results",
         Table::CustomRegistryScanningResults,
         {domain, rule_name},
         {machine,
          {"Root", "RegistryRoot"},
          {"Key", "RegistryKey"},
          {"Value", "RegistryValue"},
          {"Value Data", "RegistryValueData"},
          {"Data Type", "RegistryDataType"},
          active},
         std::nullopt,
         {}},
        {ResultGrid::FileResults,
         "File Results",
         Table::CustomFileScanningResults,
         {domain, rule_name},
         {machine,
          {"Filename", "FileName"},
          {"Version", "Version"},
          {"MD5", "MD5Code"},
          {"Description", "Description"},
          {"Product Name", "ProductName"},
          {"Product Version", "ProductVersion"},
          {"Path", "FilePath"},
          {"Size in Bytes", "FileSizeInBytes"},
          {"Sign Status", "FileSignStatus"},
          hidden("Internal Name", "InternalName"),
          hidden("Legal Trademarks", "LegalTrademarks"),
          hidden("Legal Copyright", "LegalCopyright"),
          hidden("Original Filename", "OriginalFilename"),
          hidden("Comments", "Comments"),
          hidden("Company Name", "CompanyName"),
          active},
         std::nullopt,
         {}},
        {ResultGrid::DetectedMalware,
         "Detected Malware",
         Table::FoundMalware,
         {},
         {domain, machine, {"Name", "ThreadName"}, {"Type", "TypeName"}},
         "ThreadName",
         {}},
        {ResultGrid::FailedTasks,
         "Failed Scanning Tasks",
         Table::Failures,
         {{"Failure Description", "FailureDescr"}, {"Date", "DateAdded"}},
         {domain, machine, {"Time", "TimeAdded"}},
         "MachineName",
         "FailedPCTasks"},
        {ResultGrid::ScanStatistics,
         "Scanning Statistics",
         Table::ScanStatistics,
         {},
         {domain,
          machine,
          {"Scan Type", "ScanType"},
          scan_status,
          {"Date", "ScanDate"},
          {"Time", "ScanTime"},
          {"Detected Infections", "DetectedInfections"},
          {"Total Time", "ScanTotalTime"},
          hidden("Malware Threats", "MalwareThreats")},
         std::nullopt,
         "ScanningStatistics"},
    }};
}

// Builds the layouts once, on first use, and returns the same array afterward, so references from
// grid_layout() stay valid for the program's life.
const std::array<GridLayout, kResultGridCount>& layouts()
{
    static const std::array<GridLayout, kResultGridCount> all = make_layouts();
    return all;
}

bool table_has_column(const store::TableDef& table, std::string_view column)
{
    for (const auto& def : table.columns) {
        if (def.name == column) {
            return true;
        }
    }
    return false;
}

// Checks every group column, then every listed column, then the sort column against the table's
// schema, and reports only the first one missing, naming the grid's page caption and the table; an
// empty status means all were found.
StoreStatus check_columns(const GridLayout& layout)
{
    const store::TableDef& table = store::table_def(layout.table);
    const auto missing = [&](std::string_view column) -> StoreStatus {
        return {StoreErrc::InvalidValue, "the grid \"" + std::string(layout.page_caption) + "\" names a column " +
                                             std::string(column) + " that " + std::string(table.name) +
                                             " does not have"};
    };
    for (const auto* list : {&layout.groups, &layout.columns}) {
        for (const auto& column : *list) {
            if (!table_has_column(table, column.column)) {
                return missing(column.column);
            }
        }
    }
    if (layout.sort_column && !table_has_column(table, *layout.sort_column)) {
        return missing(*layout.sort_column);
    }
    return {};
}

// Built from the layout's identifiers only, each quoted, after check_columns() found them all in
// the schema.
std::string grid_sql(const GridLayout& layout)
{
    // Column 0 is always the rowid, the group values come next and the listed columns last;
    // read_grid() splits each result row by these positions.
    std::string select = "SELECT rowid";
    std::string order;
    for (const auto& group : layout.groups) {
        // IFNULL turns a NULL group value into '', so rows lacking it sort and group together with
        // rows whose value is empty.
        const std::string value = "IFNULL(" + store::quote_identifier(group.column) + ", '')";
        select += ", " + value;
        order += value + ", ";
    }
    bool machine_shown = false;
    for (const auto& column : layout.columns) {
        select += ", " + store::quote_identifier(column.column);
        machine_shown = machine_shown || column.column == "MachineName";
    }
    // Inside a group the computers come in the order of their names, as an administrator looks
    // for one.
    if (!layout.groups.empty() && machine_shown && layout.sort_column != "MachineName") {
        order += store::quote_identifier("MachineName") + " COLLATE NOCASE, ";
    }
    if (layout.sort_column) {
        order += store::quote_identifier(*layout.sort_column) + ", ";
    }
    // rowid comes last so rows equal on every other key still come in one fixed order.
    order += "rowid";
    return select + " FROM " + store::qualified_name(store::table_def(layout.table)) + " ORDER BY " + order;
}

} // namespace

// Indexes the layouts by the enum's value, relying on make_layouts() listing them in ResultGrid
// order.
const GridLayout& grid_layout(ResultGrid grid)
{
    return layouts()[static_cast<std::size_t>(grid)];
}

std::span<const GridLayout> all_grid_layouts()
{
    return layouts();
}

std::string_view grid_name(ResultGrid grid)
{
    return kGridNames[static_cast<std::size_t>(grid)].name;
}

// Tries each grid in enum order, matching either its command-line name or its page caption without
// case, so "runningprocesses" and "Running Processes" both find RunningProcesses.
std::optional<ResultGrid> find_grid(std::string_view name)
{
    for (const auto& entry : kGridNames) {
        if (platform::iequals(entry.name, name) || platform::iequals(grid_layout(entry.grid).page_caption, name)) {
            return entry.grid;
        }
    }
    return std::nullopt;
}

StoreStatus read_grid(store::Session& session, const GridLayout& layout,
                      const std::function<bool(const GridRow&)>& on_row)
{
    if (StoreStatus status = check_columns(layout); !status.ok()) {
        return status;
    }
    // One GridRow is reused for every result row, so its vectors keep their capacity; the callback
    // must copy anything it keeps after it returns.
    GridRow row;
    const std::size_t groups = layout.groups.size();
    return session.query(grid_sql(layout), {}, [&](std::span<const std::string>, std::span<const Cell> cells) {
        row.id = cells[0].to_integer().value_or(0);
        row.groups.resize(groups);
        for (std::size_t i = 0; i < groups; ++i) {
            // The IFNULL in the query has already turned NULL into empty text, so every group
            // value reads as text.
            row.groups[i] = cells[1 + i].to_text();
        }
        // Everything after the group values is the listed columns, hidden ones included, in layout
        // order, kept as Cells rather than text.
        row.cells.assign(cells.begin() + static_cast<std::ptrdiff_t>(1 + groups), cells.end());
        // The callback's answer goes back to the query, so answering false stops the remaining
        // rows.
        return on_row(row);
    });
}

} // namespace tarvolo::review
