// The shipped console itself (TARVOLO_CONSOLE), started offscreen as a new user would start it:
// fresh configuration (the database notice turned off), runtime and program folders and a copy of
// the sample lab. A first start asks nothing and "/scanlocal" scans on its own; a console killed
// while it runs asks about the crash, once, at its next start, unless the start is a scheduled one
// (/SCANONLY), which asks nothing and scans the item; a second scheduled start goes to the running
// copy. What the console
// asked is read from its log (-FORCELOG).
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/lab_builder.h"

namespace tarvolo::app::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class ConsoleProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* program = std::getenv("TARVOLO_CONSOLE");
        const char* source = std::getenv("TARVOLO_SOURCE_DIR");
        if (program == nullptr || source == nullptr) {
            GTEST_FAIL() << "TARVOLO_CONSOLE and TARVOLO_SOURCE_DIR are set by ctest";
        }
        m_program = QString::fromLocal8Bit(program);
        std::error_code ec;
        fs::copy(fs::path(source) / "examples" / "lab", m_dir.path() / "lab", fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        fs::create_directories(m_dir.path() / "run");
        ::chmod((m_dir.path() / "run").c_str(), 0700);
        // The user said earlier not to show the database notice again: it would wait for OK.
        const fs::path config = m_dir.path() / "config" / "tarvolo";
        fs::create_directories(config);
        ::chmod((m_dir.path() / "config").c_str(), 0700);
        ::chmod(config.c_str(), 0700);
        std::ofstream(config / "hkcu.reg", std::ios::binary)
            << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tarvolo 4\\Settings]\r\n"
               "\"ShowDatabaseNotice\"=dword:00000000\r\n";
        ::chmod((config / "hkcu.reg").c_str(), 0600);
    }

    void TearDown() override
    {
        if (m_console) {
            m_console->kill();
            m_console->waitForFinished(10000);
        }
    }

    // Every folder the console uses is this test's own.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
        env.insert(QStringLiteral("TARVOLO_HOME"), path("home"));
        env.insert(QStringLiteral("TARVOLO_LAB"), path("lab"));
        return env;
    }

    // tarvolo-cli (TARVOLO_CLI) on the same folders; its exit code.
    int cli(const QStringList& arguments) const
    {
        const char* program = std::getenv("TARVOLO_CLI");
        if (program == nullptr) {
            ADD_FAILURE() << "TARVOLO_CLI is set by ctest";
            return -1;
        }
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QString::fromLocal8Bit(program), arguments);
        if (!process.waitForFinished(120000)) {
            ADD_FAILURE() << "tarvolo-cli did not end";
            return -1;
        }
        const QByteArray output = process.readAll();
        if (process.exitCode() != 0) {
            std::cerr << output.toStdString();
        }
        return process.exitCode();
    }

    // A second copy of the console with `arguments`; its exit code.
    int second_copy(const QStringList& arguments) const
    {
        QProcess second;
        second.setProcessEnvironment(environment());
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(m_program, arguments);
        if (!second.waitForFinished(90000)) {
            ADD_FAILURE() << "the second copy did not end";
            second.kill();
            second.waitForFinished();
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    std::string hive() const
    {
        std::ifstream in(m_dir.path() / "config" / "tarvolo" / "hkcu.reg", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    QString path(const char* name) const { return QString::fromStdString((m_dir.path() / name).string()); }

    void start(const QStringList& arguments)
    {
        m_console = std::make_unique<QProcess>();
        m_console->setProcessEnvironment(environment());
        m_console->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_console->start(m_program, arguments);
        ASSERT_TRUE(m_console->waitForStarted(30000)) << m_console->errorString().toStdString();
    }

    // As a crash or a power cut ends it: no clean close.
    void kill()
    {
        m_console->kill();
        ASSERT_TRUE(m_console->waitForFinished(30000));
        m_console.reset();
    }

    std::string log() const
    {
        std::ifstream in(m_dir.path() / "home" / "tarvolo.Log", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Rows of ScanStatistics, read as another program would while the console runs.
    int statistics_rows() const
    {
        const fs::path file = m_dir.path() / "home" / "DATA" / "Tarvolo.db";
        std::error_code ec;
        if (!fs::exists(file, ec)) {
            return 0;
        }
        sqlite3* db = nullptr;
        int rows = 0;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM ScanStatistics", -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW) {
                rows = sqlite3_column_int(statement, 0);
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return rows;
    }

    template <class Done>
    bool wait_for(Done done, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end || m_console->state() == QProcess::NotRunning) {
                return done();
            }
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    testsupport::TempDir m_dir;
    QString m_program;
    std::unique_ptr<QProcess> m_console;
};

TEST_F(ConsoleProgramTest, AFirstStartScansAloneAndAKilledConsoleAsksAboutTheCrashOnceAtItsNextStart)
{
    start({QStringLiteral("/scanlocal"), QStringLiteral("-FORCELOG")});
    ASSERT_TRUE(wait_for([&] { return statistics_rows() >= 1; }, 180s))
        << "the local scan did not run; the console asked:\n"
        << log();
    EXPECT_EQ(count_of(log(), ",Dialog,"), 0u) << log();
    EXPECT_TRUE(fs::is_regular_file(m_dir.path() / "config" / "tarvolo" / "hkcu.reg"));
    kill();

    start({QStringLiteral("-FORCELOG")});
    ASSERT_TRUE(wait_for([&] { return count_of(log(), "Recovering From Crash") >= 1; }, 120s)) << log();
    EXPECT_EQ(count_of(log(), ",Dialog,"), 1u) << log();
    EXPECT_EQ(count_of(log(), "Recovering From Crash"), 1u) << log();
    kill();
}

TEST_F(ConsoleProgramTest, ASecondCopyInTheSameSessionEndsAtOnce)
{
    start({});
    ASSERT_TRUE(wait_for([&] { return fs::exists(m_dir.path() / "run" / "Tarvolo4.lock"); }, 60s));
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(m_program, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(m_console->state(), QProcess::Running) << "the first copy is unaffected";
}

TEST_F(ConsoleProgramTest, AScheduledStartAfterAKilledRunScansTheItemWithNoBoxAndLaterStartsGoToTheRunningCopy)
{
    ASSERT_EQ(cli({"queue", "add", "WS002", "WS003", "--domain", "CORP"}), 0);
    ASSERT_EQ(cli({"item", "add", "night"}), 0);
    ASSERT_EQ(cli({"queue", "clear"}), 0);

    // A console that is running when the power goes.
    start({});
    ASSERT_TRUE(wait_for([&] { return hive().find("ApplicationClosedOK") != std::string::npos; }, 120s));
    kill();

    start({QStringLiteral("/SCANONLY"), QStringLiteral("/NIGHT"), QStringLiteral("-FORCELOG")});
    ASSERT_TRUE(wait_for([&] { return count_of(log(), "the scheduled job ended") >= 1; }, 180s))
        << "the scheduled scan did not run; the console asked:\n"
        << log();
    EXPECT_EQ(statistics_rows(), 2);
    // The crash question was not shown: it was answered No in the log.
    EXPECT_EQ(count_of(log(), ",Dialog,"), 0u) << log();
    EXPECT_EQ(count_of(log(), "Unattended,Recovering From Crash"), 1u) << log();

    // The next scheduled start finds the console running: it hands its request over, and the
    // running copy scans the item again (each scan writes its own statistics).
    EXPECT_EQ(second_copy({QStringLiteral("/SCANONLY"), QStringLiteral("/NIGHT")}), 0);
    ASSERT_TRUE(wait_for([&] { return count_of(log(), "the scheduled job ended") >= 2; }, 180s)) << log();
    EXPECT_EQ(statistics_rows(), 2);
    EXPECT_EQ(count_of(log(), "was taken: the scan of NIGHT started"), 1u) << log();
    // One for another program folder is refused with an exit code, and scans nothing.
    EXPECT_EQ(second_copy({QStringLiteral("--home"), path("other home"), QStringLiteral("/SCANONLY"),
                           QStringLiteral("/NIGHT")}),
              4);
    EXPECT_EQ(count_of(log(), "was refused: the running copy works on the program folder"), 1u) << log();
    EXPECT_EQ(count_of(log(), "the scheduled job ended"), 2u) << log();
    EXPECT_FALSE(fs::exists(m_dir.path() / "other home" / "DATA"));
    EXPECT_EQ(count_of(log(), ",Dialog,"), 0u) << log();
    EXPECT_EQ(m_console->state(), QProcess::Running);
}

} // namespace
} // namespace tarvolo::app::test
