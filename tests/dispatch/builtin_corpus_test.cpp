// The shipped definitions against a generated lab with every one of them planted, on hosts of
// every Windows and both bitnesses, all types on: whatever is planted on a host the scan reaches
// is found, gone after the removal, back after the restore, and every hive still loads.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/network_clean_worker.h"
#include "dispatch/quarantined_rows.h"
#include "dispatch_fixture.h"
#include "labtool/generator.h"
#include "platform/lab/hive.h"
#include "platform/lab/lab_platform.h"
#include "platform/platform.h"
#include "store/interchange.h"

namespace tarvolo::dispatch::test {
namespace {

using namespace std::chrono_literals;
using engine::JobKind;
using store::Table;
using Found = std::set<std::pair<std::string, std::string>>;

std::filesystem::path builtin_file()
{
    const char* source = std::getenv("TARVOLO_SOURCE_DIR");
    return std::filesystem::path(source != nullptr ? source : ".") / "data" / "definitions" / "builtin.json";
}

// Enough hosts that each definition lands on at least one (each infected host takes one to three);
// this seed gives every Windows from XP to 11 and servers, 32- and 64-bit.
constexpr std::size_t kHosts = 90;
constexpr std::uint64_t kSeed = 5;

class BuiltinCorpus : public DispatchTest
{
protected:
    BuiltinCorpus()
    {
        std::vector<platform::lab::Diagnostic> diags;
        EXPECT_TRUE(labtool::load_definition_rows(builtin_file(), m_rows, diags)) << builtin_file();
        labtool::GenerateOptions options;
        options.out = m_lab_dir.path() / "lab";
        options.hosts = kHosts;
        options.seed = kSeed;
        options.definitions = m_rows;
        options.definitions_source = builtin_file().string();
        options.plant_share = 1.0;
        options.latency = false;
        m_generated = labtool::generate(options);
        EXPECT_TRUE(m_generated.status.ok()) << m_generated.status.message();

        m_lab = platform::lab::open_lab(options.out, platform::lab::LabOptions{}, diags);
        EXPECT_NE(m_lab, nullptr);
        if (m_lab) {
            m_installed = std::make_unique<platform::ScopedPlatform>(m_lab);
        }
        const store::ImportReport report =
            store::import_definitions_file(session(), store::DefinitionSet::BuiltIn, builtin_file());
        EXPECT_TRUE(report.ok()) << report.summary();
        set_options([](settings::Options& o) {
            o.MaxScan = 8;
            o.PingResponse = 1;
            for (bool* type : {&o.ScanTRACKWARE, &o.ScanSPYWARE, &o.ScanDIALER, &o.ScanWORM, &o.ScanTROJAN,
                               &o.ScanVIRUS, &o.ScanADWARE, &o.ScanMSN, &o.ScanPEERTOPEERAPP, &o.ScanPeerToPeer}) {
                *type = true;
            }
        });
    }

    void queue_every_host()
    {
        std::vector<QueueEntry> entries;
        for (platform::lab::LabHost* host : m_lab->model().hosts()) {
            entries.push_back({});
            entries.back().domain = host->config().domain;
            entries.back().machine = host->config().name;
        }
        ASSERT_TRUE(append_machine_queue(session(), entries).status.ok());
    }

    Found found()
    {
        const auto hosts = column(Table::FoundMalware, "MachineName");
        const auto threats = column(Table::FoundMalware, "ThreadName");
        Found out;
        for (std::size_t i = 0; i < hosts.size() && i < threats.size(); ++i) {
            out.insert({platform::to_upper(hosts[i]), threats[i]});
        }
        return out;
    }

    // What was planted where the scan can see it: on a computer it reached (no failed computer), a
    // file on a computer whose disk share it may read, a user's item on one with a user logged on.
    // `restorable`: leaves out what a service held, as a deleted service is not put back.
    Found planted_where_seen(bool restorable = false)
    {
        std::set<std::string> failed;
        for (const auto& name : column(Table::FailedComputers, "MachineName")) {
            failed.insert(platform::to_upper(name));
        }
        Found out;
        for (const auto& p : m_generated.planted) {
            const platform::lab::HostConfig config = m_lab->model().find_host(p.host)->config();
            const bool file_line = p.line.starts_with("[EXISTS_FILE]") || p.line.starts_with("[EXISTS_DIR]");
            const bool user_line = p.line.find("_HKCU]") != std::string::npos;
            const bool service = std::any_of(p.items.begin(), p.items.end(),
                                             [](const labtool::PlantedItem& i) { return i.kind == "service"; });
            if (failed.contains(platform::to_upper(p.host)) ||
                (file_line && config.admin_share != platform::lab::ShareState::Ok) ||
                (user_line && !config.logged_on) || (restorable && service && !file_line)) {
                continue;
            }
            out.insert({platform::to_upper(p.host), p.threat});
        }
        return out;
    }

    static std::string missing(const Found& expected, const Found& got)
    {
        std::string text;
        for (const auto& item : expected) {
            if (!got.contains(item)) {
                text += " " + item.first + ":" + item.second;
            }
        }
        return text;
    }

    void scan(const std::unique_ptr<Dispatcher>& dispatcher)
    {
        ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
        ASSERT_TRUE(dispatcher->run_until_idle(600s));
    }

    testsupport::TempDir m_lab_dir;
    std::vector<labtool::DefinitionRow> m_rows;
    labtool::GenerateResult m_generated;
    std::shared_ptr<platform::lab::LabPlatform> m_lab;
    std::unique_ptr<platform::ScopedPlatform> m_installed;
};

TEST_F(BuiltinCorpus, WhatIsPlantedIsFoundRemovedAndRestored)
{
    ASSERT_NE(m_lab, nullptr);
    // Every definition is planted somewhere, on every kind of host.
    std::set<std::string> planted_threats;
    std::set<std::pair<std::string, int>> kinds;
    for (const auto& p : m_generated.planted) {
        planted_threats.insert(p.threat);
    }
    for (platform::lab::LabHost* host : m_lab->model().hosts()) {
        kinds.insert({host->config().os.version, host->config().os.bits});
    }
    for (const auto& row : m_rows) {
        EXPECT_TRUE(planted_threats.contains(row.name)) << row.name << " is planted nowhere";
    }
    EXPECT_GE(kinds.size(), 8u);

    queue_every_host();
    auto dispatcher = make_dispatcher(network_clean_worker_factory());
    scan(dispatcher);
    const Found expected = planted_where_seen();
    ASSERT_GT(expected.size(), m_rows.size() * 3 / 4);
    const Found before = found();
    EXPECT_EQ(missing(expected, before), "") << "planted but not found";

    ASSERT_EQ(dispatcher->start_removal(), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(600s));
    scan(dispatcher);
    const Found after_removal = found();
    Found still;
    for (const auto& item : after_removal) {
        if (before.contains(item)) {
            still.insert(item);
        }
    }
    EXPECT_EQ(missing(still, {}), "") << "still found after the removal";

    const auto saved = read_quarantined(session());
    ASSERT_TRUE(saved.ok());
    ASSERT_EQ(dispatcher->start_restore(*saved), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(600s));
    scan(dispatcher);
    EXPECT_EQ(missing(planted_where_seen(true), found()), "") << "not back after the restore";

    // Every hive of every host still reads.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_lab_dir.path() / "lab" / "hosts")) {
        if (entry.path().extension() != ".reg") {
            continue;
        }
        const std::string stem = entry.path().stem().string();
        const bool machine = stem == "HKLM";
        platform::lab::Hive hive(machine ? "HKEY_LOCAL_MACHINE" : "HKEY_USERS\\" + stem);
        std::vector<platform::lab::Diagnostic> diags;
        EXPECT_TRUE(platform::lab::Hive::load(entry.path(), hive, diags))
            << entry.path() << (diags.empty() ? "" : ": " + diags.front().text());
    }
}

} // namespace
} // namespace tarvolo::dispatch::test
