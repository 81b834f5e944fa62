// tarvolo-cli itself (the built program, named by TARVOLO_CLI) on a tiny lab: the queue commands,
// the scan's exit code and counters, the results printout, the exit codes of bad input, the
// definitions lint, and scan -> dry run -> remove -> restore over planted threats.
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "labtool/definition_rows.h"
#include "labtool/planter.h"
#include "settings/options.h"
#include "store/store_files.h"
#include "store/threads_database.h"
#include "support/command_run.h"
#include "support/lab_builder.h"

namespace tarvolo::dispatch::test {
namespace {

using CliRun = testsupport::CommandRun;

std::string quoted(const std::string& text)
{
    return testsupport::shell_quoted(text);
}

std::size_t lines_with(const std::string& text, const std::string& part)
{
    std::istringstream in(text);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

class CliTest : public ::testing::Test
{
protected:
    CliTest()
    {
        testsupport::LabBuilder lab(m_dir.path() / "lab");
        lab.add_host("PC1");
        lab.add_host("PC2");
        lab.network().browse["WORKGROUP"] = {"PC1", "PC2"};
        lab.write();
    }

    // Runs the program with the temporary program folder and the lab; no TARVOLO_* variable of
    // the caller leaks in.
    CliRun cli(const std::string& args, bool with_lab = true, const std::string& home = "") const
    {
        const char* program = std::getenv("TARVOLO_CLI");
        CliRun run;
        if (program == nullptr) {
            ADD_FAILURE() << "TARVOLO_CLI is not set";
            return run;
        }
        std::string command =
            "env -u TARVOLO_LAB -u TARVOLO_HOME XDG_CONFIG_HOME=" + quoted((m_dir.path() / "config").string()) + " " +
            quoted(program) + " --home " + quoted(home.empty() ? (m_dir.path() / "home").string() : home);
        if (with_lab) {
            command += " --lab " + quoted((m_dir.path() / "lab").string());
        }
        command += " " + args;
        return testsupport::run_command(command);
    }

    std::filesystem::path write(const std::string& name, const std::string& text) const
    {
        const auto file = m_dir.path() / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    testsupport::TempDir m_dir;
};

TEST_F(CliTest, QueueAddListAndClear)
{
    const CliRun added = cli("queue add pc1 PC2 --domain WORKGROUP");
    ASSERT_EQ(added.code, 0) << added.output;
    EXPECT_NE(added.output.find("2 computer(s) added"), std::string::npos) << added.output;
    const CliRun listed = cli("queue list", false);
    ASSERT_EQ(listed.code, 0) << listed.output;
    EXPECT_EQ(lines_with(listed.output, "WORKGROUP"), 2u) << listed.output;
    EXPECT_NE(listed.output.find("PC1"), std::string::npos);
    EXPECT_NE(listed.output.find("10.0.0."), std::string::npos) << "names resolve through the lab";
    EXPECT_NE(listed.output.find("2 computer(s) in the machine queue"), std::string::npos);
    ASSERT_EQ(cli("queue clear", false).code, 0);
    EXPECT_NE(cli("queue list", false).output.find("0 computer(s) in the machine queue"), std::string::npos);
    // The program folder got its quarantine folder.
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.path() / "home" / "Quarantine" / "Signature Threats"));
}

TEST_F(CliTest, ImportKeepsTheGoodLinesAndNamesTheBadOnes)
{
    const auto list = write("hosts.txt", "PC1\nbad name\n\nPC2\n");
    const CliRun imported = cli("queue import " + quoted(list.string()) + " --no-resolve");
    EXPECT_EQ(imported.code, 1) << imported.output;
    EXPECT_NE(imported.output.find("hosts.txt:2:"), std::string::npos) << imported.output;
    EXPECT_NE(imported.output.find("2 computer(s) added"), std::string::npos) << imported.output;
    const auto csv = write("hosts.csv", "name,domain,ip\nPC1,LAB,10.0.0.10\nPC2,LAB,10.0.0\n");
    const CliRun from_csv = cli("queue import " + quoted(csv.string()));
    EXPECT_EQ(from_csv.code, 1);
    EXPECT_NE(from_csv.output.find("hosts.csv:3:"), std::string::npos) << from_csv.output;
    EXPECT_EQ(lines_with(cli("queue list", false).output, "Unknown"), 3u);
}

struct RangeCase
{
    const char* args;
    int code;
    const char* text;
};

class CliRange : public CliTest, public ::testing::WithParamInterface<RangeCase>
{};

TEST_P(CliRange, ValidatesItsAddresses)
{
    const CliRun run = cli(std::string("queue range ") + GetParam().args);
    EXPECT_EQ(run.code, GetParam().code) << run.output;
    EXPECT_NE(run.output.find(GetParam().text), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, CliRange,
                         ::testing::Values(RangeCase{"10.0.0.5 10.0.0.1", 1, "is above TO"},
                                           RangeCase{"10.0.0 10.0.0.1", 1, "is not a dotted IPv4 address"},
                                           RangeCase{"10.0.0.1 10.0.0.300", 1, "TO \"10.0.0.300\""},
                                           RangeCase{"10.0.0.0 10.1.0.0", 1, "at most 65536"},
                                           RangeCase{"10.0.0.1", 1, "TO"},
                                           RangeCase{"10.0.0.10 10.0.0.12", 0, "3 computer(s) added"}));

TEST_F(CliTest, ScanEndsWithItsCountersAndResultsPrintAsCsv)
{
    ASSERT_EQ(cli("queue domain WORKGROUP").code, 0);
    const CliRun scan = cli("scan --start-pause 0");
    ASSERT_EQ(scan.code, 0) << scan.output;
    EXPECT_NE(scan.output.find("Scanned 2 of 2 Computers(s)"), std::string::npos) << scan.output;
    EXPECT_NE(scan.output.find("Computer(s) Failed"), std::string::npos);
    EXPECT_NE(scan.output.find("Total Time: "), std::string::npos);

    const CliRun csv = cli("results scanstatistics --format csv", false);
    ASSERT_EQ(csv.code, 0) << csv.output;
    EXPECT_EQ(csv.output.rfind("DomainName,MachineName,ScanType,ScanStatus,", 0), 0u) << csv.output;
    EXPECT_EQ(lines_with(csv.output, "WORKGROUP,PC"), 2u) << csv.output;
    const CliRun json = cli("results FoundMalware --format json", false);
    EXPECT_EQ(json.code, 0);
    EXPECT_EQ(json.output.substr(0, 1), "[");
}

TEST_F(CliTest, ExitCodesTellUsageFromUnavailable)
{
    EXPECT_EQ(cli("nosuchcommand").code, 1);
    EXPECT_EQ(cli("scan --max-scan 0").code, 1);
    EXPECT_EQ(cli("scan", false).code, 1); // no lab named
    EXPECT_EQ(cli("results NoSuchTable", false).code, 1);
    const CliRun missing = cli("--lab " + quoted((m_dir.path() / "nolab").string()) + " scan", false);
    EXPECT_EQ(missing.code, 2) << missing.output;
    EXPECT_EQ(cli("queue list", false, "/proc/none").code, 2);
    const CliRun empty = cli("scan --start-pause 0");
    EXPECT_EQ(empty.code, 0) << empty.output;
    EXPECT_NE(empty.output.find("the machine queue is empty"), std::string::npos);
}

// PC1 holds one threat found by a file and one found by a registry item, both planted from the
// shipped built-in definitions.
class CliRemovalTest : public CliTest
{
protected:
    CliRemovalTest()
    {
        std::filesystem::remove_all(m_dir.path() / "lab");
        const char* source = std::getenv("TARVOLO_SOURCE_DIR");
        const auto definitions =
            std::filesystem::path(source != nullptr ? source : ".") / "data" / "definitions" / "builtin.json";
        std::vector<platform::lab::Diagnostic> diags;
        std::vector<labtool::DefinitionRow> rows;
        EXPECT_TRUE(labtool::load_definition_rows(definitions, rows, diags)) << definitions;
        testsupport::LabBuilder lab(m_dir.path() / "lab");
        labtool::HostSpec& host = lab.add_host("PC1");
        // Each candidate is tried on a scratch host first so that only the wanted kinds reach PC1.
        testsupport::LabBuilder scratch(m_dir.path() / "scratch");
        for (std::size_t i = 0; i < rows.size() && (m_file_threat.empty() || m_key_threat.empty()); ++i) {
            const labtool::DefinitionRow& row = rows[i];
            const labtool::PlantResult trial =
                labtool::plant_definition(scratch.add_host("T" + std::to_string(i)), row);
            if (!trial.planted || trial.items.size() != 1) {
                continue;
            }
            const std::string& kind = trial.items[0].kind;
            const bool file = m_file_threat.empty() && kind == "file";
            const bool key = m_key_threat.empty() && (kind == "key" || kind == "value");
            if (!file && !key) {
                continue;
            }
            const labtool::PlantResult planted = labtool::plant_definition(host, row);
            if (!planted.planted || planted.items.size() != 1 || planted.items[0].kind != kind) {
                ADD_FAILURE() << row.name << " planted differently on PC1";
                continue;
            }
            (file ? m_file_threat : m_key_threat) = row.name;
            (file ? m_file_type : m_key_type) = row.type;
        }
        EXPECT_FALSE(m_file_threat.empty()) << "no built-in definition plants a single file";
        EXPECT_FALSE(m_key_threat.empty()) << "no built-in definition plants a single registry item";
        lab.network().browse["WORKGROUP"] = {"PC1"};
        lab.write();
    }

    std::string m_file_threat;
    std::string m_key_threat;
    std::string m_file_type;
    std::string m_key_type;
};

TEST_F(CliRemovalTest, StoredSettingsAreHonouredByEveryJob)
{
    ASSERT_FALSE(m_file_threat.empty());
    // The file threat's type is not scanned for: neither scan nor scan-one finds it.
    const std::string option = m_file_type == "PEERTOPEER" ? std::string("ScanPEERTOPEERAPP")
                               : m_file_type == "SPECIAL"  ? std::string("ScanMSN")
                                                           : "Scan" + m_file_type;
    const CliRun set = cli("settings set " + option + " off", false);
    ASSERT_EQ(set.code, 0) << set.output;
    EXPECT_NE(set.output.find("Settings\\" + option + " = 0"), std::string::npos) << set.output;
    EXPECT_EQ(cli("settings get " + option, false).output, "0\n");
    const int expected = m_key_type == m_file_type ? 0 : 1;

    ASSERT_EQ(cli("queue add PC1 --domain WORKGROUP").code, 0);
    const CliRun scan = cli("scan --start-pause 0");
    ASSERT_EQ(scan.code, 0) << scan.output;
    EXPECT_NE(scan.output.find(std::to_string(expected) + " Malware Infection(s) Found"), std::string::npos)
        << scan.output;
    EXPECT_EQ(lines_with(cli("results FoundMalware --format csv", false).output, m_file_threat), 0u);
    const CliRun one = cli("scan-one PC1");
    ASSERT_EQ(one.code, 0) << one.output;
    EXPECT_NE(one.output.find("PC1: " + std::to_string(expected) + " malware infection(s) found"), std::string::npos)
        << one.output;

    // Back to the default: found again.
    ASSERT_EQ(cli("settings reset " + option, false).code, 0);
    const CliRun again = cli("scan --start-pause 0");
    EXPECT_NE(again.output.find("2 Malware Infection(s) Found"), std::string::npos) << again.output;
}

TEST_F(CliTest, SettingsAreTypedRangeCheckedAndSecretsStayOffTheCommandLine)
{
    const struct
    {
        const char* args;
        int code;
        const char* output;
    } cases[] = {
        {"settings set MaxScan 12", 0, "Settings\\MaxScan = 12"},
        {"settings get maxscan", 0, "12\n"},
        {"settings set MaxScan 500", 1, "outside 1 to 100"},
        {"settings set AttachmentFormat xml", 0, "Settings\\AttachmentFormat = 2 (XML)"},
        {"settings set ProxyPort 8080", 1, "names more than one option"},
        {"settings set 'LiveUpdateSettings\\ProxyPort' 8081", 0, "LiveUpdateSettings\\ProxyPort = 8081"},
        {"settings set NoSuchOption 1", 1, "no option is named"},
        {"settings set MailPassword hunter2", 1, "never taken from the command line"},
        {"settings set MailPassword --from-env TARVOLO_TEST_NO_SUCH_VARIABLE", 1, "is not set"},
        {"settings set UpdateScanResult 0", 1, "cannot be set to 0"},
        {"settings set FileLevelScanning 1", 0, "Settings\\FileAndRegistryLevelScanning = 0"},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args, false);
        EXPECT_EQ(run.code, c.code) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << c.args << "\n" << run.output;
    }
    // A secret from the environment is stored sealed and shown masked.
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    ASSERT_EQ(cli("settings set MailPassword --from-env HOME", false).code, 0);
    const CliRun listed = cli("settings list", false);
    EXPECT_EQ(listed.code, 0);
    EXPECT_NE(listed.output.find("Settings\\MailPassword"), std::string::npos);
    EXPECT_NE(listed.output.find("********"), std::string::npos);
    EXPECT_EQ(listed.output.find(std::string(home) + " "), std::string::npos) << listed.output;
    const auto hive = m_dir.path() / "config" / "tarvolo" / "hkcu.reg";
    EXPECT_EQ(std::filesystem::status(hive).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A settings file of one's own serves every job; one that is not there is refused.
    const CliRun missing = cli("--settings " + quoted((m_dir.path() / "none.reg").string()) + " scan");
    EXPECT_EQ(missing.code, 1) << missing.output;
    EXPECT_NE(missing.output.find("no such file"), std::string::npos);
}

TEST_F(CliRemovalTest, ScanRemoveQuarantineAndRestore)
{
    ASSERT_FALSE(m_file_threat.empty());
    ASSERT_FALSE(m_key_threat.empty());
    ASSERT_EQ(cli("queue add PC1 --domain WORKGROUP").code, 0);
    const CliRun scan = cli("scan --start-pause 0");
    ASSERT_EQ(scan.code, 0) << scan.output;
    EXPECT_NE(scan.output.find("2 Malware Infection(s) Found"), std::string::npos) << scan.output;

    const CliRun removed = cli("remove --start-pause 0");
    ASSERT_EQ(removed.code, 0) << removed.output;
    EXPECT_NE(removed.output.find("Removing 2 of "), std::string::npos) << removed.output;
    EXPECT_NE(removed.output.find("0 Computer(s) Failed"), std::string::npos) << removed.output;
    EXPECT_NE(removed.output.find("Last Operation Completed Successfully"), std::string::npos);
    // The detected threats are gone from the table, so a second removal has nothing to do.
    const CliRun again = cli("remove --start-pause 0");
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_NE(again.output.find("no detected threats to remove"), std::string::npos) << again.output;

    const CliRun clean = cli("scan --start-pause 0");
    ASSERT_EQ(clean.code, 0) << clean.output;
    EXPECT_NE(clean.output.find("0 Malware Infection(s) Found"), std::string::npos) << clean.output;

    const CliRun listed = cli("quarantine list", false);
    ASSERT_EQ(listed.code, 0) << listed.output;
    EXPECT_EQ(lines_with(listed.output, m_file_threat), 1u) << listed.output;
    EXPECT_EQ(lines_with(listed.output, m_key_threat), 1u) << listed.output;
    EXPECT_EQ(lines_with(listed.output, "PC1"), 2u) << listed.output;

    // Nothing matching is not an error.
    const CliRun none = cli("restore --computer PC9 --start-pause 0");
    EXPECT_EQ(none.code, 0) << none.output;
    EXPECT_NE(none.output.find("no quarantined item matches"), std::string::npos) << none.output;

    const std::string& threat = m_file_threat;
    const CliRun restored = cli("restore --computer pc1 --threat " + quoted(threat) + " --start-pause 0");
    ASSERT_EQ(restored.code, 0) << restored.output;
    EXPECT_NE(restored.output.find("1 Malware Restored"), std::string::npos) << restored.output;
    EXPECT_NE(restored.output.find("Restore 1 of 1 Threat(s)"), std::string::npos) << restored.output;
    EXPECT_NE(restored.output.find("Restoring Malware from Quarantine Complete"), std::string::npos);
    // The file is back, the registry threat was not restored.
    ASSERT_EQ(cli("scan --start-pause 0").code, 0);
    const CliRun found = cli("results FoundMalware --format csv", false);
    EXPECT_EQ(lines_with(found.output, m_file_threat), 1u) << found.output;
    EXPECT_EQ(lines_with(found.output, m_key_threat), 0u) << found.output;
    // The restore leaves the quarantine rows as they were.
    EXPECT_EQ(lines_with(cli("quarantine list", false).output, "PC1"), 2u);
}

TEST_F(CliRemovalTest, DryRunListsEachLineAndChangesNothing)
{
    ASSERT_EQ(cli("queue add PC1 --domain WORKGROUP").code, 0);
    ASSERT_EQ(cli("scan --start-pause 0").code, 0);
    const auto snapshot = [this] {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path() / "lab")) {
            // The lab's own lock files are no part of a computer.
            if (entry.is_regular_file() && entry.path().filename() != ".lock") {
                std::ifstream in(entry.path(), std::ios::binary);
                files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
            }
        }
        return files;
    };
    const auto before = snapshot();
    const CliRun dry = cli("remove --dry-run --start-pause 0");
    ASSERT_EQ(dry.code, 0) << dry.output;
    EXPECT_EQ(lines_with(dry.output, "PC1 (WORKGROUP): " + m_file_threat), 1u) << dry.output;
    EXPECT_EQ(lines_with(dry.output, "PC1 (WORKGROUP): " + m_key_threat), 1u) << dry.output;
    EXPECT_GE(lines_with(dry.output, ": would delete "), 2u) << dry.output;
    EXPECT_NE(dry.output.find("dry run: nothing was changed on any computer"), std::string::npos) << dry.output;
    EXPECT_EQ(snapshot(), before) << "the dry run changed the lab";
    // The threats are still detected and nothing was quarantined: the real removal still has both.
    EXPECT_EQ(lines_with(cli("results FoundMalware --format csv", false).output, "PC1"), 2u);
    EXPECT_NE(cli("quarantine list", false).output.find("no quarantine items"), std::string::npos);
}

TEST_F(CliTest, DefinitionsLintNamesEachProblemAndImportRefusesErrors)
{
    const auto refused = write("refused.json", R"([{"ThreadName": "TVD.Worm.Bad", "TypeName": "WORM", "RiskLevel": "5",
        "ExistsList": "[EXISTS_FILE]=%winsys%\\bad.exe", "ActionList": "[FILE_DEL]=%winsys%\\bad.exe\r\n[DIR_DEL]=%winsys%"}])");
    const CliRun lint = cli("definitions lint " + quoted(refused.string()), false);
    EXPECT_EQ(lint.code, 1) << lint.output;
    EXPECT_NE(lint.output.find("error: TVD.Worm.Bad: ActionList line 2: [DIR_DEL] '%winsys%' is a protected place "
                               "(the system folder)"),
              std::string::npos)
        << lint.output;
    const CliRun import = cli("definitions import " + quoted(refused.string()), false);
    EXPECT_EQ(import.code, 1) << import.output;
    EXPECT_NE(import.output.find("was imported"), std::string::npos) << import.output;
    EXPECT_EQ(cli("definitions list", false).output.find("TVD.Worm.Bad"), std::string::npos);

    const auto questioned = write("questioned.json", R"([{"ThreadName": "TVD.Worm.Odd", "TypeName": "WORM",
        "RiskLevel": "5", "ExistsList": "[EXISTS_FILE]=%winsys%\\odd.exe", "ActionList": "[FILE_DEL]=%winsys%\\other.exe"}])");
    const CliRun warned = cli("definitions lint " + quoted(questioned.string()), false);
    EXPECT_EQ(warned.code, 0) << warned.output;
    EXPECT_EQ(lines_with(warned.output, "warning: TVD.Worm.Odd: ActionList line 1: [FILE_DEL]"), 1u) << warned.output;
    const CliRun taken = cli("definitions import " + quoted(questioned.string()), false);
    EXPECT_EQ(taken.code, 0) << taken.output;
    EXPECT_NE(taken.output.find("warning: "), std::string::npos) << taken.output;
    EXPECT_NE(cli("definitions list", false).output.find("TVD.Worm.Odd"), std::string::npos);
    // The stored set can be checked as well.
    const CliRun stored = cli("definitions lint", false);
    EXPECT_EQ(stored.code, 0) << stored.output;
}

TEST_F(CliTest, RemoveQuarantineListAndRestoreWithNothingThere)
{
    const CliRun listed = cli("quarantine list", false);
    EXPECT_EQ(listed.code, 0) << listed.output;
    EXPECT_NE(listed.output.find("no quarantine items"), std::string::npos) << listed.output;
    const CliRun restored = cli("restore");
    EXPECT_EQ(restored.code, 0) << restored.output;
    EXPECT_NE(restored.output.find("no quarantine items"), std::string::npos) << restored.output;
    const CliRun removed = cli("remove --start-pause 0");
    EXPECT_EQ(removed.code, 0) << removed.output;
    EXPECT_NE(removed.output.find("no detected threats to remove"), std::string::npos) << removed.output;
    EXPECT_EQ(cli("remove", false).code, 1);  // no lab named
    EXPECT_EQ(cli("restore", false).code, 1); // no lab named
    EXPECT_EQ(cli("quarantine").code, 1);     // the list subcommand is required
}

} // namespace
} // namespace tarvolo::dispatch::test

namespace tarvolo::dispatch::test {
namespace {

// A list that is not UTF-8 text, a terminal escape and a huge line: refused with their line
// numbers and quoted harmlessly; a store that holds such bytes anyway (an older program, another
// tool) still prints and exports as text.
TEST_F(CliTest, TextThatIsNotUtf8IsRefusedOnImportAndPrintedSafelyFromTheStore)
{
    const auto list = write("q.txt", "\xC4\xD6\xDCPC\nPC1\n\x1b]0;owned\x07\n" + std::string(200'000, 'A') + "\n");
    const CliRun imported = cli("queue import " + quoted(list.string()) + " --no-resolve");
    EXPECT_EQ(imported.code, 1) << imported.output;
    EXPECT_NE(imported.output.find("q.txt:1: byte 1 of the line is not UTF-8 text"), std::string::npos)
        << imported.output;
    EXPECT_NE(imported.output.find("q.txt:3:"), std::string::npos);
    EXPECT_NE(imported.output.find("q.txt:4:"), std::string::npos);
    EXPECT_EQ(imported.output.find('\x1b'), std::string::npos) << "no escape reaches the terminal";
    EXPECT_LT(imported.output.size(), 4000u) << "the huge line is not echoed whole";
    EXPECT_NE(imported.output.find("1 computer(s) added"), std::string::npos);

    {
        store::TThreadsDatabaseDM dm(m_dir.path() / "home");
        ASSERT_TRUE(dm.OpenDatabase(store::data_folder_of(m_dir.path() / "home"),
                                    settings::Options::defaults().DatabasePassword));
        ASSERT_TRUE(
            dm.session()
                ->append(store::Table::Status, {"\xC4\xD6\xDC", "PC\xFF", "\x1b[2J\x1b]0;owned\x07", "t", "n", "s"})
                .ok());
    }
    const CliRun json = cli("results Status --format json", false);
    ASSERT_EQ(json.code, 0) << json.output;
    const auto parsed = nlohmann::json::parse(json.output, nullptr, false);
    ASSERT_TRUE(parsed.is_array()) << json.output;
    EXPECT_EQ(parsed.at(0).at("MachineName"), "PC\xEF\xBF\xBD");
    const CliRun table = cli("results Status", false);
    ASSERT_EQ(table.code, 0) << table.output;
    EXPECT_EQ(table.output.find('\x1b'), std::string::npos) << "the table escapes control characters";
    EXPECT_NE(table.output.find("\\x1b[2J"), std::string::npos) << table.output;
    for (const char* format : {"json", "xml", "html", "csv", "xlsx"}) {
        const auto out = m_dir.path() / (std::string("status.") + format);
        const CliRun exported =
            cli("export Status --format " + std::string(format) + " --out " + quoted(out.string()), false);
        EXPECT_EQ(exported.code, 0) << format << ": " << exported.output;
    }
    EXPECT_TRUE(nlohmann::json::parse(std::ifstream(m_dir.path() / "status.json"), nullptr, false).is_array());
}

// A program folder takes one job at a time: a second process's job is refused at once, naming the
// process that runs the first, while reading commands go on; the first job's rows stay.
class CliJobLockTest : public CliTest
{
protected:
    CliJobLockTest()
    {
        testsupport::LabBuilder lab(m_dir.path() / "lab");
        lab.add_host("FAST");
        // Every remote call waits a second: the scan of SLOW lasts until it is interrupted.
        lab.add_host("SLOW").config.rtt_ms = 1000;
        lab.network().browse["WORKGROUP"] = {"FAST", "SLOW"};
        lab.write();
    }

    ~CliJobLockTest() override
    {
        if (m_first > 0) {
            ::kill(m_first, SIGKILL);
            ::waitpid(m_first, nullptr, 0);
        }
    }

    // The first job, in the background; its output goes to a file.
    void start_first(const std::string& args)
    {
        const char* program = std::getenv("TARVOLO_CLI");
        ASSERT_NE(program, nullptr);
        const std::string command =
            "exec env -u TARVOLO_LAB -u TARVOLO_HOME XDG_CONFIG_HOME=" + quoted((m_dir.path() / "config").string()) +
            " " + quoted(program) + " --home " + quoted((m_dir.path() / "home").string()) + " --lab " +
            quoted((m_dir.path() / "lab").string()) + " " + args + " >" +
            quoted((m_dir.path() / "first.out").string()) + " 2>&1 </dev/null";
        m_first = ::fork();
        ASSERT_GE(m_first, 0);
        if (m_first == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    int wait_first()
    {
        int status = 0;
        ::waitpid(m_first, &status, 0);
        m_first = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t m_first = -1;
};

TEST_F(CliJobLockTest, ASecondJobIsRefusedWithTheHoldersProcessIdAndReadingGoesOn)
{
    ASSERT_EQ(cli("queue add FAST SLOW --domain WORKGROUP").code, 0);
    start_first("scan --start-pause 0");
    // Until FAST's rows are in the store and SLOW still runs (a generous bound, not a timing).
    bool fast_done = false;
    for (int i = 0; i < 600 && !fast_done; ++i) {
        const CliRun rows = cli("results ScanStatistics --format csv", false);
        fast_done = rows.code == 0 && lines_with(rows.output, "FAST") == 1;
        if (!fast_done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_TRUE(fast_done) << "the first job did not get to its first computer's rows";

    for (const char* second : {"scan --start-pause 0", "remove --start-pause 0", "scan-one FAST"}) {
        const CliRun refused = cli(second);
        EXPECT_EQ(refused.code, 4) << second << ": " << refused.output;
        EXPECT_NE(refused.output.find("process id " + std::to_string(m_first)), std::string::npos)
            << second << ": " << refused.output;
    }
    const CliRun listed = cli("queue list", false);
    EXPECT_EQ(listed.code, 0) << listed.output;
    EXPECT_NE(listed.output.find("2 computer(s) in the machine queue"), std::string::npos) << listed.output;
    const CliRun exported = cli("export Status --format csv --out " + quoted((m_dir.path() / "s.csv").string()), false);
    EXPECT_EQ(exported.code, 0) << exported.output;

    ::kill(m_first, SIGINT);
    EXPECT_EQ(wait_first(), 3) << "the first job ends by its abort";
    const CliRun rows = cli("results ScanStatistics --format csv", false);
    EXPECT_EQ(lines_with(rows.output, "FAST"), 1u) << "the first job's rows are intact: " << rows.output;
    // The lock went with the job.
    const CliRun again = cli("scan-one FAST");
    EXPECT_EQ(again.code, 0) << again.output;
}

} // namespace
} // namespace tarvolo::dispatch::test
