// The main window over real scans of a tiny lab: live lines, counters and grids agree with the
// store; the result and detected-malware menus and their commands; closing while workers run;
// the local-scan start option; window position memory.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <set>

#include "app/current_detections_window.h"
#include "app/detail_windows.h"
#include "app/detected_malware_page.h"
#include "app/grids/risk_delegate.h"
#include "app/results_page.h"
#include "app_fixture.h"
#include "dispatch/machine_queue.h"
#include "labtool/definition_rows.h"
#include "labtool/planter.h"
#include "orv/form_position.h"
#include "store/exclusions.h"

namespace tarvolo::app::test {
namespace {

using review::ResultGrid;
using store::Table;

// Reads one column of a store table as text, in ID order, so tests can compare whole columns with
// an expected list. The column name is double-quoted and the table name qualified. A failed query
// yields an empty vector, so it shows up as a mismatch against the expected list rather than as a
// separate error.
std::vector<std::string> column_of(store::Session& session, Table table, const std::string& column)
{
    std::vector<std::string> out;
    const auto result = session.query_all("SELECT \"" + column + "\" FROM " +
                                          store::qualified_name(store::table_def(table)) + " ORDER BY \"ID\"");
    if (result.ok()) {
        for (const auto& row : result.value().rows) {
            out.push_back(row[0].to_text());
        }
    }
    return out;
}

// Visible action captions of a menu (sub-menus by their title), in order.
std::vector<std::string> visible_items(const QMenu& menu)
{
    std::vector<std::string> out;
    for (const QAction* action : menu.actions()) {
        if (action->isVisible() && !action->isSeparator()) {
            out.push_back(action->text().toStdString());
        }
    }
    return out;
}

bool contains(const std::vector<std::string>& items, const std::string& item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Fixture over a small simulated lab. build_lab opens the console itself, so tests that use it
// must not call open_console again.
class ResultsWindowTest : public ConsoleTest
{
protected:
    // PC1 holds one planted built-in threat; PC2 is clean; GONE is in the queue but not on the network.
    void build_lab()
    {
        // The definitions file is found through TARVOLO_SOURCE_DIR. When that variable is unset,
        // the path falls back to the current directory.
        const char* source = std::getenv("TARVOLO_SOURCE_DIR");
        const auto definitions =
            std::filesystem::path(source != nullptr ? source : ".") / "data" / "definitions" / "builtin.json";
        std::vector<platform::lab::Diagnostic> diags;
        std::vector<labtool::DefinitionRow> rows;
        ASSERT_TRUE(labtool::load_definition_rows(definitions, rows, diags));
        auto& pc1 = m_builder.add_host("PC1");
        m_builder.add_host("PC2");
        testsupport::LabBuilder scratch(m_dir.path() / "scratch");
        // Each definition row is tried on its own fresh scratch host, so trials cannot disturb one
        // another. The first row that plants as exactly one file item is then planted on PC1 and
        // recorded as the threat, which ends the loop.
        for (std::size_t i = 0; i < rows.size() && m_threat.empty(); ++i) {
            const auto trial = labtool::plant_definition(scratch.add_host("T" + std::to_string(i)), rows[i]);
            if (trial.planted && trial.items.size() == 1 && trial.items[0].kind == "file") {
                ASSERT_TRUE(labtool::plant_definition(pc1, rows[i]).planted);
                m_threat = rows[i].name;
            }
        }
        ASSERT_FALSE(m_threat.empty());
        // Only PC1 and PC2 are browsable in WORKGROUP. A queued GONE is therefore never found,
        // which is what makes it the one failed computer.
        m_builder.network().browse["WORKGROUP"] = {"PC1", "PC2"};
        open_console(m_latency);
    }
    // The same, with remote calls taking their time.
    void build_lab_with_latency()
    {
        // This flag must be set before build_lab, because build_lab passes it to open_console.
        m_latency = true;
        build_lab();
    }

    // Appends the machines to the machine queue in the store, all in WORKGROUP and in the order
    // given.
    void queue(const std::vector<std::string>& machines)
    {
        std::vector<dispatch::QueueEntry> entries;
        for (const auto& machine : machines) {
            dispatch::QueueEntry entry;
            entry.domain = "WORKGROUP";
            entry.machine = machine;
            entries.push_back(entry);
        }
        ASSERT_TRUE(dispatch::append_machine_queue(*m_store->session(), entries).status.ok());
    }

    void append(Table table, std::initializer_list<store::Cell> values)
    {
        ASSERT_TRUE(m_store->session()->append(table, values).ok());
    }

    // Polls for up to 60 seconds. It returns false if the dispatcher's job is still running at the
    // end, which the callers turn into a fatal assertion.
    bool wait_for_idle(TMainForm& form)
    {
        return wait_until([&] { return !form.dispatcher().job_running(); }, std::chrono::seconds(60));
    }

    std::string m_threat;
    bool m_latency = false;
};

TEST_F(ResultsWindowTest, AScanFromAWizardFillsLiveLinesCountersAndGridsAsTheStoreHasThem)
{
    build_lab();
    queue({"PC1", "PC2", "GONE"});
    auto ctx = context();
    std::vector<ScanWizard> opened;
    // This stub stands in for the wizard dialog. It records which wizard was asked for and answers
    // with an all-threads scan request, so the scan starts with no user input.
    ctx.windows.scan_wizard = [&](ScanWizard wizard, QWidget*) -> std::optional<dispatch::ScanRequest> {
        opened.push_back(wizard);
        return dispatch::ScanRequest{engine::JobKind::AllThreads};
    };
    TMainForm& form = start(std::move(ctx));
    auto* button = form.findChild<QToolButton*>(QStringLiteral("ScanButton"));
    ASSERT_NE(button, nullptr);

    form.run_scan_wizard(ScanWizard::ManualInputImport);
    ASSERT_EQ(opened, std::vector<ScanWizard>{ScanWizard::ManualInputImport});
    // While a job runs, the scan button's caption becomes the abort command. It returns to "Scan
    // Wizards" once the dispatcher is idle.
    EXPECT_EQ(button->text(), "Abort Current Task");
    ASSERT_TRUE(wait_for_idle(form));
    EXPECT_EQ(button->text(), "Scan Wizards");

    // One live line per computer, each at 100% or failed.
    auto* live = form.findChild<QTreeWidget*>(QStringLiteral("ListViewMultiTaskingPBar"));
    // There is one live line per queued computer, including GONE, which fails. Column 1 holds the
    // machine name, so the set check does not depend on the order in which lines finish.
    ASSERT_EQ(live->topLevelItemCount(), 3);
    std::set<std::string> machines;
    for (int i = 0; i < 3; ++i) {
        machines.insert(live->topLevelItem(i)->text(1).toStdString());
    }
    EXPECT_EQ(machines, (std::set<std::string>{"PC1", "PC2", "GONE"}));

    // The counters are the dispatcher's (the command line prints the same ones).
    for (const int i : {0, 1, 2, 4}) {
        const auto* label = form.findChild<QLabel*>(QStringLiteral("InfoPanel%1").arg(i));
        EXPECT_EQ(label->text().toStdString(), form.dispatcher().panel(static_cast<dispatch::Panel>(i)));
    }
    // The count of 3 scanned includes GONE, which failed but still counts as scanned. The failed
    // panel therefore reports that one computer.
    EXPECT_EQ(form.dispatcher().panel(dispatch::Panel::Scanned), "Scanned 3 of 3 Computers(s)");
    EXPECT_EQ(form.dispatcher().panel(dispatch::Panel::Failed), "1 Computer(s) Failed");
    EXPECT_EQ(form.main_status_text(), "Last Operation Completed Successfully");

    // Every grid holds exactly its table's rows.
    auto& session = *m_store->session();
    // Each result grid is checked against a count of its own layout table, so a grid that misses
    // rows or shows rows from another table fails here.
    for (const ResultGrid id : ScanningResultsPage::kGrids) {
        const auto& model = form.results_page().grid(id).grid();
        EXPECT_EQ(model.data_rows(), session.count(model.layout().table).value()) << model.layout().page_caption;
    }
    EXPECT_GT(form.results_page().grid(ResultGrid::TaskExecutionResults).grid().data_rows(), 0);

    // The threat found: the detected-malware page is shown and selected, listing exactly FoundMalware.
    auto& pager = form.pager();
    // A threat was found, so the pager has switched to the detected-malware page by itself. The
    // tab captions carry row counts in brackets.
    ASSERT_EQ(pager.currentWidget(), &form.malware_page());
    EXPECT_EQ(form.malware_page().rows(), 1);
    EXPECT_EQ(column_of(session, Table::FoundMalware, "ThreadName"), std::vector<std::string>{m_threat});
    EXPECT_TRUE(pager.tabText(pager.indexOf(&form.results_page())).startsWith("Scanning Results ("));
    EXPECT_EQ(pager.tabText(pager.indexOf(&form.malware_page())), "Detected Malware (1)");
    EXPECT_FALSE(form.findChild<QWidget*>(QStringLiteral("AdvPanelBottomMain"))->isHidden());
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("btnViewDetectionInCurrentScan"))->text(),
              " View Current Detections - (1) ");
}

TEST_F(ResultsWindowTest, ClosingIsRefusedWhileWorkersRunAndAllowedAfterwards)
{
    build_lab();
    queue({"PC1", "PC2"});
    auto ctx = context();
    // Workers wait a second before they start, so the job is surely running when we close.
    ctx.start_pause = settings::StartPauseRange{1000, 1000};
    TMainForm& form = start(std::move(ctx));
    ASSERT_EQ(form.start_scan({engine::JobKind::AllThreads}), dispatch::StartResult::Started);
    // Closing while workers run is refused. The exact message, including its trailing carriage
    // return, is what the dialog stub records.
    EXPECT_FALSE(form.close());
    ASSERT_TRUE(m_dialogs.was_asked("Active Threads"));
    EXPECT_EQ(m_dialogs.asked.back().text, "Please wait for the thread to finish before closing the application\r");
    ASSERT_TRUE(wait_for_idle(form));
    EXPECT_TRUE(form.close());
}

TEST_F(ResultsWindowTest, ResultsMenuOffersWhatTheVisibleTableAllows)
{
    open_console();
    TMainForm& form = start();
    auto& page = form.results_page();

    // Everything empty: only the no-data item, plus the custom entry on a custom sub-page.
    EXPECT_EQ(visible_items(*page.make_menu()),
              std::vector<std::string>{"NO DATA AVAILABLE FOR VISIBLE GRID - EXPORT DISABLED"});
    // The registry sub-page is a custom sub-page, so its menu gains the custom-entry item even
    // though it has no data.
    page.show_grid(ResultGrid::RegistryResults);
    EXPECT_EQ(visible_items(*page.make_menu()),
              (std::vector<std::string>{"Add/Edit Custom Scanning Entry (Service/Registry/File)",
                                        "NO DATA AVAILABLE FOR VISIBLE GRID - EXPORT DISABLED"}));

    // The row is written straight into the store. The grids only show it after
    // UpdateScanResultsGridsAfterScanning refreshes them, and that refresh is what enables the
    // export and delete items.
    append(Table::RunningProcesses, {"WORKGROUP", "PC1", "svchost.exe", "C:\\Windows\\svchost.exe"});
    form.UpdateScanResultsGridsAfterScanning(true);
    page.show_grid(ResultGrid::RunningProcesses);
    EXPECT_EQ(visible_items(*page.make_menu()),
              (std::vector<std::string>{"Export Visible Grid", "Delete Selected", "Clear All"}));
    // Another table empty while one holds rows: no data for this one.
    page.show_grid(ResultGrid::StartupPrograms);
    EXPECT_TRUE(contains(visible_items(*page.make_menu()), "NO DATA AVAILABLE FOR VISIBLE GRID - EXPORT DISABLED"));
}

TEST_F(ResultsWindowTest, DeleteSelectedRemovesExactlyTheSelectedRowAndClearAllEmptiesTheTable)
{
    open_console();
    append(Table::RunningProcesses, {"WORKGROUP", "PC1", "svchost.exe", "C:\\Windows\\svchost.exe"});
    append(Table::RunningProcesses, {"WORKGROUP", "PC2", "svchost.exe", "C:\\Windows\\svchost.exe"});
    append(Table::StartupPrograms, {"WORKGROUP", "PC1", "Updater", "C:\\u.exe", "10", "HKLM Run"});
    TMainForm& form = start();
    auto& page = form.results_page();
    page.show_grid(ResultGrid::RunningProcesses);
    auto& view = page.grid(ResultGrid::RunningProcesses);
    ASSERT_EQ(view.grid().data_rows(), 2);
    // Grouped by domain, then machine: two group levels above each row.
    const auto indexes = view.grid().data_indexes();
    ASSERT_EQ(indexes.size(), 2U);
    EXPECT_TRUE(indexes[0].parent().parent().isValid());
    // The row id of the second grouped row (PC2) is taken from the grid model, so selection works
    // by stored id and not by view position.
    const auto second = view.grid().row_id(indexes[1]).value();
    view.select_ids({second});

    // Answering No to the delete confirmation leaves both rows in the store.
    m_dialogs.answers = {YesNo::No};
    page.delete_selected();
    EXPECT_EQ(m_store->session()->count(Table::RunningProcesses).value(), 2);

    // The selection is set again before the delete that is confirmed.
    view.select_ids({second});
    page.delete_selected();
    EXPECT_EQ(column_of(*m_store->session(), Table::RunningProcesses, "MachineName"), std::vector<std::string>{"PC1"});
    EXPECT_EQ(view.grid().data_rows(), 1);
    // After the delete, one process row and one startup row remain. The tab caption "Scanning
    // Results (2)" therefore counts the rows of all result tables together, not just the visible
    // grid.
    EXPECT_EQ(form.pager().tabText(form.pager().indexOf(&page)), "Scanning Results (2)");

    // Clearing affects only the visible grid's table; the StartupPrograms row is checked
    // afterwards to show it is left alone.
    page.clear_all();
    EXPECT_EQ(m_store->session()->count(Table::RunningProcesses).value(), 0);
    // The other table is untouched.
    EXPECT_EQ(m_store->session()->count(Table::StartupPrograms).value(), 1);
}

TEST_F(ResultsWindowTest, GridExportsWriteTheChosenFileAndCancellingWritesNothing)
{
    open_console();
    append(Table::Status, {"WORKGROUP", "PC1", "Clean <b>&</b>", "SPYWARE", "TVD.Spyware.X", "Scanned"});
    TMainForm& form = start();
    auto& page = form.results_page();
    page.show_grid(ResultGrid::TaskExecutionResults);

    // With no answer queued, the save dialog stub acts as cancelled. Nothing may be written, but
    // the offered filter is still recorded.
    page.export_visible(review::GridExportFormat::Html); // cancelled: no answer queued
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() / "home") ||
                !std::filesystem::exists(m_dir.path() / "home" / "grid.html"));
    ASSERT_EQ(m_files.filters.size(), 1U);
    EXPECT_EQ(m_files.filters[0], "HTML (*.html)|*.HTML");

    const auto html = m_dir.path() / "grid.html";
    m_files.answers = {html};
    page.export_visible(review::GridExportFormat::Html);
    ASSERT_TRUE(std::filesystem::exists(html));

    const auto json = m_dir.path() / "status.json";
    m_files.answers = {json};
    // The advanced export picks its format from the chosen file's extension. A .json name is
    // written, while a .doc name writes nothing and raises an "Export" message instead.
    page.export_advanced();
    EXPECT_TRUE(std::filesystem::exists(json));

    const auto unknown = m_dir.path() / "status.doc";
    m_files.answers = {unknown};
    page.export_advanced();
    EXPECT_FALSE(std::filesystem::exists(unknown));
    EXPECT_TRUE(m_dialogs.was_asked("Export"));
}

class MalwarePageTest : public ResultsWindowTest
{
protected:
    // Adds one FoundMalware row in WORKGROUP for the given machine and threat, with ADWARE as the
    // default type.
    void add_found(const std::string& machine, const std::string& threat, const std::string& type = "ADWARE")
    {
        append(Table::FoundMalware, {"WORKGROUP", machine, threat, type, "4"});
    }
};

TEST_F(MalwarePageTest, DeletingTheLastThreatHidesThePageAndReturnsToTheFirstPage)
{
    open_console();
    add_found("PC1", "TVD.Adware.One");
    TMainForm& form = start();
    auto& pager = form.pager();
    auto& page = form.malware_page();
    ASSERT_TRUE(pager.isTabVisible(pager.indexOf(&page)));
    pager.setCurrentWidget(&page);

    // Nothing selected: the hint, nothing deleted.
    page.delete_selected();
    EXPECT_EQ(m_dialogs.asked.back().caption, "Please Select Item");
    EXPECT_EQ(page.rows(), 1);

    // The row is selected by its stored id, taken from the first data index of the grouped grid.
    page.list().select_ids({page.list().grid().row_id(page.list().grid().data_indexes()[0]).value()});
    page.delete_selected();
    EXPECT_EQ(page.rows(), 0);
    // Deleting the last threat hides the tab and moves the pager back to the first page.
    EXPECT_FALSE(pager.isTabVisible(pager.indexOf(&page)));
    EXPECT_EQ(pager.currentIndex(), 0);
}

TEST_F(MalwarePageTest, RemoveDetectedThreatsRemovesEveryRowWhateverIsSelected)
{
    build_lab();
    add_found("PC1", "TVD.Adware.One");
    add_found("PC2", "TVD.Adware.Two");
    add_found("PC2", "TVD.Adware.Three");
    TMainForm& form = start();
    auto& page = form.malware_page();
    // Only the second of the three rows is selected. The removal below still covers all three.
    page.list().select_ids({page.list().grid().row_id(page.list().grid().data_indexes()[1]).value()});

    // Declining the confirmation starts no job.
    m_dialogs.answers = {YesNo::No};
    page.remove_detected_threats();
    EXPECT_FALSE(form.dispatcher().job_running());
    EXPECT_EQ(m_dialogs.asked.back().caption, "Remove Detected Threats");

    // With no No answer queued, this call starts the removal job. The panel then counts all three
    // stored threats, not just the one selected.
    page.remove_detected_threats();
    ASSERT_TRUE(wait_for_idle(form));
    EXPECT_EQ(form.dispatcher().job().kind, engine::JobKind::RemoveDetectedMalware);
    EXPECT_EQ(form.dispatcher().panel(dispatch::Panel::Scanned), "Removing 3 of 3 Threat(s)");
}

TEST_F(MalwarePageTest, MenuStateFollowsRowsSelectionAndRunningJob)
{
    open_console();
    TMainForm& form = start();
    auto& page = form.malware_page();
    // Reports whether the action with exactly this caption, including any & mnemonic, is both
    // visible and enabled. A caption that is missing from the menu counts as disabled.
    auto enabled = [](const QMenu& menu, const QString& caption) {
        for (const QAction* action : menu.actions()) {
            if (action->text() == caption) {
                return action->isVisible() && action->isEnabled();
            }
        }
        return false;
    };
    auto empty = page.make_menu();
    EXPECT_FALSE(enabled(*empty, "Remove Detected Threats"));
    EXPECT_FALSE(enabled(*empty, "Export Results"));

    add_found("PC1", "TVD.Adware.One");
    page.reload();
    auto rows = page.make_menu();
    EXPECT_TRUE(enabled(*rows, "Remove Detected Threats"));
    EXPECT_TRUE(enabled(*rows, "&Clear All"));
    EXPECT_TRUE(enabled(*rows, "Export Results"));
    // Rows exist but none is selected, so the row-level commands stay disabled while the
    // whole-table commands are enabled.
    EXPECT_FALSE(enabled(*rows, "&Delete Selected"));
    EXPECT_FALSE(enabled(*rows, "Detailed Info"));
    page.list().select_ids({page.list().grid().row_id(page.list().grid().data_indexes()[0]).value()});
    auto selected = page.make_menu();
    EXPECT_TRUE(enabled(*selected, "&Delete Selected"));
    EXPECT_TRUE(enabled(*selected, "Detailed Info"));
}

TEST_F(MalwarePageTest, DetailedInfoShowsTheDefinitionAndExcludeAddsItOnce)
{
    open_console();
    const auto definition =
        store::find_definition(*m_store->session(), store::DefinitionSet::BuiltIn, "TVD.Adware.180Solutions.nCase");
    ASSERT_TRUE(definition.ok());
    add_found("PC1", definition->ThreadName);
    std::vector<QDialog*> shown;
    // The page is built on its own rather than inside the form. The last callback records each
    // dialog the page would show, so the detail window can be checked without being displayed.
    MalwarePageContext context{*m_store, m_dialogs, m_files, [] { return false; },
                               [&](QDialog& dialog) { shown.push_back(&dialog); }};
    DetectedMalwarePage page(context);
    page.reload();
    // Both the current index and the selection are set, so detailed_info has a row to act on
    // either way.
    page.list().setCurrentIndex(page.list().grid().data_indexes()[0]);
    page.list().select_ids({page.list().grid().row_id(page.list().grid().data_indexes()[0]).value()});

    page.detailed_info();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0], &page.detail_window());
    EXPECT_EQ(page.detail_window().status_text().toStdString(), "Detailed Info about : " + definition->ThreadName);
    EXPECT_FALSE(page.detail_window().exists_info().isEmpty());
    // The lookup query drops the "TVD." prefix from the threat name and puts "Remove" in front.
    // For example, "TVD.Adware.180Solutions.nCase" becomes the search terms
    // "Remove+Adware.180Solutions.nCase".
    EXPECT_EQ(threat_lookup_url(definition->ThreadName).toString().toStdString(),
              "https://www.google.com/search?q=Remove+Adware.180Solutions.nCase");

    // The threat is excluded twice, yet the exclusion list holds it only once. The second attempt
    // ends in a warning.
    page.exclude_threat();
    page.exclude_threat();
    const auto excluded = store::list_exclusions(*m_store->session());
    ASSERT_TRUE(excluded.ok());
    EXPECT_EQ(excluded.value(), std::vector<std::string>{definition->ThreadName});
    EXPECT_EQ(m_dialogs.asked.back().icon, IconKind::Warning); // "already excluded"
}

TEST_F(ResultsWindowTest, CurrentDetectionsWindowOpensOnlyWithRows)
{
    open_console();
    TMainForm& form = start();
    auto* button = form.findChild<QPushButton*>(QStringLiteral("btnViewDetectionInCurrentScan"));
    // With no DetectedInfections rows, the button only shows a message and the window stays
    // hidden.
    button->click();
    EXPECT_EQ(m_dialogs.asked.back().caption, "Detected Malware Threats");
    EXPECT_FALSE(form.current_detections_window().isVisible());

    append(Table::DetectedInfections, {"WORKGROUP", "PC1", "TVD.Adware.One", "ADWARE", "2", "C:\\x.exe"});
    button->click();
    EXPECT_TRUE(form.current_detections_window().isVisible());
    EXPECT_EQ(form.current_detections_window().grid().grid().data_rows(), 1);
    // The window is hidden again so it does not stay open after the test.
    form.current_detections_window().hide();
}

TEST_F(ResultsWindowTest, TheResultTabsAndTheOpenCurrentDetectionsFollowTheRowsDuringAJob)
{
    // SLOW answers nothing and waits for its long time-out: the job runs on after PC1 is done.
    auto& slow = m_builder.add_host("SLOW");
    // SLOW times out, and 600000 ms is ten minutes, so the job is still running long after PC1's
    // results arrive. The test ends it with abort_all rather than waiting.
    slow.config.faults.timeout = true;
    slow.config.timeout_ms = 600000;
    build_lab_with_latency();
    queue({"PC1", "SLOW"});
    TMainForm& form = start();
    auto& pager = form.pager();
    auto& infections = form.current_detections_window();
    // The window is opened before the job starts, so its grid has to pick up rows while the scan
    // is still running.
    infections.show();
    ASSERT_EQ(form.start_scan({engine::JobKind::AllThreads}), dispatch::StartResult::Started);
    const int malware = pager.indexOf(&form.malware_page());
    // The malware tab must be visible with a count of 1, and the already open window must hold the
    // one row, all during the job.
    ASSERT_TRUE(wait_until([&] {
        return pager.isTabVisible(malware) && pager.tabText(malware) == "Detected Malware (1)" &&
               infections.grid().grid().data_rows() == 1;
    }));
    EXPECT_TRUE(form.dispatcher().job_running()) << "SLOW is still being scanned";
    const auto* statistics = form.findChild<QWidget*>(QStringLiteral("ScanningStatistics"));
    ASSERT_TRUE(wait_until([&] { return pager.isTabVisible(pager.indexOf(statistics)); }));
    EXPECT_EQ(pager.tabText(pager.indexOf(statistics)), "Scanning Statistics (1)");
    form.dispatcher().abort_all();
    ASSERT_TRUE(wait_for_idle(form));
}

TEST_F(ResultsWindowTest, ScanQueueScansTheQueueAsItStands)
{
    build_lab();
    TMainForm& form = start();
    auto* button = form.findChild<QPushButton*>(QStringLiteral("ScanQueueButton"));
    ASSERT_NE(button, nullptr);
    // With an empty queue the button only shows the "Scan Queue" message and starts nothing.
    button->click();
    EXPECT_EQ(m_dialogs.asked.back().caption, "Scan Queue");
    EXPECT_FALSE(form.dispatcher().job_running());

    queue({"PC1", "PC2"}); // as another program would fill it while the console is open
    button->click();
    // The button is disabled as soon as the job starts and enabled again once it ends.
    EXPECT_FALSE(button->isEnabled()) << "no second start while the job runs";
    ASSERT_TRUE(wait_for_idle(form));
    EXPECT_EQ(form.dispatcher().job().kind, engine::JobKind::AllThreads);
    EXPECT_EQ(form.dispatcher().panel(dispatch::Panel::Scanned), "Scanned 2 of 2 Computers(s)");
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(MalwarePageTest, TheToolbarCommandsAreDrawnAsButtons)
{
    open_console();
    TMainForm& form = start();
    int buttons = 0;
    // Only named tool buttons are counted. Qt's own internal buttons, whose names start with
    // "qt_", are skipped. Each counted button must not be auto-raised.
    for (const auto* button : form.malware_page().findChildren<QToolButton*>()) {
        if (!button->objectName().isEmpty() && !button->objectName().startsWith(QStringLiteral("qt_"))) {
            EXPECT_FALSE(button->autoRaise()) << button->objectName().toStdString();
            ++buttons;
        }
    }
    EXPECT_EQ(buttons, 5);
}

// One row of the status-bar table. It holds the colour and bold settings to apply, whether the
// main status text is expected to change, and the colour expected on the info panel.
struct StatusColorCase
{
    int color;
    bool bold;
    bool main_written;
    QColor info;
};

TEST_F(ResultsWindowTest, StatusBarsFollowTheColourAndBoldSettings)
{
    open_console();
    TMainForm& form = start();
    auto* main = form.findChild<QLabel*>(QStringLiteral("MainStatus"));
    auto* info = form.findChild<QLabel*>(QStringLiteral("InfoPanel0"));
    // With colour 1 the main message is written and the info panel turns red. With 4 the main
    // message keeps its old text and the panel turns white. With 0 the message is written and the
    // panel is black.
    const StatusColorCase cases[] = {
        {1, true, true, QColor(Qt::red)},
        {4, false, false, QColor(Qt::white)},
        {0, false, true, QColor(Qt::black)},
    };
    for (const auto& c : cases) {
        m_settings->update([&](settings::Options& o) {
            o.StatusBarColor = c.color;
            o.BoldStatusBarMessage = c.bold;
        });
        // The text is set to "before" and then to "after", so a change in the label's text shows
        // whether the main status was written under the current setting.
        form.set_main_status("before");
        const QString shown_before = main->text();
        form.set_main_status("after " + std::to_string(c.color));
        form.set_panel_text(dispatch::Panel::Scanned, "panel " + std::to_string(c.color));
        EXPECT_EQ(main->text() != shown_before, c.main_written) << c.color;
        if (c.main_written) {
            EXPECT_EQ(main->font().bold(), c.bold) << c.color;
        }
        EXPECT_EQ(info->palette().color(QPalette::WindowText), c.info) << c.color;
        // The info panel stays non-bold whatever the bold setting, which applies to the main
        // message only.
        EXPECT_FALSE(info->font().bold());
    }
}

TEST_F(ResultsWindowTest, AControlsHintTakesTheMainMessageUntilTheMouseLeaves)
{
    open_console();
    TMainForm& form = start();
    form.set_main_status("Last Operation Completed Successfully");
    auto* main = form.findChild<QLabel*>(QStringLiteral("MainStatus"));
    QStatusTipEvent hint(QStringLiteral("Show the infections detected by the current scan"));
    // A control's status tip replaces the main message. An empty tip, as sent when the mouse
    // leaves, brings back the message that was there before.
    QApplication::sendEvent(&form, &hint);
    EXPECT_EQ(main->text(), "Show the infections detected by the current scan");
    QStatusTipEvent left{QString()};
    QApplication::sendEvent(&form, &left);
    EXPECT_EQ(main->text(), "Last Operation Completed Successfully");
}

TEST_F(ResultsWindowTest, ScanLocalQueuesTheConsoleAloneOnlyWithALoggedOnUser)
{
    // A user is logged on at CONSOLE. That is the condition under which /SCANLOCAL acts.
    m_builder.logon_user("CONSOLE", "admin", "WORKGROUP");
    open_console();
    queue({"OTHER"});
    auto ctx = context();
    ctx.arguments = {"/SCANLOCAL"};
    TMainForm& form = start(std::move(ctx));
    ASSERT_TRUE(wait_for_idle(form));
    // The queue now holds only the console machine. The earlier OTHER entry is gone, and the job
    // scans that single computer.
    EXPECT_EQ(column_of(*m_store->session(), Table::MachineQueue, "MachineName"), std::vector<std::string>{"CONSOLE"});
    EXPECT_EQ(form.dispatcher().job().kind, engine::JobKind::AllThreads);
    EXPECT_EQ(form.dispatcher().panel(dispatch::Panel::Scanned), "Scanned 1 of 1 Computers(s)");
}

TEST_F(ResultsWindowTest, ScanLocalWithoutALoggedOnUserLeavesTheQueueAlone)
{
    open_console();
    queue({"OTHER"});
    auto ctx = context();
    ctx.arguments = {"/scanlocal"};
    TMainForm& form = start(std::move(ctx));
    // Without a logged-on user, the option starts no job and OTHER stays in the queue.
    EXPECT_FALSE(form.dispatcher().job_running());
    EXPECT_EQ(column_of(*m_store->session(), Table::MachineQueue, "MachineName"), std::vector<std::string>{"OTHER"});
}

TEST_F(ResultsWindowTest, TheWindowComesBackWhereItWasClosed)
{
    open_console();
    {
        TMainForm& form = start();
        // The size and position are set, then the form is closed, which saves them under the
        // form's registry key. Resetting m_form destroys the window before the key is read.
        form.resize(730, 530);
        form.move(40, 30);
        ASSERT_TRUE(form.close());
        m_form.reset();
    }
    const auto saved = orv::load_form_position(m_lab->registry(), "Software\\Tarvolo 4\\Tarvolo\\Forms\\TMainForm");
    ASSERT_TRUE(saved.has_value());
    // The window cannot be narrower than its controls nor larger than the desktop; whatever it
    // was at closing is what comes back.
    EXPECT_GE(saved->width, 730);
    EXPECT_GE(saved->height, 530);
    TMainForm& again = start();
    // A freshly started form takes the saved width and height.
    EXPECT_EQ(again.width(), saved->width);
    EXPECT_EQ(again.height(), saved->height);
}

TEST(RiskBar, BoxesFollowTheStoredLevel)
{
    // risk_boxes trims surrounding spaces and accepts levels 1 to 5. Empty, non-numeric and
    // out-of-range text, such as 0, 6 or -1, gives 0 boxes.
    EXPECT_EQ(risk_boxes("1"), 1);
    EXPECT_EQ(risk_boxes(" 5 "), 5);
    for (const char* level : {"", "0", "6", "x", "-1"}) {
        EXPECT_EQ(risk_boxes(level), 0) << level;
    }
}

} // namespace
} // namespace tarvolo::app::test
