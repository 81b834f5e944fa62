// "tarvolo-cli export" (the built program, named by TARVOLO_CLI): a scanned lab's tables and grids
// written in every format, and bad names, formats and files refused with exit code 1 and no file.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "support/command_run.h"
#include "support/lab_builder.h"

namespace tarvolo::dispatch::test {
namespace {

using ExportRun = testsupport::CommandRun;

std::string quoted(const std::string& text)
{
    return testsupport::shell_quoted(text);
}

// Binary mode keeps the CSV's \r\n line ends intact for the checks that search for them.
std::string read_file(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CliExportTest : public ::testing::Test
{
protected:
    CliExportTest()
    {
        // A lab of two hosts, both in the WORKGROUP browse list, is written to disk before any
        // command runs.
        testsupport::LabBuilder lab(m_dir.path() / "lab");
        lab.add_host("PC1");
        lab.add_host("PC2");
        lab.network().browse["WORKGROUP"] = {"PC1", "PC2"};
        lab.write();
        // The output folder must exist, because files_in_out iterates it.
        std::filesystem::create_directories(out_dir());
    }

    // The program on the temporary program folder and lab; no TARVOLO_* variable of the caller
    // leaks in.
    ExportRun cli(const std::string& args) const
    {
        // When TARVOLO_CLI is unset, the test fails and a default ExportRun is returned without
        // running anything.
        ExportRun run;
        const char* program = std::getenv("TARVOLO_CLI");
        if (program == nullptr) {
            ADD_FAILURE() << "TARVOLO_CLI is not set";
            return run;
        }
        // env -u removes the two TARVOLO variables and XDG_CONFIG_HOME points into the temporary
        // folder. args is appended unquoted, so callers must quote any paths they pass.
        const std::string command =
            "env -u TARVOLO_LAB -u TARVOLO_HOME XDG_CONFIG_HOME=" + quoted((m_dir.path() / "config").string()) + " " +
            quoted(program) + " --home " + quoted((m_dir.path() / "home").string()) + " --lab " +
            quoted((m_dir.path() / "lab").string()) + " " + args + "";
        return testsupport::run_command(command);
    }

    std::filesystem::path out_dir() const { return m_dir.path() / "out"; }

    // Counts the entries directly in out_dir, without descending into subfolders.
    std::size_t files_in_out() const
    {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(out_dir()), std::filesystem::directory_iterator()));
    }

    testsupport::TempDir m_dir;
};

TEST_F(CliExportTest, ScannedTablesAndGridsInEveryFormat)
{
    // The export cases need a queued and scanned lab, so both commands must succeed first.
    ASSERT_EQ(cli("queue domain WORKGROUP").code, 0);
    const ExportRun scan = cli("scan --start-pause 0");
    ASSERT_EQ(scan.code, 0) << scan.output;

    struct Case
    {
        const char* args; // before --out
        const char* file;
        const char* starts_with;
    };
    // Table and format names are given in mixed case, and one grid is named by its display name in
    // quotes. Without --format, the format follows the file extension, as with stats.xml.
    const Case cases[] = {
        {"ScanSTATISTICS --format CSV", "stats.csv", "DomainName,MachineName,ScanType"},
        {"scanstatistics --format json", "stats.json", "["},
        {"scanstatistics", "stats.xml", "<?xml"},
        {"scanstatistics --format html", "stats.htm", "<!DOCTYPE html>"},
        {"scanstatistics --format Xlsx", "stats.xlsx", "PK"},
        {"--grid ScanStatistics --format excel", "ScanningStatistics.xls", "PK"},
        {"--grid \"scanning statistics\" --format xml", "grid.xml", "<?xml"},
        {"--grid ScanStatistics", "grid.html", "<!DOCTYPE html>"},
    };
    for (const auto& c : cases) {
        const auto file = out_dir() / c.file;
        const ExportRun run = cli(std::string("export ") + c.args + " --out " + quoted(file.string()));
        EXPECT_EQ(run.code, 0) << c.args << ": " << run.output;
        // Two rows are expected, one per host.
        EXPECT_NE(run.output.find("2 row(s) of "), std::string::npos) << c.args << ": " << run.output;
        // rfind with position 0 is a starts-with test on the file's contents.
        EXPECT_EQ(read_file(file).rfind(c.starts_with, 0), 0U) << c.args;
    }
    // Exactly one file per case, and no other, may remain.
    EXPECT_EQ(files_in_out(), std::size(cases)) << "no partial file is left";

    const auto csv = read_file(out_dir() / "stats.csv");
    // Each host's row follows a CRLF and begins with its domain and machine name.
    EXPECT_NE(csv.find("\r\nWORKGROUP,PC1,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\nWORKGROUP,PC2,"), std::string::npos) << csv;
    const auto json = nlohmann::json::parse(read_file(out_dir() / "stats.json"), nullptr, false);
    ASSERT_TRUE(json.is_array());
    EXPECT_EQ(json.size(), 2U);
    const std::string grid = read_file(out_dir() / "grid.html");
    EXPECT_NE(grid.find("<th>Detected Infections</th>"), std::string::npos) << grid;
    EXPECT_EQ(grid.find("Malware Threats"), std::string::npos) << "a hidden column";
}

struct BadExport
{
    const char* args; // {out} stands for the output file
    const char* text;
};

// Lets googletest print a case as its argument string in test output.
void PrintTo(const BadExport& c, std::ostream* out)
{
    *out << c.args;
}

class CliBadExport : public CliExportTest, public ::testing::WithParamInterface<BadExport>
{};

TEST_P(CliBadExport, IsRefusedWithNoFileLeft)
{
    std::string args = GetParam().args;
    const std::string out = quoted((out_dir() / "export.csv").string());
    // Replaces the first "{out}" (five characters) with the quoted path. "{out}/missing.csv" thus
    // names a file beneath export.csv, which does not exist as a folder, so the file cannot be
    // created.
    if (const auto at = args.find("{out}"); at != std::string::npos) {
        args.replace(at, 5, out);
    }
    const ExportRun run = cli("export " + args);
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find(GetParam().text), std::string::npos) << run.output;
    // A refused export must leave no file, not even a partial one.
    EXPECT_EQ(files_in_out(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadExport,
    ::testing::Values(BadExport{"NoSuchTable --out {out}", "no table \"NoSuchTable\"; the tables are: Threads"},
                      BadExport{"Status --format pdf --out {out}", "--format \"pdf\" is not one of html, xlsx"},
                      BadExport{"Status --format excel --out {out}", "is not one of html, xlsx, xml, csv or json"},
                      BadExport{"--grid ScanStatistics --format csv --out {out}", "is not one of html, excel or xml"},
                      BadExport{"--grid NoSuchGrid --out {out}", "no grid \"NoSuchGrid\""},
                      BadExport{"Status --grid ScanStatistics --out {out}", "either a TABLE or a --grid"},
                      BadExport{"--format csv --out {out}", "either a TABLE or a --grid"},
                      BadExport{"Status --format csv", "--out is required"},
                      BadExport{"Status --out {out}/missing.csv", "could not be created"},
                      BadExport{"--grid FailedTasks --format xml --out {out}/missing.xml", "could not be created"},
                      BadExport{"Status --format xlsx --out {out}/missing.xlsx", "could not be created"}));

TEST_F(CliExportTest, ExtensionlessNameWithoutFormatIsRefused)
{
    // With no extension and no --format, the export is refused and no file is written.
    const ExportRun run = cli("export Status --out " + quoted((out_dir() / "export").string()));
    EXPECT_EQ(run.code, 1) << run.output;
    EXPECT_NE(run.output.find("names no export format"), std::string::npos) << run.output;
    EXPECT_EQ(files_in_out(), 0U);
}

} // namespace
} // namespace tarvolo::dispatch::test
