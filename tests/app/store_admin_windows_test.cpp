// The repair and empty progress windows and the database notice.

#include <QAction>
#include <QCheckBox>
#include <QPixmap>
#include <QTimer>
#include <deque>

#include <gtest/gtest.h>

#include "app/database_notice.h"
#include "app/definitions_window.h"
#include "app/removal_search_window.h"
#include "app/store_progress_window.h"
#include "app_fixture.h"
#include "dispatch/job_lock.h"
#include "settings/admin_password.h"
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
}

// The main window shows the notice once at start while the setting is on, and not when it is off.
TEST_F(StoreAdminWindowsTest, TheConsoleShowsTheNoticeAtStartOnlyWhileItIsOn)
{
    for (const bool on : {true, false}) {
        ASSERT_TRUE(settings::SetShowDatabaseNotice(m_lab->registry(), on));
        int shown = 0;
        MainFormContext with_notice = context();
        with_notice.windows.database_notice = [&shown](QWidget*) { ++shown; };
        start(std::move(with_notice));
        EXPECT_EQ(shown, on ? 1 : 0);
        m_form.reset();
    }
}

// While the tables are repaired or emptied (the window keeps events flowing between steps) no
// scan starts, whoever asks.
TEST_F(StoreAdminWindowsTest, NoScanStartsDuringRepairOrEmpty)
{
    TMainForm& form = start();
    for (const char* command : {"Repair Database Tables", "Empty Database Tables"}) {
        QAction* action = nullptr;
        for (QAction* candidate : form.findChildren<QAction*>()) {
            if (candidate->text() == QString::fromLatin1(command)) {
                action = candidate;
            }
        }
        ASSERT_NE(action, nullptr) << command;
        std::optional<dispatch::StartResult> during;
        bool held = false;
        QTimer::singleShot(150, &form, [&] {
            held = !dispatch::take_job_lock(*m_store).lock.has_value();
            during = form.start_scan(dispatch::ScanRequest{});
        });
        action->trigger();
        ASSERT_TRUE(during.has_value()) << command;
        EXPECT_TRUE(held) << command;
        // Refused by the lock, or by the tables being closed for the step at hand.
        EXPECT_TRUE(*during == dispatch::StartResult::JobLocked || *during == dispatch::StartResult::StoreClosed)
            << command << ": " << dispatch::to_string(*during);
        // Released at the end.
        EXPECT_TRUE(dispatch::take_job_lock(*m_store).lock.has_value()) << command;
    }
}

// Emptying every table never empties a kept signature-update set the set tables were left on.
TEST_F(StoreAdminWindowsTest, EmptyTablesPointsTheSetTablesBackFirst)
{
    TMainForm& form = start();
    const std::filesystem::path kept = m_dir.path() / "home" / "SignaturesExtracted" / "signatures7";
    std::filesystem::create_directories(kept);
    ASSERT_TRUE(m_store->point_set_tables(kept).ok());
    store::Definition d;
    d.ThreadName = "KEPT";
    d.TypeName = "TROJAN";
    d.UpdateKind = "Add";
    ASSERT_TRUE(store::put_definition(*m_store->session(), store::DefinitionSet::SignatureUpdate, d).ok());
    for (QAction* action : form.findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("Empty Database Tables")) {
            action->trigger();
        }
    }
    ASSERT_TRUE(m_dialogs.was_asked("Empty Tables"));
    EXPECT_EQ(m_store->set_folder(), m_store->data_folder());
    auto other = m_store->GetNewSession();
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE((*other)->attach_set(kept, false).ok());
    EXPECT_EQ(*(*other)->count(store::Table::ThreadsSignUpdate), 1);
}

// The password is asked once per run; a wrong one is refused with its message and the console
// goes on; Cancel only cancels.
TEST_F(StoreAdminWindowsTest, AdministrationAsksItsPasswordOnce)
{
    std::deque<std::optional<std::string>> answers;
    int asked = 0;
    std::vector<std::string> opened;
    MainFormContext with_hooks = context();
    with_hooks.windows.admin_password = [&](QWidget*) {
        ++asked;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    };
    with_hooks.windows.run_modal = [&](QDialog& window) {
        opened.push_back(window.objectName().toStdString());
        if (auto* definitions = dynamic_cast<TMachineThreadsDatabaseForm*>(&window)) {
            // The set editor works on the working set and shows the built-in definitions' search too.
            if (definitions->objectName() == "TMachineThreadsDatabaseFormSignatureUpdate") {
                EXPECT_EQ(m_store->set_folder(), m_store->data_folder());
            }
            definitions->open_removal_search();
        }
        if (auto* search = dynamic_cast<TMachineRunSQLQuery*>(&window)) {
            search->run_query();
            window.show();
            EXPECT_TRUE(window.grab().save(QString::fromStdString((m_dir.path() / "run_sql_query.png").string())));
            window.hide();
        }
        return 0;
    };
    TMainForm& form = start(std::move(with_hooks));

    // No password set: nothing is offered and nothing asked.
    form.open_database_administration();
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(settings::WriteAdminPasswordHash(m_lab->registry(), settings::hash_admin_password("Secret 1")));

    answers = {std::nullopt, std::string("secret 1"), std::string("Secret 1")};
    form.open_database_administration(); // Cancel
    EXPECT_FALSE(m_dialogs.was_asked("Database Administration"));
    form.open_database_administration(); // wrong case
    EXPECT_TRUE(m_dialogs.was_asked("Database Administration"));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(form.isVisible());
    form.open_database_administration();
    form.open_set_administration(); // no second question
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(opened, (std::vector<std::string>{"TMachineThreadsDatabaseForm", "TMachineRunSQLQuery",
                                                "TMachineThreadsDatabaseFormSignatureUpdate", "TMachineRunSQLQuery"}));
    EXPECT_EQ(m_store->set_folder(), m_store->data_folder());
}

} // namespace
} // namespace tarvolo::app::test
