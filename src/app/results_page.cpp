/*
 * ScanningResultsPage builds one Grid (its id, model, view and the pager holding it) for each
 * entry of kGrids. The three custom grids go on an inner pager, which is itself a tab of the main
 * pager inserted right after StartupPrograms. Every command acts on visible_grid(), found by
 * matching the current page, looking through the inner pager when the custom tab is on display.
 * The context menu is rebuilt on each opening from review::results_menu_state. Delete and
 * Ctrl+Delete run the same commands without the menu, and deleting or clearing reloads the grid
 * and emits tables_changed.
 */
#include "app/results_page.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/grid_exports.h"
#include "review/grid_rows.h"

namespace tarvolo::app {

namespace {

QString qt(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// These are the three grids that sit on the custom scanning sub-pager.
bool is_custom(review::ResultGrid id)
{
    return id == review::ResultGrid::ServiceResults || id == review::ResultGrid::RegistryResults ||
           id == review::ResultGrid::FileResults;
}

// Maps each grid to its tab, whose name captions the page and whose state apply_tabs reads; an id
// not listed falls back to ScanningResults.
review::ResultTab tab_of(review::ResultGrid id)
{
    using G = review::ResultGrid;
    using T = review::ResultTab;
    switch (id) {
    case G::TaskExecutionResults:
        return T::TaskExecutionResults;
    case G::CustomThreats:
        return T::CustomThreats;
    case G::ShieldAppsInstalled:
        return T::ShieldAppsInstalled;
    case G::RunningProcesses:
        return T::RunningProcesses;
    case G::StartupPrograms:
        return T::StartupPrograms;
    case G::ServiceResults:
        return T::ServiceResults;
    case G::RegistryResults:
        return T::RegistryResults;
    case G::FileResults:
        return T::FileResults;
    default:
        return T::ScanningResults;
    }
}

// Shown for the state's no_data case; the item has no action connected.
constexpr const char* kNoData = "NO DATA AVAILABLE FOR VISIBLE GRID - EXPORT DISABLED";
constexpr const char* kAbortItem =
    "PLEASE WAIT FOR ALL ACTIVE THREADS TO COMPLETE - CLICK TO TERMINATE ALL RUNNING THREADS";

} // namespace

struct ScanningResultsPage::Grid
{
    review::ResultGrid id;
    ResultGridModel model;
    ResultGridView* view = nullptr;
    QTabWidget* pager = nullptr; // the pager holding its page
    QWidget* page = nullptr;

    // The column layout comes from review::grid_layout, and its table name is what delete, clear
    // and export act on.
    explicit Grid(review::ResultGrid grid) : id(grid), model(review::grid_layout(grid)) {}
};

ScanningResultsPage::ScanningResultsPage(ResultsContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("ScanningResults"));
    m_pager = new QTabWidget(this);
    m_pager->setObjectName(QStringLiteral("ResultsPager"));
    m_custom_pager = new QTabWidget(m_pager);
    m_custom_pager->setObjectName(QStringLiteral("CustomScanningPager"));

    for (const review::ResultGrid id : kGrids) {
        auto grid = std::make_unique<Grid>(id);
        // For example, ServiceResults goes on m_custom_pager and TaskExecutionResults on m_pager.
        // Because StartupPrograms is fifth in kGrids, the custom tab lands sixth on the main
        // pager, right after it.
        QTabWidget* pager = is_custom(id) ? m_custom_pager : m_pager;
        grid->view = new ResultGridView(grid->model, pager);
        grid->view->setObjectName(QStringLiteral("Grid%1").arg(static_cast<int>(id)));
        grid->pager = pager;
        // The view itself is the page, and visible_grid and show_grid compare pages against it.
        grid->page = grid->view;
        pager->addTab(grid->view, qt(review::tab_name(tab_of(id))));
        // The signal gives the position in viewport coordinates, so it is mapped from the viewport
        // to place the menu.
        connect(grid->view, &QWidget::customContextMenuRequested, this,
                [this, view = grid->view](const QPoint& at) { show_menu(view->viewport()->mapToGlobal(at)); });
        m_grids.push_back(std::move(grid));
        if (id == review::ResultGrid::StartupPrograms) {
            m_pager->addTab(m_custom_pager, qt(review::tab_name(review::ResultTab::CustomScanning)));
        }
    }

    // The keys of the menu's commands work on the grids without opening the menu.
    auto* remove_key = new QAction(this);
    remove_key->setShortcut(QKeySequence(Qt::Key_Delete));
    // With this context the keys fire only while focus is inside this page, not in other windows.
    remove_key->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(remove_key, &QAction::triggered, this, [this] {
        // A null job_running counts as no job running; a running job, or a visible grid with no
        // rows, makes the key do nothing.
        if (!(m_context.job_running && m_context.job_running()) && entry(visible_grid()).model.data_rows() > 0) {
            delete_selected();
        }
    });
    auto* clear_key = new QAction(this);
    clear_key->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    clear_key->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(clear_key, &QAction::triggered, this, [this] {
        if (!(m_context.job_running && m_context.job_running()) && entry(visible_grid()).model.data_rows() > 0) {
            clear_all();
        }
    });
    addAction(remove_key);
    addAction(clear_key);

    m_management = new QPushButton(tr("Scan Results Management"), this);
    m_management->setObjectName(QStringLiteral("ScanResultsManagement"));
    connect(m_management, &QPushButton::clicked, this,
            [this] { show_menu(m_management->mapToGlobal(QPoint(0, m_management->height()))); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pager, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_management);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

ScanningResultsPage::~ScanningResultsPage() = default;

ScanningResultsPage::Grid& ScanningResultsPage::entry(review::ResultGrid id)
{
    for (auto& grid : m_grids) {
        if (grid->id == id) {
            return *grid;
        }
    }
    // An unknown id gives the first grid (TaskExecutionResults), so every caller gets a grid.
    return *m_grids.front();
}

const ScanningResultsPage::Grid& ScanningResultsPage::entry(review::ResultGrid id) const
{
    // The const_cast only shares the search with the non-const overload; nothing is modified.
    return const_cast<ScanningResultsPage*>(this)->entry(id);
}

ResultGridView& ScanningResultsPage::grid(review::ResultGrid id)
{
    return *entry(id).view;
}

review::ResultGrid ScanningResultsPage::visible_grid() const
{
    // For example, with the custom tab on display and its RegistryResults sub-page current, page
    // becomes that view and the loop returns RegistryResults.
    QWidget* page = m_pager->currentWidget();
    if (page == m_custom_pager) {
        page = m_custom_pager->currentWidget();
    }
    for (const auto& grid : m_grids) {
        if (grid->page == page) {
            return grid->id;
        }
    }
    return review::ResultGrid::TaskExecutionResults;
}

void ScanningResultsPage::show_grid(review::ResultGrid id)
{
    Grid& grid = entry(id);
    // A custom grid needs the outer custom tab brought up first; otherwise the sub-page changes
    // out of sight.
    if (grid.pager == m_custom_pager) {
        m_pager->setCurrentWidget(m_custom_pager);
    }
    grid.pager->setCurrentWidget(grid.page);
}

void ScanningResultsPage::select_first_pages()
{
    m_pager->setCurrentIndex(0);
    m_custom_pager->setCurrentIndex(0);
}

void ScanningResultsPage::reload_grids()
{
    for (auto& grid : m_grids) {
        // Each reload takes the session as the store gives it now, which may be null when no store
        // is open.
        grid->view->reload(m_context.store.session());
    }
}

void ScanningResultsPage::reload_grid(review::ResultGrid id)
{
    entry(id).view->reload(m_context.store.session());
}

void ScanningResultsPage::set_locked(bool locked)
{
    for (auto& grid : m_grids) {
        grid->view->set_locked(locked);
    }
}

void ScanningResultsPage::apply_tabs(const review::ResultTabsState& tabs, bool only_show)
{
    // For example, with only_show true, a tab whose state is not visible keeps its current
    // visibility and only gets the new caption; with only_show false, it is hidden.
    auto apply = [only_show](QTabWidget* pager, QWidget* page, const review::TabState& state) {
        const int index = pager->indexOf(page);
        pager->setTabText(index, QString::fromStdString(state.caption));
        if (state.visible || !only_show) {
            pager->setTabVisible(index, state.visible);
        }
    };
    for (auto& grid : m_grids) {
        apply(grid->pager, grid->page, tabs[tab_of(grid->id)]);
    }
    // The custom pager is itself a tab of m_pager, so it gets its caption and visibility from
    // CustomScanning separately.
    apply(m_pager, m_custom_pager, tabs[review::ResultTab::CustomScanning]);
}

void ScanningResultsPage::show_tabs_for_job(bool inventory_tabs, bool custom_tab)
{
    using G = review::ResultGrid;
    // Only the four inventory grids change; the task execution page and the custom sub-pages keep
    // their visibility.
    for (const G id : {G::CustomThreats, G::ShieldAppsInstalled, G::RunningProcesses, G::StartupPrograms}) {
        Grid& grid = entry(id);
        grid.pager->setTabVisible(grid.pager->indexOf(grid.page), inventory_tabs);
    }
    m_pager->setTabVisible(m_pager->indexOf(m_custom_pager), custom_tab);
}

bool ScanningResultsPage::all_tables_empty() const
{
    for (const auto& grid : m_grids) {
        if (grid->model.data_rows() > 0) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<QMenu> ScanningResultsPage::make_menu()
{
    const review::ResultGrid visible = visible_grid();
    const auto state = review::results_menu_state(m_context.job_running && m_context.job_running(), all_tables_empty(),
                                                  entry(visible).model.data_rows(), is_custom(visible));
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("ResultsMenu"));
    auto* add = menu->addAction(tr("Add/Edit Custom Scanning Entry (Service/Registry/File)"), this,
                                &ScanningResultsPage::custom_entry_requested);
    // Every item is always added and then shown or hidden, so only visibility follows the state
    // and the item order never changes.
    add->setVisible(!state.abort_only && state.add_custom_entry);
    menu->addSeparator()->setVisible(add->isVisible());

    auto* exports = menu->addMenu(tr("Export Visible Grid"));
    exports->menuAction()->setVisible(state.export_delete_clear);
    exports->addAction(tr("Export to HTML"), this, [this] { export_visible(review::GridExportFormat::Html); });
    exports->addAction(tr("Export to EXCEL"), this, [this] { export_visible(review::GridExportFormat::Excel); });
    exports->addAction(tr("Export to XML"), this, [this] { export_visible(review::GridExportFormat::Xml); });
    exports->addSeparator();
    exports->addAction(tr("Export Advanced"), this, &ScanningResultsPage::export_advanced);
    menu->addSeparator()->setVisible(state.export_delete_clear);

    auto* remove = menu->addAction(tr("Delete Selected"), this, &ScanningResultsPage::delete_selected);
    // The shortcut here only displays the key in the menu; the page's own actions handle the keys
    // when the menu is closed.
    remove->setShortcut(QKeySequence(Qt::Key_Delete));
    remove->setVisible(state.export_delete_clear);
    auto* clear = menu->addAction(tr("Clear All"), this, &ScanningResultsPage::clear_all);
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    clear->setVisible(state.export_delete_clear);
    menu->addSeparator()->setVisible(!state.abort_only);

    auto* no_data = menu->addAction(QString::fromLatin1(kNoData));
    no_data->setVisible(state.no_data);
    // Abort only emits abort_requested; the page itself stops nothing.
    auto* abort = menu->addAction(QString::fromLatin1(kAbortItem), this, &ScanningResultsPage::abort_requested);
    abort->setVisible(state.abort_only);
    return menu;
}

void ScanningResultsPage::show_menu(const QPoint& global)
{
    // The menu is a unique_ptr, so it is deleted as soon as exec returns.
    auto menu = make_menu();
    menu->exec(global);
}

void ScanningResultsPage::delete_selected()
{
    const MessageRequest question{"Continue delete selected item?\r", "Delete Selected Item", IconKind::Confirmation, 2,
                                  false};
    if (m_context.dialogs.yes_no(question) != YesNo::Yes) {
        return;
    }
    Grid& grid = entry(visible_grid());
    // The ids are read before clearSelection, which would otherwise leave nothing to read.
    const auto ids = grid.view->selected_ids();
    grid.view->clearSelection();
    // An empty selection or a missing session skips the delete, but the grid is still reloaded and
    // tables_changed still emitted.
    if (auto* session = m_context.store.session(); session != nullptr && !ids.empty()) {
        review::delete_rows(*session, grid.model.layout().table, ids);
    }
    grid.view->reload(m_context.store.session());
    emit tables_changed();
}

void ScanningResultsPage::clear_all()
{
    const MessageRequest question{"Continue clearing all items?\r", "Clear All", IconKind::Confirmation, 2, false};
    if (m_context.dialogs.yes_no(question) != YesNo::Yes) {
        return;
    }
    Grid& grid = entry(visible_grid());
    // EmptyTable's result is ignored; the reload shows whatever the table holds afterwards.
    if (m_context.store.is_open()) {
        (void)m_context.store.EmptyTable(grid.model.layout().table);
    }
    grid.view->reload(m_context.store.session());
    emit tables_changed();
}

void ScanningResultsPage::export_visible(review::GridExportFormat format)
{
    const Grid& grid = entry(visible_grid());
    // The export gets the visible grid's full column layout and uses m_context.files and
    // m_context.dialogs for choosing the file and for messages.
    export_grid_to_file(m_context.store.session(), grid.model.layout(), format, m_context.files, m_context.dialogs);
}

void ScanningResultsPage::export_advanced()
{
    const Grid& grid = entry(visible_grid());
    // Unlike export_visible, the advanced export gets only the table name, not the column layout.
    export_table_advanced(m_context.store.session(), grid.model.layout().table, m_context.files, m_context.dialogs);
}

} // namespace tarvolo::app
