// The dispatcher with fake workers: concurrency limit, completion and end of job, the rows and
// counters of reports, report order, abort, and the refusals of a job start.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "dispatch/job_texts.h"
#include "dispatch_fixture.h"
#include "store/store_files.h"

namespace tarvolo::dispatch::test {
namespace {

using engine::JobKind;
using store::Table;
using namespace std::chrono_literals;

std::vector<std::string> names(const std::string& prefix, int count)
{
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) {
        out.push_back(prefix + std::to_string(i));
    }
    return out;
}

// ---- concurrency --------------------------------------------------------------------------------

class MaxScanLimit : public DispatchTest, public ::testing::WithParamInterface<int>
{};

TEST_P(MaxScanLimit, NeverRunsMoreWorkersThanTheLimitAndCompletesEveryComputer)
{
    const int limit = GetParam();
    set_options([&](settings::Options& o) { o.MaxScan = limit; });
    m_probe.plan.steps = 4;
    m_probe.plan.step_time = 2ms;
    queue(names("PC", 12));
    auto dispatcher = make_fake_dispatcher();

    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    EXPECT_LE(dispatcher->running_workers(), static_cast<std::size_t>(limit));
    ASSERT_TRUE(dispatcher->run_until_idle(60s));

    EXPECT_LE(dispatcher->peak_running_workers(), static_cast<std::size_t>(limit));
    EXPECT_LE(m_probe.peak.load(), limit);
    EXPECT_EQ(dispatcher->peak_running_workers(), static_cast<std::size_t>(std::min(limit, 12)));
    EXPECT_EQ(m_probe.started.load(), 12);
    EXPECT_EQ(dispatcher->running_workers(), 0u);
    EXPECT_EQ(dispatcher->panel(Panel::Scanned), "Scanned 12 of 12 Computers(s)");
    ASSERT_EQ(m_front.ended.size(), 1u);
    EXPECT_EQ(m_front.ended[0].done, 12);
    EXPECT_EQ(dispatcher->main_status(), "Last Operation Completed Successfully");
}

INSTANTIATE_TEST_SUITE_P(Limits, MaxScanLimit, ::testing::Values(1, 3, 5, 20));

TEST_F(DispatchTest, LimitOneRunsTheQueueInOrderOneAfterAnother)
{
    set_options([](settings::Options& o) { o.MaxScan = 1; });
    queue({"A1", "B2", "C3"});
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(30s));
    EXPECT_EQ(m_probe.start_order, (std::vector<std::string>{"A1", "B2", "C3"}));
    EXPECT_EQ(m_probe.peak.load(), 1);
    EXPECT_EQ(m_front.panels[Panel::Scanned].front(), "Scanned 0 of 3 Computer(s)");
    EXPECT_EQ(m_front.panels[Panel::Scanned].back(), "Scanned 3 of 3 Computers(s)");
}

TEST_F(DispatchTest, AnEmptyQueueEndsTheJobAtOnce)
{
    auto dispatcher = make_fake_dispatcher();
    EXPECT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::EndedAtOnce);
    EXPECT_FALSE(dispatcher->job_running());
    ASSERT_EQ(m_front.ended.size(), 1u);
    EXPECT_EQ(m_front.ended[0].total, 0);
    EXPECT_EQ(dispatcher->main_status(), "Last Operation Completed Successfully");
    EXPECT_EQ(dispatcher->panel(Panel::Scanned), "Scanned 0 of 0 Computer(s)");
    // A job can start again straight away.
    queue({"PC1"});
    EXPECT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    EXPECT_TRUE(dispatcher->run_until_idle(30s));
}

// ---- rows and counters --------------------------------------------------------------------------

TEST_F(DispatchTest, RowsAndCountersAgree)
{
    set_options([](settings::Options& o) { o.MaxScan = 4; });
    queue({"PC1", "FAIL1", "INF1", "PC2", "INF2", "FAIL2", "PC3"});
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(30s));

    EXPECT_EQ(rows(Table::ScanStatistics), 7);
    auto machines = column(Table::ScanStatistics, "MachineName");
    EXPECT_EQ(std::set<std::string>(machines.begin(), machines.end()).size(), 7u);
    EXPECT_EQ(rows(Table::FailedComputers), 2);
    EXPECT_EQ(rows(Table::Failures), 2);
    EXPECT_EQ(rows(Table::FoundMalware), 2);
    EXPECT_EQ(rows(Table::DetectedInfections), 2);
    EXPECT_EQ(dispatcher->rows_written(Table::ScanStatistics), 7);

    EXPECT_EQ(dispatcher->panel(Panel::Failed), "2 Computer(s) Failed");
    EXPECT_EQ(dispatcher->panel(Panel::Infections), "2 Malware Infection(s) Found");
    EXPECT_TRUE(m_front.detections_shown);
    EXPECT_EQ(m_front.detections_caption, " View Current Detections - (2) ");
    // Seven workers of ten minutes each, side by side.
    EXPECT_EQ(dispatcher->panel(Panel::TotalTime), "Total Time: 01:10:00");
    ASSERT_EQ(m_front.ended.size(), 1u);
    EXPECT_TRUE(m_front.ended[0].detected);
    EXPECT_EQ(m_front.ended[0].failed, 2);
    EXPECT_EQ(m_front.ended[0].infections, 2);
    // The progress indicator followed the completion count and was reset at the end.
    EXPECT_EQ(m_front.progress_calls.front(), std::make_pair(0, 7));
    EXPECT_EQ(m_front.progress_calls.back(), std::make_pair(0, 0));
    EXPECT_NE(std::find(m_front.progress_calls.begin(), m_front.progress_calls.end(), std::make_pair(7, 7)),
              m_front.progress_calls.end());
    // Statistics rows carry the handler's own date and time and the job's scan type.
    for (const auto& date : column(Table::ScanStatistics, "ScanDate")) {
        EXPECT_EQ(date.size(), 10u) << date;
    }
    for (const auto& type : column(Table::ScanStatistics, "ScanType")) {
        EXPECT_EQ(type, "Built-In Signatures");
    }
}

TEST_F(DispatchTest, LiveLinesStartWithTheStartTextAndReachOneHundredPercent)
{
    queue({"PC1", "PC2", "INF1"});
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(30s));
    ASSERT_EQ(dispatcher->live_lines().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& history = m_front.line_history[static_cast<int>(i)];
        ASSERT_FALSE(history.empty());
        EXPECT_EQ(history.front().description, "Scanning Malware Engine Started");
        EXPECT_EQ(history.front().percent, 0);
        EXPECT_EQ(dispatcher->live_lines()[i].percent, 100);
        EXPECT_FALSE(dispatcher->live_lines()[i].running);
        // Percent never goes back within a line.
        for (std::size_t k = 1; k < history.size(); ++k) {
            EXPECT_GE(history[k].percent, history[k - 1].percent);
        }
    }
}

TEST_F(DispatchTest, ABlockReportReturnsOnlyAfterItsRowIsInTheStore)
{
    set_options([](settings::Options& o) { o.MaxScan = 6; });
    m_probe.plan.steps = 20;
    queue(names("PC", 6));
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(60s));
    EXPECT_EQ(rows(Table::Status), 6 * 20);
    EXPECT_EQ(m_probe.rows_not_visible.load(), 0);
}

TEST_F(DispatchTest, ReportsOfOneWorkerArriveInTheOrderSent)
{
    set_options([](settings::Options& o) { o.MaxScan = 8; });
    m_probe.plan.steps = 40;
    queue(names("PC", 8));
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(60s));
    for (const auto& machine : names("PC", 8)) {
        const auto steps = column(Table::Status, "Status", "MachineName = '" + machine + "'");
        ASSERT_EQ(steps.size(), 40u) << machine;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i], "step " + std::to_string(i + 1)) << machine;
        }
    }
    // Rows of different workers interleave in the table (they ran side by side).
    const auto all = column(Table::Status, "MachineName");
    std::size_t switches = 0;
    for (std::size_t i = 1; i < all.size(); ++i) {
        switches += all[i] != all[i - 1] ? 1 : 0;
    }
    EXPECT_GT(switches, 7u);
}

TEST_F(DispatchTest, WorkersGetTheJobsParameters)
{
    set_options([](settings::Options& o) {
        o.MaxScan = 2;
        o.ScanCQAlongDefaultScan = true;
        o.PingResponse = 7;
    });
    std::vector<QueueEntry> entries(1);
    entries[0].domain = "CORP";
    entries[0].machine = "WS1";
    entries[0].custom_data1 = "extra";
    ASSERT_TRUE(append_machine_queue(session(), entries).status.ok());
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreadsCustomQuery}), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(30s));
    ASSERT_EQ(m_probe.params.size(), 1u);
    const engine::WorkerParams& p = m_probe.params[0];
    EXPECT_EQ(p.kind, JobKind::AllThreadsCustomQuery);
    EXPECT_EQ(p.domain, "CORP");
    EXPECT_EQ(p.machine, "WS1");
    EXPECT_EQ(p.item_text, "extra");
    EXPECT_EQ(p.start_text, "Scanning Malware Engine Started");
    EXPECT_EQ(p.scan_type_text, "Custom Signatures");
    EXPECT_EQ(p.removal_mode, "Afterwards");
    EXPECT_TRUE(p.scan_only);
    EXPECT_TRUE(p.custom_along);
    EXPECT_EQ(p.ping_timeout_s, 7);
    EXPECT_EQ(p.line_index, 0);
    EXPECT_EQ(p.start_pause_min_ms, 0u);
    EXPECT_EQ(p.start_pause_max_ms, 0u);
    EXPECT_EQ(p.quarantine_root, m_home.path() / "Quarantine" / "Signature Threats");
    ASSERT_NE(p.options, nullptr);
    ASSERT_NE(p.shared, nullptr);
    EXPECT_EQ(dispatcher->main_status(), "Last Operation Completed Successfully");
    EXPECT_EQ(m_front.statuses.front(), "Now Scanning 0 Custom Malware Signatures");
}

TEST_F(DispatchTest, StartPauseFollowsMaxScanUnlessOverridden)
{
    set_options([](settings::Options& o) { o.MaxScan = 20; });
    DispatcherContext context{*m_dm, *m_settings, m_front, m_home.path(), std::nullopt};
    Dispatcher dispatcher(std::move(context), fake_factory(m_probe));
    EXPECT_EQ(dispatcher.max_scan(), 20);
    EXPECT_EQ(dispatcher.start_pause(), (settings::StartPauseRange{1000, 25000}));
    auto quick = make_fake_dispatcher();
    EXPECT_EQ(quick->start_pause(), (settings::StartPauseRange{0, 0}));
}

// ---- abort --------------------------------------------------------------------------------------

class AbortMode : public DispatchTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(AbortMode, AbortAllStopsEveryWorkerAndStartsNoOther)
{
    set_options([&](settings::Options& o) {
        o.MaxScan = 3;
        o.AlwaysUseThreadToTerminateJob = GetParam();
    });
    queue({"PC1", "HANG1", "HANG2", "HANG3", "PC2", "PC3", "PC4"});
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    // Wait until the three hanging workers are the running ones.
    for (int i = 0; i < 2000 && !(m_probe.started.load() == 4 && m_probe.finished.load() == 1); ++i) {
        dispatcher->process_pending();
        std::this_thread::sleep_for(1ms);
    }
    dispatcher->process_pending();
    ASSERT_EQ(dispatcher->running_workers(), 3u);
    ASSERT_TRUE(dispatcher->abort_all());
    ASSERT_TRUE(dispatcher->run_until_idle(30s));

    EXPECT_EQ(m_probe.current.load(), 0);
    EXPECT_EQ(dispatcher->running_workers(), 0u);
    EXPECT_EQ(m_probe.started.load(), 4); // PC2..PC4 never started
    ASSERT_EQ(m_front.ended.size(), 1u);
    EXPECT_TRUE(m_front.ended[0].aborted);
    EXPECT_EQ(m_front.ended[0].done, 4);
    EXPECT_EQ(dispatcher->panel(Panel::Scanned), "Scanned 4 of 7 Computers(s)");
    // Rows written so far stay; the stopped ones wrote no statistics row.
    EXPECT_EQ(rows(Table::ScanStatistics), 1);
    EXPECT_GT(rows(Table::Status), 3);
    for (int line = 1; line <= 3; ++line) {
        EXPECT_EQ(dispatcher->live_lines()[static_cast<std::size_t>(line)].description, "Scan Aborted");
    }
    EXPECT_EQ(dispatcher->main_status(), "Last Operation Completed Successfully");
}

INSTANTIATE_TEST_SUITE_P(DirectOrThread, AbortMode, ::testing::Bool());

TEST_F(DispatchTest, AbortSelectedStopsThatComputerOnlyAndStartsNoOther)
{
    set_options([](settings::Options& o) { o.MaxScan = 2; });
    m_probe.plan.steps = 30;
    m_probe.plan.step_time = 3ms;
    queue({"HANG1", "PC1", "PC2", "PC3"});
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    dispatcher->process_pending();
    const int hang_line = 0;
    ASSERT_EQ(dispatcher->live_lines()[hang_line].machine, "HANG1");
    const std::vector<int> selected = {hang_line};
    ASSERT_TRUE(dispatcher->abort_selected(selected));
    ASSERT_TRUE(dispatcher->run_until_idle(30s));
    EXPECT_EQ(m_probe.started.load(), 2); // HANG1 and PC1 only
    EXPECT_EQ(dispatcher->live_lines()[hang_line].description, "Scan Aborted");
    EXPECT_EQ(dispatcher->live_lines()[1].percent, 100); // PC1 ran to its end
    EXPECT_EQ(rows(Table::ScanStatistics), 1);
}

TEST_F(DispatchTest, AbortSelectedStopsEveryWorkerOfThatMachine)
{
    set_options([](settings::Options& o) { o.MaxScan = 3; });
    queue({"HANG1", "HANG1", "HANG2"});
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    const std::vector<int> selected = {1};
    ASSERT_TRUE(dispatcher->abort_selected(selected));
    for (int i = 0; i < 2000 && dispatcher->running_workers() > 1; ++i) {
        dispatcher->wait_for_reports(5ms);
        dispatcher->process_pending();
    }
    EXPECT_EQ(dispatcher->running_workers(), 1u);
    EXPECT_EQ(dispatcher->live_lines()[2].machine, "HANG2");
    EXPECT_TRUE(dispatcher->live_lines()[2].running);
    dispatcher->abort_all();
    ASSERT_TRUE(dispatcher->run_until_idle(30s));
}

TEST_F(DispatchTest, AbortWithoutRunningWorkersSaysSo)
{
    auto dispatcher = make_fake_dispatcher();
    EXPECT_FALSE(dispatcher->abort_all());
    ASSERT_EQ(m_front.informations.size(), 1u);
    EXPECT_EQ(m_front.informations[0].first, "Currently no active scanning threads\r");
}

// ---- refusals -----------------------------------------------------------------------------------

TEST_F(DispatchTest, SelectedSignaturesWithoutSelectionChangeNothing)
{
    queue({"PC1"});
    ASSERT_TRUE(session().append(store::FoundMalwareRow{"CORP", "OLD", "T", "ADWARE", "1"}).ok());
    auto dispatcher = make_fake_dispatcher();
    EXPECT_EQ(dispatcher->start_scan({JobKind::SingleThread}), StartResult::NothingSelected);
    EXPECT_EQ(rows(Table::FoundMalware), 1);
    EXPECT_TRUE(m_front.started.empty());
    ScanRequest request{JobKind::SingleThread, {"TVD.Adware.Test"}, {}};
    EXPECT_EQ(dispatcher->start_scan(request), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(30s));
    EXPECT_EQ(m_probe.params[0].selected_names, std::vector<std::string>{"TVD.Adware.Test"});
    EXPECT_EQ(rows(Table::FoundMalware), 0);
}

TEST_F(DispatchTest, SignatureUpdateScanWithoutDownloadedUpdatesSaysSo)
{
    queue({"PC1"});
    auto dispatcher = make_fake_dispatcher();
    EXPECT_EQ(dispatcher->start_scan({JobKind::ThreadsSignatureUpdate}), StartResult::NoUpdates);
    ASSERT_EQ(m_front.informations.size(), 1u);
    EXPECT_EQ(m_front.informations[0].first, "No downloaded signature updates available!\r");
    EXPECT_EQ(m_front.informations[0].second, "Signature Updates");
    EXPECT_EQ(dispatcher->start_removal(), StartResult::EndedAtOnce);
    EXPECT_EQ(dispatcher->start_scan({JobKind::RestoreFromQuarantine}), StartResult::NotAScanJob);
}

// Holds the write lock of the main store file, as another program locking the tables would.
class FileLock
{
public:
    explicit FileLock(const std::filesystem::path& file)
    {
        sqlite3_open(file.string().c_str(), &m_db);
        sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    }
    ~FileLock()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    sqlite3* m_db = nullptr;
};

struct LockedCase
{
    JobKind kind;
    bool answer;
    StartResult result;
    const char* caption;
    bool system_box;
};

class TablesLocked : public DispatchTest, public ::testing::WithParamInterface<LockedCase>
{};

TEST_P(TablesLocked, TheQuestionDecidesWhetherTheJobRuns)
{
    const LockedCase& c = GetParam();
    queue({"PC1"});
    m_front.answer_tables_locked = c.answer;
    auto dispatcher = make_fake_dispatcher();
    StartResult result{};
    {
        const FileLock lock(store::data_folder_of(m_home.path()) / store::kMainFileName);
        result = dispatcher->start_scan({c.kind});
    }
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(m_front.locked_questions.size(), 1u);
    EXPECT_EQ(m_front.locked_questions[0].caption, c.caption);
    EXPECT_EQ(m_front.locked_questions[0].system_box, c.system_box);
    EXPECT_NE(m_front.locked_questions[0].text.find("Tables are locked!\r"), std::string::npos);
    EXPECT_NE(m_front.locked_questions[0].text.find("DATA"), std::string::npos);
    ASSERT_TRUE(dispatcher->run_until_idle(30s));
    EXPECT_EQ(m_probe.started.load(), c.answer ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TablesLocked,
    ::testing::Values(LockedCase{JobKind::AllThreads, false, StartResult::TablesLocked, "Tables Locked", true},
                      LockedCase{JobKind::AllThreads, true, StartResult::Started, "Tables Locked", true},
                      LockedCase{JobKind::AllThreadsCustomQuery, false, StartResult::TablesLocked, "Tables Locked",
                                 false},
                      LockedCase{JobKind::CustomScanningEntries, true, StartResult::Started, "Tables Locked", true}));

class TablesLockedAtTheEnd : public DispatchTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(TablesLockedAtTheEnd, NoOnlyUnlocksYesEndsTheJobAsUsual)
{
    const bool answer = GetParam();
    ASSERT_TRUE(session().append(store::FoundMalwareRow{"CORP", "HANG1", "T", "ADWARE", "1"}).ok());
    m_front.answer_tables_locked = answer;
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_removal(), StartResult::Started);
    m_front.statuses.clear();
    m_front.progress_calls.clear();
    {
        // FoundMalware cannot be emptied when the removal ends.
        const FileLock lock(store::data_folder_of(m_home.path()) / store::kMainFileName);
        ASSERT_TRUE(dispatcher->abort_all());
        ASSERT_TRUE(dispatcher->run_until_idle(30s));
    }
    ASSERT_EQ(m_front.locked_questions.size(), 1u);
    EXPECT_EQ(m_front.locked_questions[0].caption, "Tables Locked");
    EXPECT_FALSE(m_front.locked_questions[0].system_box);
    EXPECT_FALSE(dispatcher->job_running());
    ASSERT_EQ(m_front.ended.size(), 1u);
    EXPECT_EQ(m_front.ended[0].stopped_at_locked_tables, !answer);
    const bool completed =
        !m_front.statuses.empty() && m_front.statuses.back() == "Last Operation Completed Successfully";
    EXPECT_EQ(completed, answer);
    const bool progress_reset = !m_front.progress_calls.empty() && m_front.progress_calls.back() == std::pair{0, 0};
    EXPECT_EQ(progress_reset, answer);
}

INSTANTIATE_TEST_SUITE_P(Answers, TablesLockedAtTheEnd, ::testing::Bool());

TEST_F(DispatchTest, EveryFrontEndBuildsItsWorkersFromTheSameJobSetup)
{
    ASSERT_TRUE(session().append(store::Table::ShieldProductsSearchCriteria, {"Norton rule", "*norton*"}).ok());
    set_options([](settings::Options& o) { o.ScanADWARE = false; });
    queue({"PC1"});
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(30s));
    ASSERT_EQ(m_probe.params.size(), 1u);
    const engine::WorkerParams& from_dispatcher = m_probe.params[0];

    // What a front end without a dispatcher (scan-one) makes of the same job.
    engine::JobShared shared;
    const JobSetup job = make_job_setup(JobKind::AllThreads, m_settings->snapshot(), m_settings->secret_box(), dm(),
                                        m_home.path(), shared);
    const engine::WorkerParams alone = make_worker_params(job, {"CORP", "PC1", "", ""}, 7, 0);
    for (const engine::WorkerParams* params : {&from_dispatcher, &alone}) {
        ASSERT_NE(params->shield_rules, nullptr);
        ASSERT_FALSE(params->shield_rules->names.empty());
        EXPECT_EQ(params->shield_rules->names.back(), "Norton rule") << "the rules of the store, in table order";
        EXPECT_EQ(params->shield_rules->masks.back(), "*norton*");
        EXPECT_EQ(params->shield_rules->names, from_dispatcher.shield_rules->names);
        ASSERT_NE(params->options, nullptr);
        EXPECT_FALSE(params->options->ScanADWARE) << "the stored options, not the defaults";
        EXPECT_NE(params->secret_box, nullptr);
        EXPECT_TRUE(static_cast<bool>(params->removal_script));
        EXPECT_EQ(params->quarantine_root, m_home.path() / "Quarantine" / "Signature Threats");
    }
    EXPECT_EQ(alone.start_text, from_dispatcher.start_text);
    EXPECT_EQ(alone.scan_type_text, from_dispatcher.scan_type_text);
    EXPECT_EQ(alone.custom_along, from_dispatcher.custom_along);
    EXPECT_EQ(alone.check_remote_connection, from_dispatcher.check_remote_connection);
}

TEST_F(DispatchTest, ASecondStartWhileRunningIsRefused)
{
    queue({"HANG1"});
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    EXPECT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::AlreadyRunning);
    dispatcher->abort_all();
    ASSERT_TRUE(dispatcher->run_until_idle(30s));
}

// A second dispatcher on the same program folder stands for a second process: every kind of start
// is refused at once, naming the process that holds the folder, and the running job's rows stay.
enum class SecondStart
{
    Scan,
    Removal,
    Restore,
};

class JobLockTest : public DispatchTest, public ::testing::WithParamInterface<SecondStart>
{};

TEST_P(JobLockTest, ASecondJobOnTheProgramFolderIsRefusedAndEmptiesNothing)
{
    queue({"INF1", "HANG1"});
    auto first = make_fake_dispatcher();
    ASSERT_EQ(first->start_scan({JobKind::AllThreads}), StartResult::Started);
    for (int i = 0; i < 3000 && (m_probe.finished.load() < 1 || rows(Table::FoundMalware) == 0); ++i) {
        first->wait_for_reports(10ms);
        first->process_pending();
    }
    const std::int64_t status_rows = rows(Table::Status);
    const std::int64_t found_rows = rows(Table::FoundMalware);
    ASSERT_GT(status_rows, 0);
    ASSERT_GT(found_rows, 0);
    const int started = m_probe.started.load();

    RecordingFrontEnd other_front;
    Dispatcher other({*m_dm, *m_settings, other_front, m_home.path(), settings::StartPauseRange{0, 0}},
                     fake_factory(m_probe));
    StartResult result = StartResult::Started;
    switch (GetParam()) {
    case SecondStart::Scan:
        result = other.start_scan({JobKind::AllThreads});
        break;
    case SecondStart::Removal:
        result = other.start_removal();
        break;
    case SecondStart::Restore: {
        const std::vector<QuarantineEntry> rows_to_restore = {{"CORP", "PC9", "Threat", "ADWARE", "", "", ""}};
        result = other.start_restore(rows_to_restore);
        break;
    }
    }
    EXPECT_EQ(result, StartResult::JobLocked);
    EXPECT_NE(other.refusal().find("process id " + std::to_string(::getpid())), std::string::npos) << other.refusal();
    ASSERT_EQ(other_front.informations.size(), 1u);
    EXPECT_EQ(other_front.informations[0].second, "Job Running");
    EXPECT_TRUE(other_front.started.empty());
    EXPECT_EQ(rows(Table::Status), status_rows);
    EXPECT_EQ(rows(Table::FoundMalware), found_rows);
    EXPECT_EQ(rows(Table::MachineQueue), 2);
    EXPECT_EQ(m_probe.started.load(), started);

    first->abort_all();
    ASSERT_TRUE(first->run_until_idle(30s));
    // The lock went with the job: the folder takes a new job.
    EXPECT_EQ(other.start_scan({JobKind::AllThreads}), StartResult::Started);
    other.abort_all();
    ASSERT_TRUE(other.run_until_idle(30s));
}

INSTANTIATE_TEST_SUITE_P(Kinds, JobLockTest,
                         ::testing::Values(SecondStart::Scan, SecondStart::Removal, SecondStart::Restore),
                         [](const auto& info) {
                             switch (info.param) {
                             case SecondStart::Scan:
                                 return std::string("Scan");
                             case SecondStart::Removal:
                                 return std::string("Removal");
                             case SecondStart::Restore:
                                 break;
                             }
                             return std::string("Restore");
                         });

TEST_F(DispatchTest, DestroyingTheDispatcherStopsItsWorkers)
{
    queue({"HANG1", "HANG2"});
    {
        auto dispatcher = make_fake_dispatcher();
        ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    }
    EXPECT_EQ(m_probe.current.load(), 0);
}

} // namespace
} // namespace tarvolo::dispatch::test
