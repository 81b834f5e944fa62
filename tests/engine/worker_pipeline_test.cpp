// One worker taken through its stages against tiny labs: computers that fail at each check, a
// clean and an infected computer, credentials, a connection that drops, and a stop in the middle.

#include <functional>

#include <gtest/gtest.h>

#include "engine/computer_locks.h"
#include "engine/custom_signature.h"
#include "engine/network_clean_thread.h"
#include "engine/removal.h"
#include "engine/script_lint.h"
#include "engine/stage_context.h"
#include "labtool/lab_writer.h"
#include "store/definition_entry.h"
#include "store/exclusions.h"
#include "worker_fixture.h"

namespace tarvolo::engine::test {

namespace {

using Spec = testsupport::LabBuilder::HostSpec;

std::vector<store::StatusRow> with_scan_status(const std::vector<store::StatusRow>& rows, std::string_view status)
{
    std::vector<store::StatusRow> out;
    for (const auto& row : rows) {
        if (row.ScanStatus == status) {
            out.push_back(row);
        }
    }
    return out;
}

struct FailureCase
{
    const char* name;
    std::function<void(testsupport::LabBuilder&, Spec&)> host;
    std::function<void(settings::Options&, WorkerParams&)> worker;
    std::string failure{};     // the last error, failed-computer and failed-task text
    std::string status_text{}; // the status row's description, when it differs
    std::string status_type{};
    bool credential{false};
};

class WorkerFailureTest : public WorkerTest, public ::testing::WithParamInterface<FailureCase>
{};

TEST_P(WorkerFailureTest, ReportsTheFailureOnceAndCompletes)
{
    const FailureCase& c = GetParam();
    Spec& host = lab().add_host("PC", "WORKGROUP", "6.1", 64);
    c.host(lab(), host);
    open();
    add_definition("Trojan.A", "[EXISTS_FILE]=%win%\\a.exe");
    if (c.credential) {
        add_credential("WORKGROUP", "PC\\admin", "wrong");
    }
    WorkerParams p = params("PC");
    c.worker(m_options, p);
    p.options = std::make_shared<const settings::Options>(m_options);
    run(std::move(p));

    const auto aborted = with_scan_status(m_sink.rows<store::StatusRow>(), "Operation Aborted");
    ASSERT_EQ(aborted.size(), 1u);
    EXPECT_EQ(aborted[0].Status, c.status_text.empty() ? c.failure : c.status_text);
    EXPECT_EQ(aborted[0].TypeName, c.status_type);
    EXPECT_EQ(aborted[0].ThreadName, "");
    const auto failures = m_sink.rows<store::FailuresRow>();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(failures[0].DateAdded.empty());
    EXPECT_FALSE(failures[0].TimeAdded.empty());
    const auto tasks = m_sink.rows<store::FailedComputersRow>();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].FailReason, c.failure);
    EXPECT_EQ(tasks[0].Action, "ALL_THREADS");
    EXPECT_EQ(tasks[0].ScanRule, "Afterwards");
    EXPECT_EQ(tasks[0].NetworkProvider, "Microsoft Windows Network");
    EXPECT_EQ(m_shared.failed_count.load(), 1);
    EXPECT_EQ(m_sink.count(Msg::FailedPCCount), 1u);

    EXPECT_EQ(m_sink.rows<store::FoundMalwareRow>().size(), 0u);
    const auto stats = m_sink.rows<store::ScanStatisticsRow>();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].ScanStatus, c.failure);
    EXPECT_EQ(stats[0].DetectedInfections, 0);
    const auto lines = m_sink.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().description, c.failure);
    EXPECT_EQ(lines.back().icon, 1);
    EXPECT_EQ(lines.back().percent, 100);
    EXPECT_EQ(m_sink.count(Msg::ThreadComplete), 1u);
    EXPECT_EQ(m_sink.count(Msg::PercentComplete), 1u);
    EXPECT_EQ(m_sink.reports().back().msg, Msg::ThreadComplete);
}

const auto nothing_more = [](settings::Options&, WorkerParams&) {};

INSTANTIATE_TEST_SUITE_P(
    Hosts, WorkerFailureTest,
    ::testing::Values(
        FailureCase{"Unreachable", [](auto&, Spec& h) { h.config.online = false; },
                    [](settings::Options&, WorkerParams& p) { p.ping_first = true; },
                    "Failed to Ping Machine under 1000ms"},
        FailureCase{"DownWithoutPingFirst", [](auto&, Spec& h) { h.config.online = false; }, nothing_more,
                    "Failed Establish Remote Connection", "",
                    "Check Following (Ping Host Allowed / Connection to Remote Registry)"},
        FailureCase{"AccessDenied", [](auto&, Spec& h) { h.config.access = platform::lab::AccessMode::Denied; },
                    nothing_more, "Failed Establish Remote Connection", "",
                    "Check Following (Ping Host Allowed / Connection to Remote Registry)"},
        FailureCase{"WrongPassword",
                    [](auto&, Spec& h) {
                        h.config.access = platform::lab::AccessMode::Credentials;
                        h.config.credentials = platform::lab::CredentialConfig::make("PC\\admin", "right", "0a0b");
                    },
                    [](settings::Options& o, WorkerParams&) { o.UseAltCredentials = true; },
                    "Initialize Alternate Credential Failed", "", "", true},
        FailureCase{"NoAdminShare", [](auto&, Spec& h) { h.config.admin_share = platform::lab::ShareState::Absent; },
                    [](settings::Options& o, WorkerParams&) { o.ConnectToADMINShare = true; },
                    "Failed to Connect to C$ Drive Share"},
        FailureCase{"NoRemoteRegistryForHklm", [](auto&, Spec& h) { h.config.remote_registry = false; },
                    [](settings::Options& o, WorkerParams& p) {
                        o.ConnectToHKLMRegistryKey = true;
                        p.check_remote_connection = false;
                    },
                    "Failed to Connect to HKLM Registry Key"},
        FailureCase{"DomainMemberFromWorkgroup",
                    [](testsupport::LabBuilder& b, Spec& h) {
                        b.add_domain("CORP", true);
                        h.config.domain = "CORP";
                    },
                    [](settings::Options& o, WorkerParams&) { o.EnableWorkDomainCheck = true; },
                    "Failed to assign privileges to a machine that is part of a domain and you not!",
                    "Failed to assign privileges to a machine that is part of a domain and you not!, please log in "
                    "as a domain administrator"},
        FailureCase{"UnknownWindows",
                    [](auto&, Spec& h) {
                        h.hklm->set_string("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion", "3.51");
                    },
                    nothing_more, "Failed to Fetch Remote User Variables"},
        FailureCase{"DropsAtOnce", [](auto&, Spec& h) { h.config.faults.drop_after_ops = 1; }, nothing_more,
                    "Failed Establish Remote Connection", "",
                    "Check Following (Ping Host Allowed / Connection to Remote Registry)"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(WorkerFailureTest, CustomQueryJobReportsItsFailureToTheCustomStatusTable)
{
    lab().add_host("PC", "WORKGROUP", "6.1", 64).config.access = platform::lab::AccessMode::Denied;
    open();
    WorkerParams p = params("PC");
    p.kind = JobKind::AllThreadsCustomQuery;
    run(std::move(p));
    EXPECT_EQ(m_sink.rows<store::StatusRow>().size(), 0u);
    const auto rows = m_sink.rows<store::StatusCustomRow>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ScanStatus, "Operation Aborted");
    EXPECT_EQ(m_sink.rows<store::FailedComputersRow>().at(0).Action, "ALL_THREADS_CUSTOM_QUERY");
}

TEST_F(WorkerFailureTest, InitialisationFailureWritesNoRowsButTheStatistics)
{
    lab().add_host("PC", "WORKGROUP", "6.1", 64);
    open();
    WorkerParams p = params("PC");
    p.open_session = [] { return std::unique_ptr<store::Session>(); };
    run(std::move(p));
    EXPECT_EQ(m_sink.rows<store::StatusRow>().size(), 0u);
    EXPECT_EQ(m_sink.rows<store::FailuresRow>().size(), 0u);
    const auto stats = m_sink.rows<store::ScanStatisticsRow>();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].ScanStatus, "Unknown Error Occured While Initialize Threads");
    EXPECT_EQ(m_sink.lines().back().icon, 1);
    EXPECT_EQ(m_sink.count(Msg::ThreadComplete), 1u);
}

class WorkerScanTest : public WorkerTest
{
protected:
    void plant(Spec& host)
    {
        host.add_file("C:\\Windows\\System32\\evil.dll", "x");
        host.hklm->set_string("SOFTWARE\\EvilCorp", "Path", "C:\\evil.exe");
    }
    void define()
    {
        add_definition("Trojan.File", "[EXISTS_FILE]=%win%\\none.exe\r\n[EXISTS_FILE]=%winsys%\\evil.dll");
        add_definition("Adware.Key", "[EXISTS_REGKEY_HKLM]=\\SOFTWARE\\EvilCorp", "ADWARE", "0");
        add_definition("Worm.Absent", "[EXISTS_FILE]=%win%\\worm.exe", "WORM");
    }
};

TEST_F(WorkerScanTest, CleanComputer)
{
    lab().add_host("PC", "WORKGROUP", "6.1", 64);
    open();
    define();
    run(params("PC"));
    EXPECT_EQ(m_sink.rows<store::FoundMalwareRow>().size(), 0u);
    EXPECT_EQ(with_scan_status(m_sink.rows<store::StatusRow>(), "No Malware Detected").size(), 4u); // 3 + the last
    const auto stats = m_sink.rows<store::ScanStatisticsRow>();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].ScanStatus, "Operation Completed Successfully");
    EXPECT_EQ(stats[0].ScanType, "Built-In Signatures");
    EXPECT_EQ(stats[0].DetectedInfections, 0);
    EXPECT_TRUE(stats[0].MalwareThreats.empty());
    EXPECT_EQ(stats[0].ScanTotalTime.size(), 8u); // "hh:mm:ss"
    EXPECT_EQ(m_sink.lines().back().description, "Scanning Complete");
    EXPECT_EQ(m_sink.lines().back().percent, 100);
    EXPECT_EQ(m_sink.lines().front().description, "Scanning Malware Engine Started");
    EXPECT_EQ(m_sink.lines().front().line_index, 3);
    EXPECT_FALSE(m_shared.detected.load());
    EXPECT_EQ(m_shared.completion_count.load(), 1);
}

TEST_F(WorkerScanTest, CleanComputerQuietForm)
{
    lab().add_host("PC", "WORKGROUP", "6.1", 64);
    m_options.OnlyDisplayFoundMalware = true;
    open();
    define();
    run(params("PC"));
    const auto rows = m_sink.rows<store::StatusRow>();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Status, "No Malware Detected");
    EXPECT_EQ(rows[0].ThreadName, "Built-in Signatures");
    EXPECT_EQ(rows[0].ScanStatus, "Clean From Scanned Signatures");
}

struct ShareCase
{
    const char* name;
    platform::lab::ShareState share;
    bool quiet; // "Only display found malware"
    const char* says;
};

class UnreachableShare : public WorkerScanTest, public ::testing::WithParamInterface<ShareCase>
{};

TEST_P(UnreachableShare, TheComputerIsNotCalledClean)
{
    const ShareCase& c = GetParam();
    Spec& host = lab().add_host("PC", "WORKGROUP", "6.1", 64);
    host.config.admin_share = c.share;
    plant(host);
    m_options.OnlyDisplayFoundMalware = c.quiet;
    open();
    define();
    run(params("PC"));
    const std::string says = std::string("File checks not possible: ") + c.says;
    const auto status = m_sink.rows<store::StatusRow>();
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status[0].Status, says);
    for (const store::StatusRow& row : status) {
        EXPECT_NE(row.ScanStatus, "Clean From Scanned Signatures") << row.Status;
        EXPECT_NE(row.ScanStatus, "No Malware Detected") << row.ThreadName << " has a file line that was not tested";
    }
    // The registry threat is still found: the computer is not failed as a whole.
    const auto found = m_sink.rows<store::FoundMalwareRow>();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ThreadName, "Adware.Key");
    const auto stats = m_sink.rows<store::ScanStatisticsRow>();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].ScanStatus, says);
    const auto failed = m_sink.rows<store::FailedComputersRow>();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].FailReason, says);
    ASSERT_EQ(m_sink.rows<store::FailuresRow>().size(), 1u);
    EXPECT_EQ(m_sink.rows<store::FailuresRow>()[0].FailureDescr, says);
    EXPECT_EQ(m_shared.failed_count.load(), 1);
    EXPECT_EQ(m_sink.lines().back().description, says);
    EXPECT_EQ(m_sink.lines().back().icon, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Shares, UnreachableShare,
    ::testing::Values(ShareCase{"Denied", platform::lab::ShareState::Denied, true, "Access is denied (5)"},
                      ShareCase{"DeniedEveryRow", platform::lab::ShareState::Denied, false, "Access is denied (5)"},
                      ShareCase{"Absent", platform::lab::ShareState::Absent, true,
                                "The network name cannot be found (67)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkerScanTest, InfectedComputer)
{
    plant(lab().add_host("PC", "WORKGROUP", "6.1", 64));
    m_options.LogToHistory = true;
    m_options.ReportDetailStatus = true;
    open();
    define();
    run(params("PC"));
    const auto found = m_sink.rows<store::FoundMalwareRow>();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].ThreadName, "Adware.Key"); // name order
    EXPECT_EQ(found[0].TypeName, "ADWARE");
    EXPECT_TRUE(found[0].RiskLevel >= "1" && found[0].RiskLevel <= "5") << found[0].RiskLevel; // random for "0"
    EXPECT_EQ(found[1].ThreadName, "Trojan.File");
    EXPECT_EQ(found[1].RiskLevel, "3");
    const auto detected = m_sink.rows<store::DetectedInfectionsRow>();
    ASSERT_EQ(detected.size(), 2u);
    EXPECT_EQ(detected[0].DetectedFrom, "[REGKEY_HKLM_EXISTS] : \\SOFTWARE\\EvilCorp");
    EXPECT_EQ(detected[1].DetectedFrom, "[FILE_EXISTS] : \\\\PC\\C$\\Windows\\System32\\evil.dll");
    const auto status = m_sink.rows<store::StatusRow>();
    EXPECT_EQ(with_scan_status(status, "Scan mode Only").size(), 2u);
    EXPECT_EQ(with_scan_status(status, "No Action Performed").size(), 2u);
    EXPECT_EQ(with_scan_status(status, "Detected From : [REGKEY_HKLM_EXISTS] : \\SOFTWARE\\EvilCorp").size(), 1u);
    EXPECT_EQ(with_scan_status(status, "Scan mode Only")[0].Status, "Possible Threat Found, no Action Taken");
    EXPECT_EQ(m_sink.rows<store::HistoryRow>().size(), 2u);
    EXPECT_EQ(m_sink.count(Msg::AddInfectedCount), 2u);
    const auto stats = m_sink.rows<store::ScanStatisticsRow>();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].DetectedInfections, 2);
    EXPECT_EQ(stats[0].MalwareThreats, (std::vector<std::string>{"Adware.Key", "Trojan.File"}));
    EXPECT_TRUE(m_shared.detected.load());
}

TEST_F(WorkerScanTest, SameItemFromTwoDefinitionsCountsOnce)
{
    plant(lab().add_host("PC", "WORKGROUP", "6.1", 64));
    open();
    add_definition("One", "[EXISTS_FILE]=%winsys%\\evil.dll");
    add_definition("Two", "[EXISTS_FILE]=%winsys%\\EVIL.DLL");
    run(params("PC"));
    EXPECT_EQ(m_sink.rows<store::FoundMalwareRow>().size(), 1u);
    EXPECT_EQ(m_sink.rows<store::DetectedInfectionsRow>().size(), 1u);
    EXPECT_EQ(with_scan_status(m_sink.rows<store::StatusRow>(), "Scan mode Only").size(), 2u);
    EXPECT_EQ(m_sink.count(Msg::AddInfectedCount), 1u);
}

TEST_F(WorkerScanTest, ExclusionsAndTypeFilter)
{
    plant(lab().add_host("PC", "WORKGROUP", "6.1", 64));
    m_options.ScanADWARE = false;
    open();
    define();
    ASSERT_TRUE(store::add_exclusion(session(), "Trojan.File").ok());
    ASSERT_TRUE(store::add_exclusion(session(), "worm.absent").ok()); // another case: not excluded
    run(params("PC"));
    const auto status = m_sink.rows<store::StatusRow>();
    for (const auto& row : status) {
        EXPECT_NE(row.ThreadName, "Trojan.File");
    }
    const auto skipped = with_scan_status(status, "");
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].Status, "Threats Skipped from Settings");
    EXPECT_EQ(skipped[0].ThreadName, "Adware.Key");
    EXPECT_EQ(with_scan_status(status, "No Malware Detected").at(0).ThreadName, "Worm.Absent");
    EXPECT_EQ(m_sink.rows<store::FoundMalwareRow>().size(), 0u);
}

TEST_F(WorkerScanTest, RightCredentialScansAndClosesTheConnection)
{
    Spec& host = lab().add_host("PC", "WORKGROUP", "6.1", 64);
    host.config.access = platform::lab::AccessMode::Credentials;
    host.config.credentials = platform::lab::CredentialConfig::make("PC\\admin", "right", "0a0b");
    plant(host);
    m_options.UseAltCredentials = true;
    open();
    define();
    add_credential("WORKGROUP", "PC\\admin", "right");
    run(params("PC"));
    EXPECT_EQ(m_sink.rows<store::FailuresRow>().size(), 0u);
    EXPECT_EQ(m_sink.rows<store::FoundMalwareRow>().size(), 2u);
    EXPECT_EQ(m_sink.lines().back().description, "Scanning Complete");
    EXPECT_FALSE(platform().model().connection("PC").has_value());
}

TEST_F(WorkerScanTest, CredentialOfAnotherLetterCaseDoesNotApply)
{
    Spec& host = lab().add_host("PC", "WORKGROUP", "6.1", 64);
    host.config.access = platform::lab::AccessMode::Credentials;
    host.config.credentials = platform::lab::CredentialConfig::make("PC\\admin", "right", "0a0b");
    m_options.UseAltCredentials = true;
    open();
    add_credential("Workgroup", "PC\\admin", "right");
    run(params("PC"));
    EXPECT_EQ(m_sink.rows<store::FailedComputersRow>().at(0).FailReason, "Failed Establish Remote Connection");
}

TEST_F(WorkerScanTest, ConnectionDropsDuringTheWalk)
{
    plant(lab().add_host("PCA", "WORKGROUP", "6.1", 64));
    plant(lab().add_host("PCB", "WORKGROUP", "6.1", 64));
    open();
    for (int i = 0; i < 40; ++i) {
        add_definition("Absent." + std::to_string(100 + i), "[EXISTS_FILE]=%win%\\absent" + std::to_string(i) + ".exe");
    }
    add_definition("Zz.Last", "[EXISTS_FILE]=%winsys%\\evil.dll");
    run(params("PCA"));
    ASSERT_EQ(m_sink.rows<store::FoundMalwareRow>().size(), 1u);
    const platform::lab::OpCounters clean = platform().counters("PCA");
    const std::uint64_t ops = clean.total() - clean[platform::lab::OpKind::Ping];

    // The same computer again, dropping off before the walk's last search (the scan lists each
    // folder once, so the walk's 41 lines cost only a few searches).
    platform::lab::LabHost* second = platform().model().find_host("PCB");
    auto config = second->config();
    config.faults.drop_after_ops = static_cast<std::uint32_t>(ops - 1);
    ASSERT_EQ(second->update_config(config), platform::err::Success);
    m_sink.clear();
    run(params("PCB"));
    EXPECT_EQ(m_sink.rows<store::FoundMalwareRow>().size(), 0u);
    EXPECT_EQ(m_sink.rows<store::FailuresRow>().size(), 0u); // lines that cannot be tested are false
    const auto stats = m_sink.rows<store::ScanStatisticsRow>();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].ScanStatus, "Operation Completed Successfully");
    EXPECT_EQ(m_sink.count(Msg::ThreadComplete), 1u);
}

TEST_F(WorkerScanTest, StopInTheMiddlePostsCompletionOnce)
{
    lab().add_host("PC", "WORKGROUP", "6.1", 64);
    open();
    for (int i = 0; i < 30; ++i) {
        add_definition("Absent." + std::to_string(100 + i), "[EXISTS_FILE]=%win%\\absent.exe");
    }
    NetworkCleanThread worker(params("PC"), m_sink);
    int rows = 0;
    m_sink.set_observer([&](const Report& report) {
        if (report.msg == Msg::Status && ++rows == 5) {
            worker.request_stop();
        }
    });
    run(worker);
    m_sink.set_observer({});
    EXPECT_TRUE(worker.killed());
    EXPECT_EQ(m_sink.count(Msg::ThreadComplete), 1u);
    EXPECT_EQ(m_sink.count(Msg::ScanningStatistics), 0u);
    EXPECT_LT(m_sink.count(Msg::Status), 30u);
    const auto lines = m_sink.lines();
    EXPECT_EQ(lines.back().description, "Scan Aborted"); // written by finalize()
    EXPECT_EQ(lines.back().icon, 0);
}

TEST_F(WorkerScanTest, CustomDefinitionsGoToTheCustomStatusTable)
{
    plant(lab().add_host("PC", "WORKGROUP", "6.1", 64));
    open();
    store::CustomDefinition custom;
    custom.ThreadName = "My.Custom";
    custom.ExistsList = "[EXISTS_REGKEY_HKLM]=\\SOFTWARE\\EvilCorp";
    ASSERT_TRUE(store::add_custom_definition(session(), custom).ok());
    WorkerParams p = params("PC");
    p.kind = JobKind::AllThreadsCustomQuery;
    p.scan_type_text = "Custom Signatures";
    run(std::move(p));
    const auto rows = m_sink.rows<store::StatusCustomRow>();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Status, "Custom Signature Found, no Action Taken");
    EXPECT_EQ(rows[0].ScanStatus, "Scan mode Only");
    EXPECT_EQ(rows[1].ScanStatus, "No Action Performed");
    EXPECT_EQ(m_sink.rows<store::FoundMalwareRow>().at(0).ThreadName, "My.Custom");
    EXPECT_TRUE(m_shared.custom_detected.load());
    EXPECT_EQ(m_sink.rows<store::StatusRow>().size(), 0u);
}

// An entry as the custom signatures editor builds it (form fields, the checker on the way in) is
// found by the custom scan and removed by the removal job.
TEST_F(WorkerScanTest, AnEditorMadeCustomSignatureDetectsAndRemovesAPlantedFile)
{
    plant(lab().add_host("PC", "WORKGROUP", "6.1", 64));
    open();
    const CustomKind* kind = custom_kind_of(CustomForm::FileExist, RegistryRoot::None);
    const ComposedLine line = compose_custom_line(*kind, {"%winsys%\\evil.dll", {}, {}});
    ASSERT_TRUE(line.ok()) << line.error;
    store::CustomDefinition custom;
    custom.ThreadName = "Editor.Made";
    custom.Action = std::string(kind->action);
    custom.ExistsList = line.line;
    custom.ActionList = "[FILE_DEL]=%winsys%\\evil.dll";
    const auto entered =
        store::enter_custom_definitions(session(), std::span(&custom, 1), definition_checker(), "editor");
    ASSERT_TRUE(entered.ok()) << entered.summary();

    auto scan = [&] {
        m_sink.clear();
        WorkerParams p = params("PC");
        p.kind = JobKind::AllThreadsCustomQuery;
        p.scan_type_text = "Custom Signatures";
        run(std::move(p));
        return m_sink.rows<store::FoundMalwareRow>().size();
    };
    ASSERT_EQ(scan(), 1u);

    m_sink.clear();
    WorkerParams p = params("PC");
    p.kind = JobKind::RemoveDetectedMalware;
    p.scan_only = false;
    p.item_text = "Editor.Made";
    p.item_type = std::string(store::kCustomTypeName);
    p.removal_script = make_removal_script_hook(std::make_shared<ComputerLocks>());
    run(std::move(p));
    EXPECT_EQ(m_sink.rows<store::QuarantinedRow>().size(), 1u);
    EXPECT_EQ(scan(), 0u) << "the planted file is gone";
}

TEST_F(WorkerScanTest, RemovalWithoutHookStillReportsTheQuarantinedRow)
{
    plant(lab().add_host("PC", "WORKGROUP", "6.1", 64));
    m_options.LogToHistory = true;
    open();
    define();
    WorkerParams p = params("PC");
    p.kind = JobKind::RemoveDetectedMalware;
    p.scan_only = false;
    p.item_text = "Trojan.File";
    p.item_type = "TROJAN";
    run(std::move(p));
    const auto quarantined = m_sink.rows<store::QuarantinedRow>();
    ASSERT_EQ(quarantined.size(), 1u);
    EXPECT_EQ(quarantined[0].MalwareName, "Trojan.File");
    EXPECT_TRUE(quarantined[0].SavedLocation.ends_with("PC/Trojan.File") ||
                quarantined[0].SavedLocation.ends_with("PC\\Trojan.File"));
    EXPECT_EQ(with_scan_status(m_sink.rows<store::StatusRow>(), "Removal Engine Started").size(), 1u);
    EXPECT_EQ(m_sink.rows<store::FoundMalwareRow>().size(), 0u);
    EXPECT_EQ(m_sink.rows<store::HistoryRow>().back().Action, "Quarantined");
    EXPECT_EQ(m_sink.lines().back().description, "Removing Trojan.File Threat Completed");
}

TEST_F(WorkerScanTest, RemovalHookRunsEachActionLine)
{
    plant(lab().add_host("PC", "WORKGROUP", "6.1", 64));
    open();
    store::Definition d;
    d.ThreadName = "Trojan.File";
    d.TypeName = "TROJAN";
    d.RiskLevel = "2";
    d.ExistsList = "[EXISTS_FILE]=%winsys%\\evil.dll";
    d.ActionList = "[DELETE_FILE]=%winsys%\\evil.dll\r\n[DELETE_REGKEY_HKLM]=\\SOFTWARE\\EvilCorp";
    ASSERT_TRUE(store::put_definition(session(), store::DefinitionSet::BuiltIn, d).ok());
    std::vector<std::string> scripts;
    WorkerParams p = params("PC");
    p.kind = JobKind::RemoveDetectedMalware;
    p.scan_only = false;
    p.item_text = "Trojan.File";
    p.item_type = "TROJAN";
    p.removal_script = [&](StageContext& ctx, std::string_view script, std::string_view name) {
        EXPECT_EQ(ctx.params.machine, "PC");
        EXPECT_EQ(name, "Trojan.File");
        scripts.emplace_back(script);
        RemovalRun run;
        run.removed = true;
        return run;
    };
    run(std::move(p));
    EXPECT_EQ(scripts, std::vector<std::string>{
                           "[DELETE_FILE]=%winsys%\\evil.dll\r\n[DELETE_REGKEY_HKLM]=\\SOFTWARE\\EvilCorp"});
    EXPECT_EQ(with_scan_status(m_sink.rows<store::StatusRow>(), "Malware Removed").size(), 1u);
}

TEST_F(WorkerScanTest, RestorePostsItsOwnCompletion)
{
    lab().add_host("PC", "WORKGROUP", "6.1", 64);
    open();
    bool restored = false;
    WorkerParams p = params("PC");
    p.kind = JobKind::RestoreFromQuarantine;
    p.restore = [&](StageContext&) { restored = true; };
    run(std::move(p));
    EXPECT_TRUE(restored);
    EXPECT_EQ(m_sink.count(Msg::ThreadRestoreComplete), 1u);
    EXPECT_EQ(m_sink.count(Msg::ThreadComplete), 0u);
    EXPECT_EQ(m_sink.lines().back().description, "Restore Malware from Quarantine Successfull");
}

} // namespace

} // namespace tarvolo::engine::test

namespace tarvolo::engine::test {

namespace {

struct ProgressCase
{
    int definitions;
    std::vector<int> percents; // of the "Now Scanning" lines, in order
};

class WorkerProgressTest : public WorkerTest, public ::testing::WithParamInterface<ProgressCase>
{};

TEST_P(WorkerProgressTest, BuiltInWalkStepsAtMostSeventyTimes)
{
    lab().add_host("PC", "WORKGROUP", "6.1", 64);
    open();
    const ProgressCase& c = GetParam();
    for (int i = 0; i < c.definitions; ++i) {
        add_definition("T." + std::to_string(1000 + i), "[EXISTS_FILE]=%win%\\absent.exe");
    }
    run(params("PC"));
    std::vector<int> percents;
    for (const LiveLine& line : m_sink.lines()) {
        if (line.description == "Now Scanning " + std::to_string(c.definitions) + " Total Threats") {
            percents.push_back(line.percent);
        }
    }
    EXPECT_EQ(percents, c.percents);
    EXPECT_EQ(m_sink.lines().back().percent, 100);
}

std::vector<int> range(int first, int last)
{
    std::vector<int> out;
    for (int p = first; p <= last; ++p) {
        out.push_back(p);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Walks, WorkerProgressTest,
                         ::testing::Values(ProgressCase{70, {30}}, ProgressCase{140, range(30, 100)},
                                           ProgressCase{150, range(30, 100)}));

} // namespace

} // namespace tarvolo::engine::test
