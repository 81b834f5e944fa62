#include "review/result_tabs.h"

namespace tarvolo::review {

namespace {

using store::Table;

constexpr std::array<std::string_view, kResultTabCount> kNames = {
    "Scanning Results",  "Scanning Statistics",   "Detected Malware", "Service Results",
    "Registry Results",  "File Results",          "Custom Scanning",  "Startup Programs",
    "Running Processes", "Shield Apps Installed", "Custom Threats",   "Task Execution Results",
};

std::string captioned(ResultTab tab, std::int64_t rows)
{
    return std::string(tab_name(tab)) + " (" + std::to_string(rows) + ")";
}

} // namespace

std::string_view tab_name(ResultTab tab)
{
    return kNames[static_cast<std::size_t>(tab)];
}

ResultTabsState result_tabs(const std::function<std::int64_t(store::Table)>& rows_of)
{
    ResultTabsState state;
    auto set = [&](ResultTab tab, std::int64_t rows) {
        auto& entry = state.tabs[static_cast<std::size_t>(tab)];
        entry.visible = rows > 0;
        entry.caption = entry.visible ? captioned(tab, rows) : std::string(tab_name(tab));
        return rows;
    };
    const std::int64_t statistics = set(ResultTab::ScanningStatistics, rows_of(Table::ScanStatistics));
    const std::int64_t found = set(ResultTab::DetectedMalware, rows_of(Table::FoundMalware));
    const std::int64_t services = set(ResultTab::ServiceResults, rows_of(Table::CustomServiceScanningResults));
    const std::int64_t registry = set(ResultTab::RegistryResults, rows_of(Table::CustomRegistryScanningResults));
    const std::int64_t files = set(ResultTab::FileResults, rows_of(Table::CustomFileScanningResults));
    const std::int64_t custom = set(ResultTab::CustomScanning, services + registry + files);
    const std::int64_t startup = set(ResultTab::StartupPrograms, rows_of(Table::StartupPrograms));
    const std::int64_t processes = set(ResultTab::RunningProcesses, rows_of(Table::RunningProcesses));
    const std::int64_t shield = set(ResultTab::ShieldAppsInstalled, rows_of(Table::ShieldProducts));
    const std::int64_t custom_threats = set(ResultTab::CustomThreats, rows_of(Table::StatusCustom));
    const std::int64_t status = set(ResultTab::TaskExecutionResults, rows_of(Table::Status));

    const std::int64_t results = status + custom_threats + shield + processes + startup + custom;
    set(ResultTab::ScanningResults, results);
    state.all_empty = results + statistics + found == 0;
    return state;
}

ResultsMenuState results_menu_state(bool job_running, bool all_tables_empty, std::int64_t visible_rows,
                                    bool custom_sub_page)
{
    ResultsMenuState state;
    if (job_running) {
        state.abort_only = true;
        return state;
    }
    state.add_custom_entry = custom_sub_page;
    if (all_tables_empty) {
        state.no_data = true;
        return state;
    }
    state.export_delete_clear = visible_rows > 0;
    state.no_data = !state.export_delete_clear;
    return state;
}

MalwareMenuState malware_menu_state(bool job_running, std::int64_t rows, std::size_t selected)
{
    MalwareMenuState state;
    if (job_running) {
        state.abort_only = true;
        return state;
    }
    const bool any = rows > 0;
    state.remove = any;
    state.exclude = any;
    state.clear_all = any;
    state.export_shown = any;
    state.delete_selected = any && selected > 0;
    state.detailed_info = any && selected > 0;
    return state;
}

} // namespace tarvolo::review
