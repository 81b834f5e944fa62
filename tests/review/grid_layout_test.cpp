// The result grids' layouts against the store's schema, and the order in which read_grid hands
// out rows: groups (a missing value with the empty ones), then the sort column, then ID.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export_fixture.h"
#include "platform/text.h"
#include "review/grid_layout.h"

namespace tarvolo::review {
namespace {

using store::Cell;
using store::Table;

// Expected layout of one grid. The caption lists are "|"-joined so that a whole list compares in
// one EXPECT_EQ. An empty sort column means the layout has none.
struct LayoutCase
{
    ResultGrid grid;
    const char* name;
    Table table;
    const char* groups;  // captions, outer first
    const char* visible; // visible captions in order
    const char* sort_column;
    const char* attachment;
};

// GoogleTest finds this overload by argument lookup, so a failing case prints as its grid name
// instead of a dump of the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

// Holds one case per grid, in ResultGrid order. EveryGridOnceInTheOrderOfItsId checks the count
// against kResultGridCount, so a new grid also needs a row here.
const LayoutCase kLayoutCases[] = {
    {ResultGrid::TaskExecutionResults, "TaskExecutionResults", Table::Status, "Scan Status|Domain",
     "Machine|Details/Descriptions|Details/Descriptions|Description", "ThreadName", "ApplicationSignatures"},
    {ResultGrid::CustomThreats, "CustomThreats", Table::StatusCustom, "Scan Status|Domain",
     "Machine|Name|Type|Description", "ThreadName", "CustomSignatures"},
    {ResultGrid::ShieldAppsInstalled, "ShieldAppsInstalled", Table::ShieldProducts, "Scan Status|Domain",
     "Machine|Name|Version|Scan Rule", "DisplayName", "ShieldAppsInstalled"},
    {ResultGrid::RunningProcesses, "RunningProcesses", Table::RunningProcesses, "Domain|Machine",
     "Name|Process Executable Path", "ProcessName", "RunningProcesses"},
    {ResultGrid::StartupPrograms, "StartupPrograms", Table::StartupPrograms, "Running From|Name",
     "Domain|Machine|Size|Path", "MachineName", "StartupPrograms"},
    {ResultGrid::ServiceResults, "ServiceResults", Table::CustomServiceScanningResults, "Domain|Rule Name",
     "Machine|Service Name|Display Name|State|Start Type|Filename|Description", "", ""},
    {ResultGrid::RegistryResults, "RegistryResults", Table::CustomRegistryScanningResults, "Domain|Rule Name",
     "Machine|Root|Key|Value|Value Data|Data Type", "", ""},
    {ResultGrid::FileResults, "FileResults", Table::CustomFileScanningResults, "Domain|Rule Name",
     "Machine|Filename|Version|MD5|Description|Product Name|Product Version|Path|Size in Bytes|Sign Status", "", ""},
    {ResultGrid::DetectedMalware, "DetectedMalware", Table::FoundMalware, "", "Domain|Machine|Name|Type", "ThreadName",
     ""},
    {ResultGrid::FailedTasks, "FailedTasks", Table::Failures, "Failure Description|Date", "Domain|Machine|Time",
     "MachineName", "FailedPCTasks"},
    {ResultGrid::ScanStatistics, "ScanStatistics", Table::ScanStatistics, "",
     "Domain|Machine|Scan Type|Scan Status|Date|Time|Detected Infections|Total Time", "", "ScanningStatistics"},
};

// Joins captions with "|" only between entries. For example, visible Machine, hidden X and visible
// Name give "Machine|Name" when visible_only is set. An empty list gives "".
std::string joined(const std::vector<GridColumn>& columns, bool visible_only)
{
    std::string out;
    for (const auto& column : columns) {
        if (!visible_only || column.visible) {
            out += (out.empty() ? "" : "|") + std::string(column.caption);
        }
    }
    return out;
}

// Linear search of the store's table definition for a column with exactly this name. Callers use
// it to tell whether a layout names only real columns.
bool has_column(Table table, std::string_view name)
{
    for (const auto& column : store::table_def(table).columns) {
        if (column.name == name) {
            return true;
        }
    }
    return false;
}

class LayoutTest : public ::testing::TestWithParam<LayoutCase>
{};

// Compares every field of the layout with its case row. It then checks each group and grid column
// against the table: it must exist, carry a caption and appear once.
TEST_P(LayoutTest, NamesOnlyColumnsOfItsTableWithTheirCaptions)
{
    const LayoutCase& c = GetParam();
    const GridLayout& layout = grid_layout(c.grid);
    EXPECT_EQ(layout.id, c.grid);
    EXPECT_EQ(layout.table, c.table);
    EXPECT_EQ(grid_name(c.grid), c.name);
    EXPECT_EQ(joined(layout.groups, false), c.groups);
    EXPECT_EQ(joined(layout.columns, true), c.visible);
    EXPECT_EQ(layout.sort_column.value_or(""), c.sort_column);
    EXPECT_EQ(layout.attachment_name, c.attachment);
    std::set<std::string_view> shown;
    // Groups and columns share one set, so a column used both as a group and as a grid column
    // fails as a duplicate.
    for (const auto* list : {&layout.groups, &layout.columns}) {
        for (const auto& column : *list) {
            EXPECT_TRUE(has_column(c.table, column.column))
                << column.column << " is not a column of " << store::table_name(c.table);
            EXPECT_FALSE(column.caption.empty()) << column.column;
            EXPECT_TRUE(shown.insert(column.column).second) << column.column << " appears twice";
        }
    }
    for (const auto& group : layout.groups) {
        EXPECT_TRUE(group.visible) << "a group is shown by its group rows";
    }
    // The sort column is optional and is checked against the table only when it is set.
    if (layout.sort_column) {
        EXPECT_TRUE(has_column(c.table, *layout.sort_column)) << *layout.sort_column;
    }
}

TEST_P(LayoutTest, IsFoundByItsNameOrPageCaptionInAnyCase)
{
    const LayoutCase& c = GetParam();
    // Lowercasing the name and uppercasing the page caption shows that find_grid ignores case for
    // both kinds of key.
    EXPECT_EQ(find_grid(platform::to_lower(c.name)), c.grid);
    EXPECT_EQ(find_grid(platform::to_upper(grid_layout(c.grid).page_caption)), c.grid);
}

// The fourth argument names each instantiation after its case, so a failure reads as, for example,
// Grids/LayoutTest.NamesOnlyColumnsOfItsTableWithTheirCaptions/RunningProcesses.
INSTANTIATE_TEST_SUITE_P(Grids, LayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Layouts, EveryGridOnceInTheOrderOfItsId)
{
    ASSERT_EQ(all_grid_layouts().size(), kResultGridCount);
    ASSERT_EQ(std::size(kLayoutCases), kResultGridCount);
    // all_grid_layouts is indexed by grid ID: entry i must carry ID i, so the enum's value can
    // index the list directly.
    for (std::size_t i = 0; i < kResultGridCount; ++i) {
        EXPECT_EQ(static_cast<std::size_t>(all_grid_layouts()[i].id), i);
    }
    EXPECT_EQ(find_grid("Status"), std::nullopt) << "a table name is not a grid name";
    // An empty name finds nothing, rather than a first or default grid.
    EXPECT_EQ(find_grid(""), std::nullopt);
}

// Lists hidden columns by their store column name, not their caption, in layout order.
// UngroupedTableWithoutIdComesInStoredOrder shows that read_grid still returns their cells.
TEST(Layouts, HiddenColumnsAreKeptForTheWindowsButNotShown)
{
    const auto hidden = [](ResultGrid grid) {
        std::string out;
        for (const auto& column : grid_layout(grid).columns) {
            if (!column.visible) {
                out += (out.empty() ? "" : "|") + std::string(column.column);
            }
        }
        return out;
    };
    EXPECT_EQ(hidden(ResultGrid::ShieldAppsInstalled), "DefinitionVersion");
    EXPECT_EQ(hidden(ResultGrid::ServiceResults), "Active");
    EXPECT_EQ(hidden(ResultGrid::RegistryResults), "Active");
    EXPECT_EQ(hidden(ResultGrid::FileResults),
              "InternalName|LegalTrademarks|LegalCopyright|OriginalFilename|Comments|CompanyName|Active");
    EXPECT_EQ(hidden(ResultGrid::ScanStatistics), "MalwareThreats");
}

class ReadGridTest : public store::test::StoreTest
{
protected:
    // Everything read_grid's callback received, with one entry per row in the order the rows were
    // handed out.
    struct Seen
    {
        std::vector<std::int64_t> ids;
        std::vector<std::vector<std::string>> groups;
        std::vector<std::vector<Cell>> cells;
    };

    // The callback returns false once stop_after rows have been seen, and read_grid stops on that.
    // The default SIZE_MAX never stops it. Either way read_grid must return an ok status.
    Seen read(const GridLayout& layout, std::size_t stop_after = SIZE_MAX)
    {
        Seen seen;
        const auto status = read_grid(session(), layout, [&](const GridRow& row) {
            seen.ids.push_back(row.id);
            seen.groups.push_back(row.groups);
            seen.cells.push_back(row.cells);
            return seen.ids.size() < stop_after;
        });
        EXPECT_TRUE(status.ok()) << status;
        return seen;
    }

    // DomainName, MachineName, ProcessName, ProcessExePath; IDs 1..8 in this order. Missing
    // values stay missing, as an older store may hold them.
    void add_processes()
    {
        // Row 3 has a missing domain and row 7 a missing process name. Rows 4 and 8 have an empty
        // domain, so a missing value and an empty one meet in the same group.
        const std::vector<std::vector<Cell>> rows = {
            {"WG", "PC2", "b.exe", "p1"}, {"WG", "PC1", "z.exe", "p2"}, {Cell{}, "PC1", "a.exe", "p3"},
            {"", "PC1", "c.exe", "p4"},   {"WG", "PC1", "a.exe", "p5"}, {"WG", "PC1", "a.exe", "p6"},
            {"AD", "PC9", Cell{}, "p7"},  {"", "PC1", "b.exe", "p8"},
        };
        for (const auto& row : rows) {
            test::insert_raw(session(), Table::RunningProcesses, row);
        }
    }
};

// Trace for this test. The empty-domain group on PC1 holds rows 3, 4 and 8, which the process name
// orders as a.exe (3), b.exe (8), c.exe (4). AD on PC9 holds only row 7. WG on PC1 gives a.exe (5,
// 6) and then z.exe (2). WG on PC2 gives row 1.
TEST_F(ReadGridTest, RowsComeByGroupsThenSortColumnThenId)
{
    add_processes();
    const Seen seen = read(grid_layout(ResultGrid::RunningProcesses));
    // A missing domain groups with the empty one; a.exe on WG\PC1 twice keeps the ID order.
    EXPECT_EQ(seen.ids, (std::vector<std::int64_t>{3, 8, 4, 7, 5, 6, 2, 1}));
    ASSERT_EQ(seen.groups.size(), 8U);
    // A group key comes back as text, so the missing domain of row 3 reads as "".
    EXPECT_EQ(seen.groups[0], (std::vector<std::string>{"", "PC1"}));
    EXPECT_EQ(seen.groups[3], (std::vector<std::string>{"AD", "PC9"}));
    EXPECT_EQ(seen.groups[7], (std::vector<std::string>{"WG", "PC2"}));
    // Cells hold only the grid columns, process name and path. The domain and machine travel in
    // groups instead.
    EXPECT_EQ(seen.cells[0], (std::vector<Cell>{"a.exe", "p3"}));
    EXPECT_EQ(seen.cells[3], (std::vector<Cell>{Cell{}, "p7"})) << "a missing cell stays missing";
}

TEST_F(ReadGridTest, InsideAGroupTheComputersComeByName)
{
    // Status: DomainName, MachineName, Status, TypeName, ThreadName, ScanStatus; grouped by scan
    // status and domain, sorted by threat name.
    const std::vector<std::vector<Cell>> rows = {
        {"WG", "ws10", "d", "", "A.Threat", "Clean"}, {"WG", "PC2", "d", "", "B.Threat", "Clean"},
        {"WG", "pc1", "d", "", "Z.Threat", "Clean"},  {"WG", "PC2", "d", "", "A.Threat", "Clean"},
        {"WG", "AA", "d", "", "A.Threat", "Found"},
    };
    // append gives the five rows IDs 1 to 5 in vector order. The expected order below relies on
    // that.
    for (const auto& row : rows) {
        ASSERT_TRUE(session().append(Table::Status, row).ok());
    }
    const Seen seen = read(grid_layout(ResultGrid::TaskExecutionResults));
    // Machine first (any case), then the threat: pc1, PC2 (A, then B), ws10; then the other group.
    EXPECT_EQ(seen.ids, (std::vector<std::int64_t>{3, 4, 2, 1, 5}));
}

// ScanStatistics has no groups and no sort column. PC3, PC1 and PC2 therefore keep insertion order
// rather than being sorted by machine, and the reported IDs run 1 to 3.
TEST_F(ReadGridTest, UngroupedTableWithoutIdComesInStoredOrder)
{
    for (const char* machine : {"PC3", "PC1", "PC2"}) {
        ASSERT_TRUE(session()
                        .append(Table::ScanStatistics,
                                {"WG", machine, "Full", "Done", "2024-01-02", "10:11:12", 0, "00:00:01", "hidden"})
                        .ok());
    }
    const Seen seen = read(grid_layout(ResultGrid::ScanStatistics));
    EXPECT_EQ(seen.ids, (std::vector<std::int64_t>{1, 2, 3}));
    ASSERT_EQ(seen.cells.size(), 3U);
    EXPECT_EQ(seen.cells[0][1], Cell("PC3"));
    // Each cell vector has nine entries: the eight visible columns and the hidden MalwareThreats
    // column, whose value is the appended "hidden".
    EXPECT_EQ(seen.cells[0].size(), grid_layout(ResultGrid::ScanStatistics).columns.size())
        << "hidden columns are read too";
    EXPECT_EQ(seen.cells[0].back(), Cell("hidden"));
    EXPECT_TRUE(seen.groups[0].empty());
}

TEST_F(ReadGridTest, StopsWhenAsked)
{
    add_processes();
    // With a limit of 2, the callback returns false on the second row, and only 2 of the 8 rows
    // are handed out.
    EXPECT_EQ(read(grid_layout(ResultGrid::RunningProcesses), 2).ids.size(), 2U);
}

TEST_F(ReadGridTest, RefusesALayoutNamingAColumnItsTableLacks)
{
    add_processes();
    // Three names that are not in the table definition: an unknown one, one with quoted SQL text,
    // and "rowid". Each must be refused before the callback runs, with a message naming the table.
    for (const char* column : {"Nope", "ProcessName\" FROM \"RunningProcesses\"; --", "rowid"}) {
        GridLayout layout = grid_layout(ResultGrid::RunningProcesses);
        layout.columns.push_back({"Odd", column});
        bool called = false;
        const auto status = read_grid(session(), layout, [&](const GridRow&) {
            called = true;
            return true;
        });
        EXPECT_EQ(status.code(), store::StoreErrc::InvalidValue) << column;
        EXPECT_NE(status.message().find("RunningProcesses"), std::string::npos) << status;
        EXPECT_FALSE(called);
    }
    GridLayout sorted = grid_layout(ResultGrid::RunningProcesses);
    sorted.sort_column = "Missing";
    EXPECT_FALSE(read_grid(session(), sorted, [](const GridRow&) { return true; }).ok());
    // The refused reads left all eight rows in place.
    EXPECT_EQ(rows(Table::RunningProcesses), 8);
}

} // namespace
} // namespace tarvolo::review
