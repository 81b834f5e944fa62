// A removal job end to end with the real worker on a small generated lab: a scan finds the planted
// threats, the removal takes them off into quarantine, and a second scan finds nothing of them.
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/network_clean_worker.h"
#include "dispatch/quarantined_rows.h"
#include "dispatch_fixture.h"
#include "engine/script_lint.h"
#include "labtool/generator.h"
#include "platform/lab/lab_platform.h"
#include "platform/platform.h"
#include "store/interchange.h"

namespace tarvolo::dispatch::test {
namespace {

using namespace std::chrono_literals;
using engine::JobKind;
using store::Table;

// Resolves the built-in definitions file below the directory named by TARVOLO_SOURCE_DIR, or below
// the current directory when that variable is unset.
std::filesystem::path builtin_file()
{
    const char* source = std::getenv("TARVOLO_SOURCE_DIR");
    return std::filesystem::path(source != nullptr ? source : ".") / "data" / "definitions" / "builtin.json";
}

class LabRemovalTest : public DispatchTest
{
protected:
    // Failures in this constructor are non-fatal EXPECTs, so the test body checks m_lab again
    // before it uses the lab.
    LabRemovalTest()
    {
        std::vector<platform::lab::Diagnostic> diags;
        std::vector<labtool::DefinitionRow> rows;
        EXPECT_TRUE(labtool::load_definition_rows(builtin_file(), rows, diags)) << builtin_file();
        // Keeps at most the first 12 definition rows, or all of them when the file holds fewer,
        // which limits the threats the generator can plant.
        rows.resize(std::min<std::size_t>(rows.size(), 12));
        labtool::GenerateOptions options;
        options.out = m_lab_dir.path() / "lab";
        options.hosts = 8;
        options.seed = 77;
        options.definitions = rows;
        options.definitions_source = builtin_file().string();
        // A plant share of 1.0, against 0.4 in the scan test; the test body needs the first scan
        // to find at least one threat.
        options.plant_share = 1.0;
        options.latency = false;
        m_generated = labtool::generate(options);
        EXPECT_TRUE(m_generated.status.ok()) << m_generated.status.message();

        m_lab = platform::lab::open_lab(options.out, platform::lab::LabOptions{}, diags);
        EXPECT_NE(m_lab, nullptr);
        // The platform is installed only when the lab opened. It is held in a member, so it stays
        // in place for the fixture's whole lifetime.
        if (m_lab) {
            m_installed = std::make_unique<platform::ScopedPlatform>(m_lab);
        }
        // The definitions are imported with the checker from engine::definition_checker. The scan
        // test imports the same file without a checker.
        const store::ImportReport report = store::import_definitions_file(session(), store::DefinitionSet::BuiltIn,
                                                                          builtin_file(), engine::definition_checker());
        EXPECT_TRUE(report.ok()) << report.summary();
        // MaxScan caps how many workers run at once; the scan test checks this against
        // peak_running_workers.
        set_options([](settings::Options& o) {
            o.MaxScan = 4;
            o.PingResponse = 1;
        });
    }

    // Queues one entry per lab host, using the host's configured domain and name, in the order the
    // model lists the hosts. This dereferences m_lab, so it must only run after the constructor
    // has opened the lab.
    void queue_every_host()
    {
        std::vector<QueueEntry> entries;
        for (platform::lab::LabHost* host : m_lab->model().hosts()) {
            QueueEntry entry;
            entry.domain = host->config().domain;
            entry.machine = host->config().name;
            entries.push_back(entry);
        }
        ASSERT_TRUE(append_machine_queue(session(), entries).status.ok());
    }

    // Pairs the MachineName and ThreadName columns of FoundMalware by row index, stopping at the
    // shorter column. The set drops repeated pairs, so its size counts distinct host and threat
    // pairs.
    std::set<std::pair<std::string, std::string>> found()
    {
        const auto hosts = column(Table::FoundMalware, "MachineName");
        const auto threats = column(Table::FoundMalware, "ThreadName");
        std::set<std::pair<std::string, std::string>> out;
        for (std::size_t i = 0; i < hosts.size() && i < threats.size(); ++i) {
            out.insert({hosts[i], threats[i]});
        }
        return out;
    }

    testsupport::TempDir m_lab_dir;
    labtool::GenerateResult m_generated;
    std::shared_ptr<platform::lab::LabPlatform> m_lab;
    std::unique_ptr<platform::ScopedPlatform> m_installed;
};

TEST_F(LabRemovalTest, ScanRemoveScanLeavesNothingOfTheRemovedThreats)
{
    ASSERT_NE(m_lab, nullptr);
    queue_every_host();
    auto dispatcher = make_dispatcher(network_clean_worker_factory());
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(300s));
    const auto before = found();
    ASSERT_FALSE(before.empty()) << "the lab should hold planted threats";

    // The removal works from the FoundMalware rows that the first scan left in the store.
    ASSERT_EQ(dispatcher->start_removal(), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(300s));
    EXPECT_EQ(rows(Table::FoundMalware), 0);
    // rfind with position 0 only matches at the start, so this checks that the panel text begins
    // with "Removing ".
    EXPECT_EQ(dispatcher->panel(Panel::Scanned).rfind("Removing ", 0), 0u);
    EXPECT_EQ(dispatcher->main_status(), "Last Operation Completed Successfully");
    // Two ended jobs: the first scan, then the removal.
    ASSERT_EQ(m_front.ended.size(), 2u);
    EXPECT_EQ(m_front.ended[1].kind, JobKind::RemoveDetectedMalware);
    // The removal total must equal the number of distinct pairs the scan found.
    EXPECT_EQ(m_front.ended[1].total, static_cast<int>(before.size()));
    EXPECT_EQ(m_front.ended[1].failed, 0);

    // Every removed threat has its quarantine row and its folder below the quarantine root.
    const auto saved = read_quarantined(session());
    ASSERT_TRUE(saved.ok());
    std::set<std::pair<std::string, std::string>> quarantined;
    for (const QuarantineEntry& row : *saved) {
        quarantined.insert({row.machine, row.malware_name});
        EXPECT_TRUE(std::filesystem::is_directory(m_home.path() / "Quarantine" / "Signature Threats" / row.machine /
                                                  row.malware_name))
            << row.machine << " " << row.malware_name;
    }
    // Set equality means every found threat was quarantined and nothing besides them.
    EXPECT_EQ(quarantined, before);

    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(300s));
    // gtest evaluates the streamed message only when the check fails, so begin() is dereferenced
    // only when the set is not empty. Each found() call reads the table again.
    EXPECT_TRUE(found().empty()) << found().begin()->first << " " << found().begin()->second;
    EXPECT_EQ(dispatcher->job().counters.infections, 0);
}

} // namespace
} // namespace tarvolo::dispatch::test
