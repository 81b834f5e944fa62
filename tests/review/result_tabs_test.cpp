// The result tabs' captions and visibility from row counts, the menu rules of the result grids and
// of the detected-malware list, and deleting chosen rows by ID.
#include <map>

#include "export_fixture.h"
#include "review/grid_rows.h"
#include "review/result_tabs.h"

namespace tarvolo::review::test {
namespace {

using store::Table;

// Missing tables count 0, so tabs_for({}) stands for a store in which every table is empty.
ResultTabsState tabs_for(std::map<Table, std::int64_t> counts)
{
    return result_tabs([&](Table table) { return counts.count(table) != 0 ? counts[table] : 0; });
}

TEST(ResultTabs, CaptionsCountRowsAndEmptyTablesHideTheirTabs)
{
    const auto tabs = tabs_for({{Table::Status, 4},
                                {Table::RunningProcesses, 10},
                                {Table::CustomFileScanningResults, 2},
                                {Table::CustomServiceScanningResults, 1},
                                {Table::FoundMalware, 3},
                                {Table::ScanStatistics, 5}});
    EXPECT_FALSE(tabs.all_empty);
    EXPECT_EQ(tabs[ResultTab::TaskExecutionResults].caption, "Task Execution Results (4)");
    EXPECT_EQ(tabs[ResultTab::RunningProcesses].caption, "Running Processes (10)");
    // Custom Scanning adds file 2, service 1 and registry 0, which gives 3.
    EXPECT_EQ(tabs[ResultTab::CustomScanning].caption, "Custom Scanning (3)");
    EXPECT_TRUE(tabs[ResultTab::FileResults].visible);
    EXPECT_FALSE(tabs[ResultTab::RegistryResults].visible);
    // A hidden tab keeps its caption without a count.
    EXPECT_EQ(tabs[ResultTab::RegistryResults].caption, "Registry Results");
    // The results page counts its own eight tables, not the statistics nor the detected threats.
    EXPECT_EQ(tabs[ResultTab::ScanningResults].caption, "Scanning Results (17)");
    EXPECT_EQ(tabs[ResultTab::DetectedMalware].caption, "Detected Malware (3)");
    EXPECT_EQ(tabs[ResultTab::ScanningStatistics].caption, "Scanning Statistics (5)");
}

TEST(ResultTabs, EverythingEmptyHidesEveryTab)
{
    const auto tabs = tabs_for({});
    EXPECT_TRUE(tabs.all_empty);
    for (const auto& tab : tabs.tabs) {
        EXPECT_FALSE(tab.visible) << tab.caption;
    }
    // Only detected threats: the results page stays hidden, but not everything is empty.
    const auto found = tabs_for({{Table::FoundMalware, 1}});
    EXPECT_FALSE(found.all_empty);
    EXPECT_FALSE(found[ResultTab::ScanningResults].visible);
}

// The inputs of results_menu_state. want lists abort_only, add_custom_entry, export_delete_clear
// and no_data, in that order.
struct ResultsMenuCase
{
    const char* name;
    bool running;
    bool all_empty;
    std::int64_t visible_rows;
    bool custom_page;
    ResultsMenuState want;
};

class ResultsMenu : public ::testing::TestWithParam<ResultsMenuCase>
{};

TEST_P(ResultsMenu, ShowsTheItemsOfItsState)
{
    const auto& c = GetParam();
    const auto state = results_menu_state(c.running, c.all_empty, c.visible_rows, c.custom_page);
    EXPECT_EQ(state.abort_only, c.want.abort_only);
    EXPECT_EQ(state.add_custom_entry, c.want.add_custom_entry);
    EXPECT_EQ(state.export_delete_clear, c.want.export_delete_clear);
    EXPECT_EQ(state.no_data, c.want.no_data);
}

// A running task leaves only abort. The custom page offers add-entry even when everything is
// empty. Export, delete and clear appear only when the visible grid has rows.
INSTANTIATE_TEST_SUITE_P(
    States, ResultsMenu,
    ::testing::Values(ResultsMenuCase{"Running", true, false, 5, true, {true, false, false, false}},
                      ResultsMenuCase{"AllEmpty", false, true, 0, false, {false, false, false, true}},
                      ResultsMenuCase{"AllEmptyCustomPage", false, true, 0, true, {false, true, false, true}},
                      ResultsMenuCase{"VisibleHasRows", false, false, 2, false, {false, false, true, false}},
                      ResultsMenuCase{"VisibleEmpty", false, false, 0, false, {false, false, false, true}},
                      ResultsMenuCase{"CustomWithRows", false, false, 1, true, {false, true, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MalwareMenu, CommandsNeedRowsAndSomeNeedASelection)
{
    // The arguments are the running flag, the row count and the selected count, as the four cases
    // below show.
    const auto running = malware_menu_state(true, 3, 1);
    EXPECT_TRUE(running.abort_only);
    EXPECT_FALSE(running.remove);

    const auto empty = malware_menu_state(false, 0, 0);
    EXPECT_FALSE(empty.remove || empty.exclude || empty.clear_all || empty.export_shown || empty.delete_selected ||
                 empty.detailed_info);

    const auto unselected = malware_menu_state(false, 2, 0);
    // Row-wide commands need rows only. Delete-selected and detailed info also need a selection.
    EXPECT_TRUE(unselected.remove && unselected.exclude && unselected.clear_all && unselected.export_shown);
    EXPECT_FALSE(unselected.delete_selected || unselected.detailed_info);

    const auto selected = malware_menu_state(false, 2, 1);
    EXPECT_TRUE(selected.delete_selected && selected.detailed_info);
}

class DeleteRows : public ExportFixture
{};

TEST_F(DeleteRows, DeletesExactlyTheGivenRowsAndCountsTheMissingOnes)
{
    for (const char* machine : {"PC1", "PC2", "PC3"}) {
        ASSERT_TRUE(session().append(Table::RunningProcesses, {"WORKGROUP", machine, "svchost.exe", "C:\\s.exe"}).ok());
    }
    const auto ids = session().query_all("SELECT \"ID\" FROM \"main\".\"RunningProcesses\" ORDER BY \"ID\"");
    ASSERT_TRUE(ids.ok());
    // The second row's ID is read back from the store rather than assumed. ID 9999 does not exist
    // and must be counted as failed, not abort the delete.
    const std::vector<std::int64_t> chosen = {*ids.value().rows[1][0].to_integer(), 9999};
    const auto outcome = delete_rows(session(), Table::RunningProcesses, chosen);
    EXPECT_EQ(outcome.deleted, 1U);
    EXPECT_EQ(outcome.failed, 1U);
    const auto left = session().query_all("SELECT \"MachineName\" FROM \"main\".\"RunningProcesses\" ORDER BY \"ID\"");
    ASSERT_TRUE(left.ok());
    ASSERT_EQ(left.value().rows.size(), 2U);
    EXPECT_EQ(left.value().rows[0][0].to_text(), "PC1");
    EXPECT_EQ(left.value().rows[1][0].to_text(), "PC3");
}

} // namespace
} // namespace tarvolo::review::test
