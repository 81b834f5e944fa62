// The removal and restore hooks inside real workers: a removal job finds the threat again, runs
// its ActionList through the interpreter with quarantine on, and a restore job of the same threat
// puts the file back and reports it.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/computer_locks.h"
#include "engine/quarantine.h"
#include "engine/removal.h"
#include "engine/restore.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "store/definitions.h"
#include "store/result_rows.h"
#include "worker_fixture.h"

namespace tarvolo::engine::test {
namespace {

namespace fs = std::filesystem;

// Collects each row's ScanStatus in order; the removal test searches this list for the report text
// of each line.
std::vector<std::string> scan_statuses(const std::vector<store::StatusRow>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows) {
        out.push_back(row.ScanStatus);
    }
    return out;
}

// SetUp gives host PC a file and a key that the definition's ActionList deletes, then stores that
// definition. job() builds a removal or restore job for the threat.
class RemovalWorker : public WorkerTest
{
protected:
    void SetUp() override
    {
        lab().add_host("PC", "WORKGROUP", "6.1", 64);
        lab().host("PC").add_file("C:\\Windows\\System32\\evil.dll", "evil bytes");
        lab().host("PC").hklm->set_string("SOFTWARE\\EvilCorp", "id", "7");
        // Quarantine on removal starts on; QuarantineOffLeavesNothingToRestore turns it off before
        // its removal job runs.
        m_options.ReportDetailStatus = true;
        m_options.LogToHistory = true;
        m_options.QuarantineSignatureMalwareOnRemoval = true;
        open();
        store::Definition d;
        d.ThreadName = "Trojan.File";
        d.TypeName = "TROJAN";
        d.RiskLevel = "2";
        // ExistsList is how the removal job finds the threat on PC again before its ActionList
        // runs.
        d.ExistsList = "[EXISTS_FILE]=%winsys%\\evil.dll";
        d.ActionList = "[FILE_DEL]=%winsys%\\evil.dll\r\n[HKLM_KEY]=\\SOFTWARE\\EvilCorp";
        d.DateAdded = "2024-01-01 00:00:00";
        d.DateModified = "2024-01-01 00:00:00";
        ASSERT_TRUE(store::put_definition(session(), store::DefinitionSet::BuiltIn, d).ok());
    }

    WorkerParams job(JobKind kind)
    {
        WorkerParams p = params("PC");
        p.kind = kind;
        p.scan_only = false;
        p.item_text = "Trojan.File";
        p.item_type = kind == JobKind::RemoveDetectedMalware ? "TROJAN" : "";
        // Each job gets its own ComputerLocks, so the removal and restore jobs in one test share
        // no lock object.
        p.removal_script = make_removal_script_hook(std::make_shared<ComputerLocks>());
        p.restore = make_restore_hook();
        return p;
    }

    bool on_pc(const std::string& share_path)
    {
        platform::FileInfo info;
        // True only when stat on the share path succeeds; any error counts as the file being
        // absent.
        return platform::current().files().stat(share_path, info) == platform::err::Success;
    }
};

TEST_F(RemovalWorker, RemovesWithQuarantineAndRestores)
{
    const WorkerParams removal = job(JobKind::RemoveDetectedMalware);
    // The folder is built from the job's quarantine root, the host and the threat name; the checks
    // below look for the file and hive copies inside it.
    const fs::path folder = QuarantineFolder(removal.quarantine_root, "PC", "Trojan.File").folder();
    run(removal);
    const auto statuses = scan_statuses(m_sink.rows<store::StatusRow>());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "File deleted : \\\\PC\\C$\\Windows\\System32\\evil.dll"),
              statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Registry key removed : \\SOFTWARE\\EvilCorp"),
              statuses.end());
    EXPECT_FALSE(on_pc("\\\\PC\\C$\\Windows\\System32\\evil.dll"));
    EXPECT_TRUE(fs::exists(folder / "Files" / "Windows" / "System32" / "evil.dll"));
    EXPECT_TRUE(fs::exists(folder / "Registry" / "HKLM.SOFTWARE.EvilCorp.reg"));
    // A single quarantined row for the threat, even though its copy holds both a file and a
    // registry key.
    EXPECT_EQ(m_sink.rows<store::QuarantinedRow>().size(), 1u);

    // Clearing the sink leaves only the restore job's rows for the checks below.
    m_sink.clear();
    run(job(JobKind::RestoreFromQuarantine));
    EXPECT_TRUE(on_pc("\\\\PC\\C$\\Windows\\System32\\evil.dll"));
    const auto rows = m_sink.rows<store::StatusRow>();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().Status, "Malware Restored from Quarantine");
    // The last status row names the quarantine folder as native path text.
    EXPECT_EQ(rows.back().ScanStatus, native_path_text(folder));
    EXPECT_EQ(m_sink.count(Msg::AddRestoreMalwareCount), 1u);
    EXPECT_EQ(m_sink.rows<store::HistoryRow>().back().Action, "Restored from Quarantine");
}

TEST_F(RemovalWorker, QuarantineOffLeavesNothingToRestore)
{
    m_options.QuarantineSignatureMalwareOnRemoval = false;
    run(job(JobKind::RemoveDetectedMalware));
    EXPECT_FALSE(on_pc("\\\\PC\\C$\\Windows\\System32\\evil.dll"));
    m_sink.clear();
    run(job(JobKind::RestoreFromQuarantine));
    const auto rows = m_sink.rows<store::StatusRow>();
    ASSERT_FALSE(rows.empty());
    // With no copy saved, restore reports that, counts nothing and leaves the file missing on PC.
    EXPECT_EQ(rows.back().Status, "Malware does not exists in Quarantine");
    EXPECT_EQ(m_sink.count(Msg::AddRestoreMalwareCount), 0u);
    EXPECT_FALSE(on_pc("\\\\PC\\C$\\Windows\\System32\\evil.dll"));
}

} // namespace
} // namespace tarvolo::engine::test
