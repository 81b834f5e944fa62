#pragma once
// What the removal and restore tests share: a tiny lab with the 64-bit Windows 7 computer PC1 and
// its logged-on user, the computer's path variables, a quarantine root in the test's own folder,
// and ways to run removal lines, restore a threat and look at the computer afterwards.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/computer_locks.h"
#include "engine/path_variables.h"
#include "engine/removal.h"
#include "engine/reports.h"
#include "engine/restore.h"
#include "platform/lab/lab_platform.h"
#include "platform/platform.h"
#include "platform/registry.h"
#include "settings/options.h"
#include "support/lab_builder.h"

namespace tarvolo::engine::test {

inline constexpr const char* kPc = "PC1";

// A registry subtree as text: "key path|value name" -> "type:hex bytes"; keys alone map to "".
using HiveDump = std::map<std::string, std::string>;

struct RecordedRow
{
    Msg msg;
    ReportBody body;
};

class RemovalTest : public ::testing::Test
{
protected:
    RemovalTest();
    ~RemovalTest() override;

    testsupport::LabBuilder& lab() { return m_builder; }
    labtool::HostSpec& pc() { return m_builder.host(kPc); }
    // Writes and installs the lab and resolves PC1's path variables; with latency every remote
    // operation costs the network's round trip, as on a LAN.
    void open(bool latency = false);
    platform::lab::LabPlatform& platform() { return *m_platform; }

    RemovalTarget target();
    RemovalResult remove(const std::string& line, const std::string& threat = "Bad Thing");
    ScriptOutcome run(const std::string& script, RemovalMode mode = RemovalMode::Act,
                      const std::string& threat = "Bad Thing");
    RestoreSummary restore(const std::string& threat = "Bad Thing");

    // PC1's share path of a local path ("C:\x" -> "\\PC1\C$\x").
    static std::string share(const std::string& local_path);
    bool host_file_exists(const std::string& local_path);
    std::vector<std::uint8_t> host_file(const std::string& local_path);
    std::optional<platform::RegValue> value(platform::RootKey root, const std::string& key, const std::string& name);
    bool key_exists(platform::RootKey root, const std::string& key);
    HiveDump dump(platform::RootKey root, const std::string& key);
    // The non-empty strings of PC1's PendingFileRenameOperations ("\??\C:\...").
    std::vector<std::string> pending_renames();
    // Every file of PC1's lab folder (its disks and hives) with its bytes: the whole computer.
    std::map<std::string, std::vector<std::uint8_t>> host_tree();

    std::filesystem::path quarantine_root() const { return m_dir.path() / "home" / "Quarantine" / "Signature Threats"; }
    std::filesystem::path threat_folder(const std::string& threat = "Bad Thing") const
    {
        return quarantine_root() / kPc / threat;
    }
    const std::filesystem::path& temp() const { return m_dir.path(); }

    settings::Options m_options;
    PathVariables m_vars;
    std::string m_sid;
    bool m_quarantine = true;
    ComputerLocks m_locks;
    std::stop_source m_stop;
    std::vector<RecordedRow> m_rows;

private:
    testsupport::TempDir m_dir;
    testsupport::LabBuilder m_builder;
    std::shared_ptr<platform::lab::LabPlatform> m_platform;
    std::optional<platform::ScopedPlatform> m_scope;
};

std::vector<std::uint8_t> bytes_of(const std::string& text);

} // namespace tarvolo::engine::test
