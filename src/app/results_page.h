#pragma once
// The page "Scanning Results": a pager with one grid per result table (the custom scanning
// results on three sub-pages), the results context menu, and its commands (export, "Delete
// Selected", "Clear All"). The page acts on the grid on display, the visible table.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/file_chooser.h"
#include "app/grids/result_grid_view.h"
#include "app/message_dialog.h"
#include "review/grid_export.h"
#include "review/result_tabs.h"
#include "store/threads_database.h"

class QMenu;
class QTabWidget;
class QPushButton;

namespace tarvolo::app {

struct ResultsContext
{
    store::TThreadsDatabaseDM& store;
    DialogPresenter& dialogs;
    FileChooser& files;
    std::function<bool()> job_running;
};

class ScanningResultsPage final : public QWidget
{
    Q_OBJECT

public:
    ScanningResultsPage(ResultsContext context, QWidget* parent = nullptr);
    ~ScanningResultsPage() override;

    // The eight grids, in page order.
    static constexpr std::array<review::ResultGrid, 8> kGrids = {
        review::ResultGrid::TaskExecutionResults, review::ResultGrid::CustomThreats,
        review::ResultGrid::ShieldAppsInstalled,  review::ResultGrid::RunningProcesses,
        review::ResultGrid::StartupPrograms,      review::ResultGrid::ServiceResults,
        review::ResultGrid::RegistryResults,      review::ResultGrid::FileResults,
    };

    ResultGridView& grid(review::ResultGrid id);
    review::ResultGrid visible_grid() const;
    // Brings `id`'s page (and sub-page) on display.
    void show_grid(review::ResultGrid id);
    void select_first_pages();
    void reload_grids();
    void reload_grid(review::ResultGrid id);
    void set_locked(bool locked);
    // Captions the inner tabs and shows those with rows; hides the empty ones unless `only_show`.
    void apply_tabs(const review::ResultTabsState& tabs, bool only_show);
    // At a job start: the four inventory tabs and the custom scanning tab as the job kind wants.
    void show_tabs_for_job(bool inventory_tabs, bool custom_tab);

    // The results context menu in its state for the visible grid (ownership passes to the caller).
    std::unique_ptr<QMenu> make_menu();

    void delete_selected();
    void clear_all();
    void export_visible(review::GridExportFormat format);
    void export_advanced();

signals:
    void abort_requested();
    // Rows were deleted: the result tabs need new captions.
    void tables_changed();
    void custom_entry_requested();

private:
    struct Grid;
    Grid& entry(review::ResultGrid id);
    const Grid& entry(review::ResultGrid id) const;
    bool all_tables_empty() const;
    void show_menu(const QPoint& global);

    ResultsContext m_context;
    QTabWidget* m_pager = nullptr;
    QTabWidget* m_custom_pager = nullptr;
    QPushButton* m_management = nullptr;
    std::vector<std::unique_ptr<Grid>> m_grids;
};

} // namespace tarvolo::app
