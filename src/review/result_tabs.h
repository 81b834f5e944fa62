#pragma once
// Which result tabs the main window shows and with what captions, from the row counts of their
// tables; and the grid-menu rules of the result pages and of the detected-malware list. Kept
// apart from the window so that the rules can be tested without one.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "store/schema.h"

namespace tarvolo::review {

enum class ResultTab
{
    ScanningResults, // the page holding the result pager
    ScanningStatistics,
    DetectedMalware,
    ServiceResults,
    RegistryResults,
    FileResults,
    CustomScanning,
    StartupPrograms,
    RunningProcesses,
    ShieldAppsInstalled,
    CustomThreats,
    TaskExecutionResults,
};

inline constexpr std::size_t kResultTabCount = 12;

struct TabState
{
    bool visible = false;
    std::string caption; // "Running Processes (12)"
};

struct ResultTabsState
{
    std::array<TabState, kResultTabCount> tabs;
    // Every table behind the tabs is empty: the first page of "Scanning Management" is selected.
    bool all_empty = true;

    const TabState& operator[](ResultTab tab) const { return tabs[static_cast<std::size_t>(tab)]; }
};

std::string_view tab_name(ResultTab tab);

// `rows_of` answers a table's row count.
ResultTabsState result_tabs(const std::function<std::int64_t(store::Table)>& rows_of);

// The results context menu as it opens.
struct ResultsMenuState
{
    bool abort_only = false;          // a job runs: only the abort item
    bool add_custom_entry = false;    // on the custom scanning sub-pages
    bool export_delete_clear = false; // "Export Visible Grid", "Delete Selected", "Clear All"
    bool no_data = false;             // "NO DATA AVAILABLE FOR VISIBLE GRID - EXPORT DISABLED"
};

ResultsMenuState results_menu_state(bool job_running, bool all_tables_empty, std::int64_t visible_rows,
                                    bool custom_sub_page);

// The detected-malware context menu as it opens.
struct MalwareMenuState
{
    bool abort_only = false;
    bool remove = false;  // "Remove Detected Threats" enabled
    bool exclude = false; // "Exclude Threat from Scanning"
    bool delete_selected = false;
    bool clear_all = false;
    bool detailed_info = false;
    bool export_shown = false; // "Export Results" (shown and enabled together)
};

MalwareMenuState malware_menu_state(bool job_running, std::int64_t rows, std::size_t selected);

} // namespace tarvolo::review
