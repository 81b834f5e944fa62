// The look-back windows, the statistics details and the live-results files, driven by the rows of
// real scans of a small lab: PC1 holds a planted threat, PC2 is clean, GONE is not on the network.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <cstdlib>
#include <fstream>

#include <sqlite3.h>

#include "app/live_results.h"
#include "app/look_back_window.h"
#include "app/statistics_windows.h"
#include "app_fixture.h"
#include "dispatch/machine_queue.h"
#include "labtool/definition_rows.h"
#include "labtool/planter.h"
#include "store/store_messages.h"

namespace tarvolo::app::test {
namespace {

using store::Table;

// Maps each action's objectName to the action; actions with an empty name are skipped, and when
// two share a name the later one wins.
std::map<std::string, QAction*> menu_items(QMenu& menu)
{
    std::map<std::string, QAction*> out;
    for (QAction* action : menu.actions()) {
        if (!action->objectName().isEmpty()) {
            out[action->objectName().toStdString()] = action;
        }
    }
    return out;
}

// Saves a picture of the window when TARVOLO_SCREENSHOTS names a folder (to look at by hand).
void grab(QWidget& window, const char* name)
{
    // Pictures are saved only when TARVOLO_SCREENSHOTS is set; otherwise nothing is written.
    if (const char* folder = std::getenv("TARVOLO_SCREENSHOTS"); folder != nullptr) {
        window.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
}

class LookBackTest : public ConsoleTest
{
protected:
    // Finds the first definition that plants as exactly one file, trying each on its own scratch
    // host so PC1 only ever receives the chosen one, then opens the console and a store with short
    // lock timeouts.
    void SetUp() override
    {
        const char* source = std::getenv("TARVOLO_SOURCE_DIR");
        const auto definitions =
            std::filesystem::path(source != nullptr ? source : ".") / "data" / "definitions" / "builtin.json";
        std::vector<platform::lab::Diagnostic> diags;
        std::vector<labtool::DefinitionRow> rows;
        ASSERT_TRUE(labtool::load_definition_rows(definitions, rows, diags));
        auto& pc1 = m_builder.add_host("PC1");
        m_builder.add_host("PC2");
        testsupport::LabBuilder scratch(m_dir.path() / "scratch");
        // The loop stops at the first row that plants as one file, so m_threat names a single
        // threat.
        for (std::size_t i = 0; i < rows.size() && m_threat.empty(); ++i) {
            const auto trial = labtool::plant_definition(scratch.add_host("T" + std::to_string(i)), rows[i]);
            if (trial.planted && trial.items.size() == 1 && trial.items[0].kind == "file") {
                ASSERT_TRUE(labtool::plant_definition(pc1, rows[i]).planted);
                m_threat = rows[i].name;
            }
        }
        ASSERT_FALSE(m_threat.empty());
        open_console();
        // Writes that meet a lock give up soon, so that the locked cases stay quick.
        store::StoreOptions quick;
        // The store waits 50 ms on a busy lock and retries for at most 300 ms, or 200 ms for the
        // empty-retry case.
        quick.busy_timeout = std::chrono::milliseconds(50);
        quick.retry_budget = std::chrono::milliseconds(300);
        quick.empty_retry_budget = std::chrono::milliseconds(200);
        const auto home = m_dir.path() / "home";
        // m_store now refers to a store on the same home folder that uses these quick options.
        m_store = std::make_unique<store::TThreadsDatabaseDM>(home, quick);
        ASSERT_TRUE(m_store->OpenDatabase(store::data_folder_of(home), settings::Options::defaults().DatabasePassword));
    }

    // Scans PC1, PC2 and GONE to the end.
    void scan(TMainForm& form)
    {
        std::vector<dispatch::QueueEntry> entries;
        // GONE has no lab host, so its scan fails and leaves one failed-computer row.
        for (const char* machine : {"PC1", "PC2", "GONE"}) {
            dispatch::QueueEntry entry;
            entry.domain = "WORKGROUP";
            entry.machine = machine;
            entries.push_back(entry);
        }
        ASSERT_TRUE(dispatch::append_machine_queue(*m_store->session(), entries).status.ok());
        ASSERT_EQ(form.start_scan({engine::JobKind::AllThreads}), dispatch::StartResult::Started);
        ASSERT_TRUE(idle(form));
    }

    bool idle(TMainForm& form)
    {
        // Waits at most 60 seconds; false means the job was still running.
        return wait_until([&] { return !form.dispatcher().job_running(); }, std::chrono::seconds(60));
    }

    std::int64_t rows(Table table) { return m_store->session()->count(table).value(); }

    std::string m_threat;
    // What the modal hook does with the window it is handed.
    std::function<void(QDialog&)> m_on_modal;
};

// Each modal window is shown and laid out, handed to the hook, then hidden, and its result
// returned. The hook is captured by reference, so a test can set m_on_modal after start, and the
// hook must outlive the form.
MainFormContext with_modal_hook(MainFormContext context, std::function<void(QDialog&)>& hook)
{
    context.windows.run_modal = [&hook](QDialog& window) {
        window.show();
        QApplication::processEvents();
        if (hook) {
            hook(window);
        }
        window.hide();
        return window.result();
    };
    return context;
}

TEST_F(LookBackTest, TheMenuCountsTheTablesAndReApplyStartsTheFailedJobAfterTheWindowClosed)
{
    TMainForm& form = start(with_modal_hook(context(), m_on_modal));
    // Before any scan every count is N/A, and the history item is disabled.
    form.update_history_menu();
    auto items = menu_items(form.history_menu());
    EXPECT_EQ(items["mmnHistory"]->text().toStdString(), "Scanning History (N/A Items)");
    EXPECT_FALSE(items["mmnHistory"]->isEnabled());
    EXPECT_FALSE(items["mmnHistoryAbort"]->isVisible());

    scan(form);
    form.update_history_menu();
    EXPECT_EQ(items["mmnHistory"]->text().toStdString(), "Scanning History (1 Items Available)");
    EXPECT_EQ(items["mmnFailedTasksHistory"]->text().toStdString(), "Failed Tasks History (1 Items Available)");
    EXPECT_EQ(items["mmnRestoreFromQuarantine"]->text().toStdString(), "Restore from Quarantine (N/A Items)");
    EXPECT_FALSE(items["mmnRestoreFromQuarantine"]->isEnabled());
    EXPECT_EQ(items["mmnFailedTasks"]->text().toStdString(), "Re-Submit Last Failed Task (1 Items Available)");
    EXPECT_TRUE(items["mmnFailedTasks"]->isEnabled());

    // The window shows the failed computer; Re-Apply moves it into the queue and closes the window,
    // and only then does the job start (its start empties the table the window shows).
    bool job_ran_while_open = false;
    // Re-Apply is pressed while the window is open; whether a job runs at that moment is recorded
    // for the check after the window has closed.
    m_on_modal = [&](QDialog& dialog) {
        auto& window = dynamic_cast<TLookBackWindow&>(dialog);
        EXPECT_EQ(window.objectName(), "TMachineFailedTasks");
        EXPECT_EQ(window.rows(), 1);
        EXPECT_EQ(window.status_text().toStdString(), "Failed tasks available for processing");
        grab(window, "failed_tasks");
        window.reapply();
        job_ran_while_open = form.dispatcher().job_running();
    };
    form.open_look_back(LookBackKind::FailedTasks);
    EXPECT_FALSE(job_ran_while_open);
    EXPECT_TRUE(form.dispatcher().job_running());
    EXPECT_EQ(form.dispatcher().job().kind, engine::JobKind::AllThreads);
    ASSERT_TRUE(idle(form));
    const auto queue = dispatch::read_machine_queue(*m_store->session());
    ASSERT_TRUE(queue.ok());
    ASSERT_EQ(queue->size(), 1u);
    // The re-applied job fails on GONE again, so the queue holds GONE again, with image index 0.
    EXPECT_EQ(queue->front().machine, "GONE");
    EXPECT_EQ(queue->front().image_index, 0);
    EXPECT_EQ(rows(Table::FailedComputers), 1) << "the new job's own failure";
    // Failures keeps both runs' failures, while FailedComputers holds only the new job's.
    EXPECT_EQ(rows(Table::Failures), 2) << "the long-term log keeps both failures";
}

TEST_F(LookBackTest, RemovedThreatIsRestoredFromTheRestoreWindow)
{
    TMainForm& form = start(with_modal_hook(context(), m_on_modal));
    scan(form);
    ASSERT_EQ(form.start_removal(), dispatch::StartResult::Started);
    ASSERT_TRUE(idle(form));
    // The removal of the threat planted on PC1 leaves one quarantined row to restore.
    ASSERT_EQ(rows(Table::Quarantined), 1);
    m_on_modal = [&](QDialog& dialog) {
        auto& window = dynamic_cast<TLookBackWindow&>(dialog);
        EXPECT_EQ(window.objectName(), "TMachineRestoreFromQuarantine");
        EXPECT_EQ(window.status_text().toStdString(), "Malware items are available in quarantine database");
        grab(window, "restore_from_quarantine");
        window.restore(false);
    };
    form.open_look_back(LookBackKind::RestoreQuarantine);
    // The "Restore All" question is recorded, and a restore job starts.
    EXPECT_TRUE(m_dialogs.was_asked("Restore All"));
    EXPECT_TRUE(form.dispatcher().job_running());
    EXPECT_EQ(form.dispatcher().job().kind, engine::JobKind::RestoreFromQuarantine);
    ASSERT_TRUE(idle(form));
    const auto actions = m_store->session()->query_all("SELECT \"Action\" FROM \"History\" ORDER BY \"ID\"");
    ASSERT_TRUE(actions.ok());
    // The newest History row, by ID, records the restore.
    EXPECT_EQ(actions->rows.back()[0].to_text(), "Restored from Quarantine");
}

TEST_F(LookBackTest, ALockedStoreGivesTheLockedTextNotSuccess)
{
    TMainForm& form = start(with_modal_hook(context(), m_on_modal));
    scan(form);
    m_on_modal = [&](QDialog& dialog) {
        auto& window = dynamic_cast<TLookBackWindow&>(dialog);
        window.grid().select_ids({1});
        // A second connection that takes the write lock with BEGIN IMMEDIATE, so the store's
        // writes meet a busy lock and give up within the short budget.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(m_store->session()->paths().main_file().c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        window.delete_selected();
        EXPECT_EQ(window.status_bar_text().toStdString(), "Delete Selected - Operation Failed");
        window.clear_all();
        EXPECT_EQ(window.status_bar_text().toStdString(), "Clear All - Operation Failed");
        // Once the lock is released, the same delete succeeds.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        window.grid().select_ids({1});
        window.delete_selected();
        EXPECT_EQ(window.status_bar_text().toStdString(), "Delete Selected - Operation Completed Successfully");
    };
    form.open_look_back(LookBackKind::History);
    const MessageRequest* locked = m_dialogs.find("Clear All");
    ASSERT_NE(locked, nullptr);
    // Clear All shows the locked notice for the home folder rather than reporting success.
    EXPECT_EQ(locked->text, store::tables_locked_notice(m_dir.path() / "home"));
    EXPECT_EQ(rows(Table::History), 0);
}

TEST_F(LookBackTest, StatisticsDetailsShowTheRowOnDisplayByItsId)
{
    TMainForm& form = start(with_modal_hook(context(), m_on_modal));
    scan(form);
    auto& grid = form.statistics_grid();
    grid.reload(m_store->session());
    EXPECT_TRUE(form.statistics_button().isEnabled());
    std::map<std::string, std::vector<QString>> threats;
    m_on_modal = [&](QDialog& dialog) {
        auto& window = dynamic_cast<TMachineStatisticsDetails&>(dialog);
        threats[window.value("Machine:").toStdString()] = window.threats();
        grab(window, "statistics_details");
    };
    // Sorted by machine name descending: the row on display is not the table's row of that place.
    grid.sortByColumn(1, Qt::DescendingOrder);
    for (const QModelIndex& index : grid.grid().data_indexes()) {
        grid.setCurrentIndex(index);
        form.ShowSpecificScanStatistics();
    }
    // One entry per machine: PC1 shows the planted threat, PC2 the no-threats item, and GONE is
    // also present.
    ASSERT_EQ(threats.size(), 3u);
    EXPECT_EQ(threats["PC1"], std::vector<QString>{QString::fromStdString(m_threat)});
    EXPECT_EQ(threats["PC2"], std::vector<QString>{QString::fromLatin1(kNoThreatsItem)});

    auto menu = form.make_statistics_menu();
    auto items = menu_items(*menu);
    EXPECT_TRUE(items["mmnViewScanningStatistics"]->isEnabled());
    EXPECT_FALSE(items["mmnStatisticsAbort"]->isVisible());
}

TEST_F(LookBackTest, LiveListSavesLoadsAndKeepsItsLinesOnADamagedFile)
{
    TMainForm& form = start(with_modal_hook(context(), m_on_modal));
    scan(form);
    auto& live = form.live_list();
    const auto lines = live.file_lines();
    ASSERT_EQ(lines.size(), 3u);
    const auto file = m_dir.path() / "results.dat";
    // The queued path answers the save dialog; its filter must be "Result Data|*.dat".
    m_files.answers.push_back(file);
    form.save_live_results();
    EXPECT_EQ(m_files.filters.back(), "Result Data|*.dat");

    // Yes confirms the clear; reloading the file must give back the same lines.
    m_dialogs.answers.push_back(YesNo::Yes);
    form.clear_live_results();
    EXPECT_EQ(live.topLevelItemCount(), 0);
    m_files.answers.push_back(file);
    form.load_live_results();
    EXPECT_EQ(live.file_lines(), lines);

    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto cut = m_dir.path() / "cut.dat";
    // Cutting the last three bytes damages the file; the load must fail, keep the list as it was
    // and show "Damaged File".
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 3);
    EXPECT_FALSE(form.LoadListViewToFile(cut));
    EXPECT_EQ(live.file_lines(), lines) << "a damaged file leaves the list as it was";
    EXPECT_TRUE(m_dialogs.was_asked("Damaged File"));

    auto menu = form.make_live_menu();
    auto items = menu_items(*menu);
    EXPECT_TRUE(items["mmnSaveResults"]->isVisible());
    EXPECT_TRUE(items["mmnLoadResults"]->isVisible());
    EXPECT_FALSE(items["mmnLiveAbort"]->isVisible());
}

} // namespace
} // namespace tarvolo::app::test
