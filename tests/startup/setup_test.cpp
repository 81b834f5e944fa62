// What both front ends set up first: the console user's own hive file (made private on first use,
// kept private when the registry rewrites it), the options loaded from it with what was wrong in
// them, and the platform with or without a lab.
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "settings/app_state.h"
#include "startup/console_hive.h"
#include "startup/setup.h"
#include "support/lab_builder.h"

namespace tarvolo::startup::test {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& path)
{
    struct stat info
    {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0u;
}

void write_text(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class SetupTest : public ::testing::Test
{
protected:
    fs::path config() const { return m_dir.path() / "config" / "tarvolo"; }

    SetupOptions options(std::optional<fs::path> lab = std::nullopt) const
    {
        SetupOptions out;
        out.lab = std::move(lab);
        out.hive_file = console_hive_file(config());
        out.key_file = config() / "secret.key";
        out.apply_latency = false;
        out.external_check_ms = 0;
        return out;
    }

    // A hive holding these lines below Software\Tarvolo 4\Settings.
    void stored(const std::string& lines)
    {
        write_text(console_hive_file(config()), "Windows Registry Editor Version 5.00\r\n\r\n"
                                                "[HKEY_CURRENT_USER\\Software\\Tarvolo 4\\Settings]\r\n" +
                                                    lines);
    }

    testsupport::TempDir m_dir;
};

TEST_F(SetupTest, AFirstStartMakesAPrivateHiveAndLoadsTheDefaults)
{
    FrontEndSetup setup = set_up(options());
    ASSERT_TRUE(setup.ok()) << setup.error;
    EXPECT_FALSE(setup.with_lab);
    EXPECT_EQ(mode_of(config()), 0700u);
    EXPECT_EQ(mode_of(setup.hive_file), 0600u);
    EXPECT_FALSE(settings_load_failed(setup.settings_report));
    EXPECT_EQ(setup.settings->snapshot().MaxScan, 5);
    // The first run is no crash (asking for the database notice made the key), and a clean close
    // is remembered.
    EXPECT_TRUE(settings::ShowDatabaseNotice(setup.registry()));
    EXPECT_TRUE(settings::WasApplicationClosedOK(setup.registry()));
    EXPECT_TRUE(settings::WriteApplicationExitState(setup.registry()));
}

TEST_F(SetupTest, WhatOneStartStoresTheNextOneReadsAndTheFileStaysPrivate)
{
    {
        FrontEndSetup first = set_up(options());
        ASSERT_TRUE(first.ok()) << first.error;
        first.settings->update([](settings::Options& o) {
            o.MaxScan = 17;
            o.ScanADWARE = false;
        });
        ASSERT_TRUE(first.settings->save(first.registry()).ok());
        ASSERT_TRUE(settings::WriteApplicationExitState(first.registry()));
    }
    EXPECT_EQ(mode_of(console_hive_file(config())), 0600u) << "rewriting the hive keeps its permissions";
    FrontEndSetup second = set_up(options());
    ASSERT_TRUE(second.ok()) << second.error;
    EXPECT_TRUE(second.settings_report.product_key_found);
    EXPECT_EQ(second.settings->snapshot().MaxScan, 17);
    EXPECT_FALSE(second.settings->snapshot().ScanADWARE);
    EXPECT_TRUE(settings::WasApplicationClosedOK(second.registry()));
    // Now running: a kill from here on is remembered as a crash by the next start.
    FrontEndSetup third = set_up(options());
    EXPECT_FALSE(settings::WasApplicationClosedOK(third.registry()));
}

TEST_F(SetupTest, AHiveOthersCouldReadIsMadePrivate)
{
    stored("\"MaxScan\"=\"9\"\r\n");
    ::chmod(console_hive_file(config()).c_str(), 0644);
    FrontEndSetup setup = set_up(options());
    ASSERT_TRUE(setup.ok()) << setup.error;
    EXPECT_EQ(mode_of(setup.hive_file), 0600u);
    EXPECT_EQ(setup.settings->snapshot().MaxScan, 9);
}

struct LoadCase
{
    const char* name;
    const char* lines;
    bool failed;       // "Failed To Read Settings"
    const char* value; // the diagnostic names it
    int max_scan;      // as loaded
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingsLoad : public SetupTest, public ::testing::WithParamInterface<LoadCase>
{};

TEST_P(SettingsLoad, UnusableValuesGiveTheirDefaultAndAreNamed)
{
    const LoadCase& c = GetParam();
    stored(std::string(c.lines) + "\"PingResponse\"=\"7\"\r\n");
    FrontEndSetup setup = set_up(options());
    ASSERT_TRUE(setup.ok()) << setup.error;
    EXPECT_EQ(settings_load_failed(setup.settings_report), c.failed);
    if (c.failed) {
        ASSERT_EQ(setup.settings_report.diagnostics.size(), 1u);
        EXPECT_EQ(setup.settings_report.diagnostics.front().value, c.value);
    }
    EXPECT_EQ(setup.settings->snapshot().MaxScan, c.max_scan);
    EXPECT_EQ(setup.settings->snapshot().PingResponse, 7) << "the other options still load";
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsLoad,
    ::testing::Values(LoadCase{"InRange", "\"MaxScan\"=\"12\"\r\n", false, "", 12},
                      LoadCase{"OutOfRange", "\"MaxScan\"=\"500\"\r\n", true, "Settings\\MaxScan", 5},
                      LoadCase{"NotANumber", "\"MaxScan\"=\"many\"\r\n", true, "Settings\\MaxScan", 5},
                      LoadCase{"WrongType", "\"MaxScan\"=dword:0000000c\r\n", true, "Settings\\MaxScan", 5},
                      LoadCase{"Missing", "", false, "", 5}));

TEST_F(SetupTest, AHiveThatDoesNotReadIsReportedWithItsLineAndLeftAlone)
{
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n\"x\"=bogus\r\n";
    write_text(console_hive_file(config()), text);
    FrontEndSetup setup = set_up(options());
    ASSERT_TRUE(setup.ok()) << setup.error;
    EXPECT_TRUE(settings_load_failed(setup.settings_report));
    ASSERT_FALSE(setup.warnings.empty());
    EXPECT_NE(setup.warnings.front().find("hkcu.reg:4"), std::string::npos) << setup.warnings.front();
    EXPECT_FALSE(setup.settings->save(setup.registry()).ok());
    std::ifstream in(console_hive_file(config()), std::ios::binary);
    std::ostringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), text) << "a damaged hive is never written over";
}

TEST_F(SetupTest, ALabThatCannotBeOpenedLeavesTheUsersRegistry)
{
    FrontEndSetup setup = set_up(options(m_dir.path() / "no-lab"));
    ASSERT_TRUE(setup.ok()) << setup.error;
    EXPECT_FALSE(setup.with_lab);
    EXPECT_NE(setup.lab_error.find("no-lab"), std::string::npos);
    EXPECT_TRUE(settings::WriteApplicationExitState(setup.registry()));
}

TEST_F(SetupTest, WithALabTheConsoleUserKeepsTheSameHive)
{
    testsupport::LabBuilder builder(m_dir.path() / "lab");
    builder.write();
    {
        FrontEndSetup plain = set_up(options());
        plain.settings->update([](settings::Options& o) { o.MaxScan = 3; });
        ASSERT_TRUE(plain.settings->save(plain.registry()).ok());
    }
    FrontEndSetup setup = set_up(options(builder.dir()));
    ASSERT_TRUE(setup.ok()) << setup.error;
    EXPECT_TRUE(setup.with_lab);
    EXPECT_NE(setup.platform->model().console(), nullptr);
    EXPECT_EQ(setup.settings->snapshot().MaxScan, 3);
}

TEST_F(SetupTest, ANamedHiveFileMustExistUnlessItMayBeMade)
{
    SetupOptions named = options();
    named.hive_file = m_dir.path() / "elsewhere.reg";
    named.create_hive = false;
    EXPECT_FALSE(set_up(named).ok());
    named.create_hive = true;
    FrontEndSetup made = set_up(named);
    ASSERT_TRUE(made.ok()) << made.error;
    EXPECT_EQ(mode_of(named.hive_file), 0600u);
}

} // namespace
} // namespace tarvolo::startup::test
