// The shipped console itself (TARVOLO_CONSOLE), started offscreen as a new user would start it:
// fresh configuration, runtime and program folders and a copy of the sample lab. A first start
// asks nothing and "/scanlocal" scans on its own; a console killed while it runs asks about the
// crash, once, at its next start. What the console asked is read from its log (-FORCELOG).
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <fstream>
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

} // namespace
} // namespace tarvolo::app::test
