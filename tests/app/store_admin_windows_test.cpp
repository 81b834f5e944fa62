// The repair and empty progress windows and the database notice.

#include <QCheckBox>
#include <QPixmap>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/database_notice.h"
#include "app/store_progress_window.h"
#include "app_fixture.h"
#include "settings/app_state.h"

namespace tarvolo::app::test {
namespace {

class StoreAdminWindowsTest : public ConsoleTest
{
protected:
    void SetUp() override { open_console(); }
};

// Every step text the store gives appears in the window, which ends hidden.
TEST_F(StoreAdminWindowsTest, ProgressWindowsShowEveryStep)
{
    for (const auto kind : {StoreProgressWindow::Kind::Repair, StoreProgressWindow::Kind::Empty}) {
        const bool repair = kind == StoreProgressWindow::Kind::Repair;
        QStringList expected;
        store::StepSink plain;
        plain.step = [&](int, int, std::string_view text) {
            const QString shown = QString::fromStdString(std::string(text));
            if (!text.empty() && (expected.isEmpty() || expected.back() != shown)) {
                expected.push_back(shown);
            }
        };
        plain.pause = [](std::chrono::milliseconds) {};
        if (repair) {
            m_store->RepairAllTables(std::chrono::milliseconds(0), plain);
        } else {
            m_store->EmptyAllTables(std::chrono::milliseconds(0), plain);
        }
        ASSERT_GT(expected.size(), 20);

        StoreProgressWindow window(kind, nullptr);
        store::StepSink sink = window.begin();
        bool grabbed = false;
        auto step = sink.step;
        sink.step = [&](int position, int maximum, std::string_view text) {
            step(position, maximum, text);
            EXPECT_TRUE(window.isVisible());
            if (!grabbed && position == maximum / 2) {
                grabbed = window.grab().save(QString::fromStdString(
                    (m_dir.path() / (repair ? "repair_progress.png" : "empty_progress.png")).string()));
            }
        };
        if (repair) {
            m_store->RepairAllTables(std::chrono::milliseconds(0), sink);
        } else {
            m_store->EmptyAllTables(std::chrono::milliseconds(0), sink);
        }
        window.finish();
        EXPECT_EQ(window.shown_steps(), expected);
        EXPECT_TRUE(grabbed);
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(StoreAdminWindowsTest, NoticeClosedWithTheBoxCheckedStaysAwayUntilReset)
{
    platform::Registry& registry = m_lab->registry();
    TMachineDatabaseNotice notice(registry, nullptr);
    ASSERT_TRUE(notice.ShowDialog());
    QTimer::singleShot(0, &notice, [&] {
        notice.do_not_show_box()->setChecked(true);
        notice.reject(); // Escape or the close box
    });
    notice.exec();
    EXPECT_FALSE(notice.ShowDialog());
    ASSERT_TRUE(notice.ResetDialogState());
    EXPECT_TRUE(notice.ShowDialog());

    // Two arguments (a scheduled run) skip it without touching the setting.
    ASSERT_TRUE(settings::SetShowDatabaseNotice(registry, true));
    show_database_notice_at_start(registry, 2, nullptr);
    EXPECT_TRUE(settings::ShowDatabaseNotice(registry));
}

} // namespace
} // namespace tarvolo::app::test
