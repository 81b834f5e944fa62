// Whole scan jobs with the real worker over a generated lab of thirty computers of every kind
// (offline, ping filtered, registry off, access denied, shares missing, other credentials) with
// threats planted from the built-in definitions.
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/network_clean_worker.h"
#include "dispatch_fixture.h"
#include "labtool/generator.h"
#include "platform/lab/lab_platform.h"
#include "platform/platform.h"
#include "store/interchange.h"

namespace tarvolo::dispatch::test {
namespace {

using namespace std::chrono_literals;
using engine::JobKind;
using store::Table;

// Resolves the built-in definitions file below TARVOLO_SOURCE_DIR, or below the current directory
// when that variable is unset.
std::filesystem::path builtin_file()
{
    const char* source = std::getenv("TARVOLO_SOURCE_DIR");
    return std::filesystem::path(source != nullptr ? source : ".") / "data" / "definitions" / "builtin.json";
}

class LabScanTest : public DispatchTest
{
protected:
    // `latency`: the lab charges its round trips (the abort test needs workers that take time).
    void make_lab(bool latency)
    {
        std::vector<platform::lab::Diagnostic> diags;
        std::vector<labtool::DefinitionRow> rows;
        ASSERT_TRUE(labtool::load_definition_rows(builtin_file(), rows, diags)) << builtin_file();
        // Keeps at most 12 definition rows, as the removal test does.
        rows.resize(std::min<std::size_t>(rows.size(), 12));
        labtool::GenerateOptions options;
        options.out = m_lab_dir.path() / "lab";
        options.hosts = 30;
        options.seed = 20240611;
        options.definitions = rows;
        options.definitions_source = builtin_file().string();
        // Only part of the hosts get threats here. The full-scan test checks that every detection
        // is a planted pair, but not that every planted pair is found.
        options.plant_share = 0.4;
        options.latency = latency;
        m_generated = labtool::generate(options);
        ASSERT_TRUE(m_generated.status.ok()) << m_generated.status.message();

        platform::lab::LabOptions lab_options;
        // The latency flag is passed both to the generator and to the opened lab, so round trips
        // are either charged in both or in neither.
        lab_options.apply_latency = latency;
        m_lab = platform::lab::open_lab(options.out, lab_options, diags);
        ASSERT_NE(m_lab, nullptr);
        m_installed = std::make_unique<platform::ScopedPlatform>(m_lab);

        // The built-in definitions are imported here without a definition checker argument.
        const store::ImportReport report =
            store::import_definitions_file(session(), store::DefinitionSet::BuiltIn, builtin_file());
        ASSERT_TRUE(report.ok()) << report.summary();

        std::vector<QueueEntry> entries;
        for (platform::lab::LabHost* host : m_lab->model().hosts()) {
            QueueEntry entry;
            entry.domain = host->config().domain;
            entry.machine = host->config().name;
            entries.push_back(entry);
        }
        // There is one queue entry per generated host, matching options.hosts.
        ASSERT_EQ(entries.size(), 30u);
        ASSERT_TRUE(append_machine_queue(session(), entries).status.ok());
        // The tests that call make_lab start with these options. The abort test overrides MaxScan
        // afterwards.
        set_options([](settings::Options& o) {
            o.MaxScan = 8;
            o.PingResponse = 1;
            o.AlwaysPing = true;
        });
    }

    // The (host, threat) pairs the generator reports as planted, with duplicates collapsed.
    // Detections are checked against this set.
    std::set<std::pair<std::string, std::string>> planted() const
    {
        std::set<std::pair<std::string, std::string>> out;
        for (const auto& p : m_generated.planted) {
            out.insert({p.host, p.threat});
        }
        return out;
    }

    testsupport::TempDir m_lab_dir;
    labtool::GenerateResult m_generated;
    std::shared_ptr<platform::lab::LabPlatform> m_lab;
    std::unique_ptr<platform::ScopedPlatform> m_installed;
};

TEST_F(LabScanTest, AFullScanWritesOneStatisticsRowPerComputerAndCountersMatchTheRows)
{
    make_lab(false);
    auto dispatcher = make_dispatcher(network_clean_worker_factory());
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(300s));
    // The streamed front() is evaluated only on failure, which is when notices is not empty.
    EXPECT_TRUE(m_front.notices.empty()) << m_front.notices.front();

    // One statistics row per computer.
    const auto machines = column(Table::ScanStatistics, "MachineName");
    EXPECT_EQ(machines.size(), 30u);
    // Thirty rows with thirty distinct names means no computer got a second statistics row.
    EXPECT_EQ(std::set<std::string>(machines.begin(), machines.end()).size(), 30u);
    // With MaxScan at 8, no more than eight workers may have run at the same time.
    EXPECT_LE(dispatcher->peak_running_workers(), 8u);

    // Every failed computer has its failed-task and failure rows and its "Operation Aborted" status.
    const auto failed = column(Table::FailedComputers, "MachineName");
    const auto failures = column(Table::Failures, "MachineName");
    const auto aborted = column(Table::Status, "MachineName", "ScanStatus = 'Operation Aborted'");
    // At least one computer fails and at least one does not, so the lab's mix of fault kinds shows
    // in the result.
    EXPECT_GT(failed.size(), 0u);
    EXPECT_LT(failed.size(), 30u);
    // Compared as sets, so these checks cover which machines appear in each table, not how many
    // rows each machine has.
    EXPECT_EQ(std::set<std::string>(failed.begin(), failed.end()),
              std::set<std::string>(aborted.begin(), aborted.end()));
    EXPECT_EQ(std::set<std::string>(failed.begin(), failed.end()),
              std::set<std::string>(failures.begin(), failures.end()));
    // Every failed row names the ALL_THREADS action, the text that reapply_choice maps back to
    // AvailableSignatures.
    for (const auto& action : column(Table::FailedComputers, "Action")) {
        EXPECT_EQ(action, "ALL_THREADS");
    }
    EXPECT_EQ(dispatcher->panel(Panel::Failed), std::to_string(failed.size()) + " Computer(s) Failed");
    EXPECT_EQ(dispatcher->job().counters.failed, static_cast<std::int64_t>(failed.size()));

    // Detections: only planted threats, counted once each.
    const auto found_hosts = column(Table::FoundMalware, "MachineName");
    const auto found_threats = column(Table::FoundMalware, "ThreadName");
    ASSERT_EQ(found_hosts.size(), found_threats.size());
    EXPECT_GT(found_hosts.size(), 0u);
    const auto expected = planted();
    for (std::size_t i = 0; i < found_hosts.size(); ++i) {
        EXPECT_TRUE(expected.contains({found_hosts[i], found_threats[i]})) << found_hosts[i] << " " << found_threats[i];
    }
    // Three counts must agree: the infections counter, the number of FoundMalware rows, and the
    // sum of the per-computer DetectedInfections values below. stoll throws if a stored value is
    // not a number.
    EXPECT_EQ(dispatcher->job().counters.infections, static_cast<std::int64_t>(found_hosts.size()));
    std::int64_t in_statistics = 0;
    for (const auto& n : column(Table::ScanStatistics, "DetectedInfections")) {
        in_statistics += std::stoll(n);
    }
    EXPECT_EQ(in_statistics, static_cast<std::int64_t>(found_hosts.size()));
    ASSERT_EQ(m_front.ended.size(), 1u);
    EXPECT_TRUE(m_front.ended[0].detected);
    EXPECT_FALSE(m_front.ended[0].aborted);

    // Counters and live lines.
    EXPECT_EQ(dispatcher->panel(Panel::Scanned), "Scanned 30 of 30 Computers(s)");
    EXPECT_EQ(dispatcher->job().counters.completion, 30);
    // One live line per computer, each finished at 100 percent and no longer running.
    ASSERT_EQ(dispatcher->live_lines().size(), 30u);
    for (const auto& line : dispatcher->live_lines()) {
        EXPECT_EQ(line.percent, 100) << line.machine << ": " << line.description;
        EXPECT_FALSE(line.running);
    }
}

TEST_F(LabScanTest, AbortInTheMiddleLeavesNoWorkerAndConsistentCounters)
{
    // Latency is on so that workers take long enough for the abort to land in the middle of the
    // job.
    make_lab(true);
    // MaxScan 4 overrides the 8 set by make_lab. It is set before the dispatcher is made.
    set_options([](settings::Options& o) { o.MaxScan = 4; });
    auto dispatcher = make_dispatcher(network_clean_worker_factory());
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    // Let a few computers finish, then abort.
    for (int i = 0; i < 3000 && dispatcher->job().counters.done < 2; ++i) {
        dispatcher->wait_for_reports(10ms);
        dispatcher->process_pending();
    }
    ASSERT_TRUE(dispatcher->job_running());
    ASSERT_TRUE(dispatcher->abort_all());
    ASSERT_TRUE(dispatcher->run_until_idle(120s));

    EXPECT_EQ(dispatcher->running_workers(), 0u);
    ASSERT_EQ(m_front.ended.size(), 1u);
    EXPECT_TRUE(m_front.ended[0].aborted);
    // The computers that got a live line count as started; the done counter and the panel must
    // agree with that count.
    const std::int64_t started = static_cast<std::int64_t>(dispatcher->live_lines().size());
    // Fewer than 30 lines shows the abort stopped the job before every computer began.
    EXPECT_LT(started, 30);
    EXPECT_EQ(dispatcher->job().counters.done, started);
    EXPECT_EQ(dispatcher->panel(Panel::Scanned), "Scanned " + std::to_string(started) + " of 30 Computers(s)");
    // This is at most, not equal, because an aborted computer need not leave a statistics row.
    EXPECT_LE(rows(Table::ScanStatistics), started);
    EXPECT_EQ(dispatcher->job().counters.failed, rows(Table::FailedComputers));
    EXPECT_EQ(dispatcher->job().counters.infections, rows(Table::FoundMalware));
    // Every line has stopped, and at least one of them reports "Scan Aborted".
    int aborted_lines = 0;
    for (const auto& line : dispatcher->live_lines()) {
        EXPECT_FALSE(line.running);
        aborted_lines += line.description == "Scan Aborted" ? 1 : 0;
    }
    EXPECT_GT(aborted_lines, 0);
}

// This test uses the base fixture and builds its own two-host lab instead of a generated one.
TEST_F(DispatchTest, AComputerAbortedWhileItsStageWaitsIsNoFailedComputer)
{
    // SLOW answers nothing but makes every call wait for its long time-out: the worker sits in its
    // connection stage until the abort cuts the wait short.
    testsupport::LabBuilder builder(m_home.path() / "lab");
    auto& slow = builder.add_host("SLOW");
    slow.config.faults.timeout = true;
    // A 600000 ms time-out (ten minutes) is far beyond the 60 s idle wait below, so only the abort
    // can end SLOW's wait.
    slow.config.timeout_ms = 600000;
    // PC1 exists in the lab but is never queued; only SLOW is scanned.
    builder.add_host("PC1");
    auto lab = builder.open(true);
    ASSERT_NE(lab, nullptr);
    const platform::ScopedPlatform installed(lab);
    queue({"SLOW"}, "WORKGROUP");
    // With EstablishRemoteConnection on, the worker enters the connection stage that the loop
    // below waits for.
    set_options([](settings::Options& o) { o.EstablishRemoteConnection = true; });
    auto dispatcher = make_dispatcher(network_clean_worker_factory());
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    // Polls up to 3000 times with 10 ms waits until the first live line shows the connection
    // stage. The ASSERT after the loop catches the case where the cap ran out first.
    for (int i = 0; i < 3000; ++i) {
        dispatcher->wait_for_reports(10ms);
        dispatcher->process_pending();
        if (!dispatcher->live_lines().empty() &&
            dispatcher->live_lines().front().description == "Establishing Remote Connection") {
            break;
        }
    }
    ASSERT_EQ(dispatcher->live_lines().front().description, "Establishing Remote Connection");
    ASSERT_TRUE(dispatcher->abort_all());
    ASSERT_TRUE(dispatcher->run_until_idle(60s));

    // An aborted computer must leave no failed-computer row, no failure row, no aborted status,
    // and no failed count.
    EXPECT_EQ(rows(Table::FailedComputers), 0) << "an aborted computer is never offered for Re-Apply";
    EXPECT_EQ(rows(Table::Failures), 0);
    EXPECT_TRUE(column(Table::Status, "MachineName", "ScanStatus = 'Operation Aborted'").empty());
    EXPECT_EQ(dispatcher->job().counters.failed, 0);
    EXPECT_EQ(dispatcher->panel(Panel::Failed), "0 Computer(s) Failed");
    EXPECT_EQ(dispatcher->live_lines().front().description, "Scan Aborted");
}

} // namespace
} // namespace tarvolo::dispatch::test
