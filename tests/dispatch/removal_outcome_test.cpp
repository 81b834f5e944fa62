// The removal job with the real worker on a one-computer lab, over definitions an old store or an
// update set could hold: a threat removed as it should, one whose third line fails (rolled back),
// and one with a line the guard refuses. Only the first leaves the detected list; the other two
// stay with a Failures row each. The dry run before it changes nothing and lists every line.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "dispatch/network_clean_worker.h"
#include "dispatch/removal_preview.h"
#include "dispatch_fixture.h"
#include "platform/platform.h"
#include "store/definitions.h"
#include "support/lab_builder.h"

namespace tarvolo::dispatch::test {
namespace {

using namespace std::chrono_literals;
using engine::JobKind;
using store::Table;

store::Definition definition(const std::string& name, const std::string& exists, const std::string& actions)
{
    store::Definition d;
    d.ThreadName = name;
    d.TypeName = "TROJAN";
    d.RiskLevel = "4";
    d.ExistsList = exists;
    d.ActionList = actions;
    return d;
}

class RemovalOutcome : public DispatchTest
{
protected:
    RemovalOutcome() : m_builder(m_lab_dir.path() / "lab")
    {
        labtool::HostSpec& pc = m_builder.add_host("PC1");
        pc.add_file("C:\\Good\\good.exe", "good threat");
        pc.add_file("C:\\Windows\\half.exe", "half threat");
        pc.add_folder("C:\\Half");
        pc.hklm->set_string("SOFTWARE\\Half", "v", "1");
        pc.add_file("C:\\Windows\\hostile.exe", "hostile threat");
        m_lab = m_builder.open();
        if (m_lab) {
            m_installed = std::make_unique<platform::ScopedPlatform>(m_lab);
        }
        // Put straight into the store, as an old store or an update set would hold them.
        for (const store::Definition& d : {
                 definition("TVD.Trojan.Good", "[EXISTS_FILE]=C:\\Good\\good.exe", "[DIR_DEL]=C:\\Good"),
                 definition("TVD.Trojan.Half", "[EXISTS_FILE]=%win%\\half.exe",
                            "[HKLM_KEY]=\\SOFTWARE\\Half\r\n[FILE_DEL]=%win%\\half.exe\r\n[FILE_DEL]=C:\\Half"),
                 definition("TVD.Trojan.Hostile", "[EXISTS_FILE]=%win%\\hostile.exe",
                            "[FILE_DEL]=%win%\\hostile.exe\r\n[DIR_DEL]=%winsys%\\"),
             }) {
            EXPECT_TRUE(store::put_definition(session(), store::DefinitionSet::BuiltIn, d).ok());
        }
        set_options([](settings::Options& o) { o.ReportDetailStatus = true; });
    }

    std::map<std::string, std::string> host_files()
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_lab_dir.path() / "lab" / "hosts")) {
            // The lab's own lock files are no part of a computer.
            if (entry.is_regular_file() && entry.path().filename() != ".lock") {
                std::ifstream in(entry.path(), std::ios::binary);
                files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
            }
        }
        return files;
    }

    testsupport::TempDir m_lab_dir;
    testsupport::LabBuilder m_builder;
    std::shared_ptr<platform::lab::LabPlatform> m_lab;
    std::unique_ptr<platform::ScopedPlatform> m_installed;
};

TEST_F(RemovalOutcome, OnlyTheRemovedThreatLeavesTheDetectedList)
{
    ASSERT_NE(m_lab, nullptr);
    queue({"PC1"}, "WORKGROUP");
    auto dispatcher = make_dispatcher(network_clean_worker_factory());
    ASSERT_EQ(dispatcher->start_scan({JobKind::AllThreads}), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(120s));
    ASSERT_EQ(rows(Table::FoundMalware), 3);

    // The dry run first: it changes nothing, writes no row and lists each threat's lines.
    const auto before = host_files();
    const auto status_rows = rows(Table::Status);
    const RemovalPreview preview =
        preview_removal({dm(), *m_settings, m_home.path(), settings::StartPauseRange{0, 0}, {}});
    ASSERT_TRUE(preview.error.empty()) << preview.error;
    ASSERT_EQ(preview.threats.size(), 3u);
    std::map<std::string, std::vector<std::string>> lines;
    for (const ThreatPreview& threat : preview.threats) {
        lines[threat.threat] = threat.lines;
    }
    ASSERT_EQ(lines["TVD.Trojan.Hostile"].size(), 3u);
    EXPECT_NE(lines["TVD.Trojan.Hostile"][2].find("refused: protected place"), std::string::npos);
    EXPECT_NE(lines["TVD.Trojan.Good"].back().find("would delete folder \\\\PC1\\C$\\Good (1 file, 11 bytes)"),
              std::string::npos)
        << lines["TVD.Trojan.Good"].back();
    EXPECT_EQ(host_files(), before);
    EXPECT_EQ(rows(Table::Status), status_rows);
    EXPECT_EQ(rows(Table::Quarantined), 0);
    EXPECT_EQ(rows(Table::FoundMalware), 3);

    ASSERT_EQ(dispatcher->start_removal(), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(120s));
    EXPECT_EQ(dispatcher->main_status(), "Last Operation Completed: 2 Threat(s) Not Removed, see Failures");
    const auto kept = column(Table::FoundMalware, "ThreadName");
    EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()),
              (std::set<std::string>{"TVD.Trojan.Half", "TVD.Trojan.Hostile"}));
    const auto failures = column(Table::Failures, "FailureDescr");
    ASSERT_EQ(failures.size(), 2u);
    for (const std::string& failure : failures) {
        const bool half = failure.starts_with("TVD.Trojan.Half: Removal failed at line 3 ([FILE_DEL]=C:\\Half)");
        const bool hostile = failure.starts_with("TVD.Trojan.Hostile: Removal refused, nothing changed: line 2");
        EXPECT_TRUE(half || hostile) << failure;
        if (half) {
            EXPECT_NE(failure.find("rolled back"), std::string::npos) << failure;
        }
    }
    // What the failed threat's earlier lines removed is back; the refused one was never touched.
    EXPECT_TRUE(m_lab->model().find_host("PC1") != nullptr);
    const auto after = host_files();
    for (const char* kept_file : {"drives/C/Windows/half.exe", "drives/C/Windows/hostile.exe"}) {
        const auto path = (m_lab_dir.path() / "lab" / "hosts" / "PC1" / kept_file).string();
        EXPECT_TRUE(after.contains(path)) << kept_file;
    }
    EXPECT_FALSE(after.contains((m_lab_dir.path() / "lab" / "hosts" / "PC1" / "drives/C/Good/good.exe").string()));
}

} // namespace
} // namespace tarvolo::dispatch::test
