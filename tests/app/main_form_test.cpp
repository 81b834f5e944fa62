/*
 * Tests the console's main window against a generated lab. SetUp builds the platform and settings
 * with set_up_console and opens the thread store under a temporary home folder. start() then
 * builds and shows TMainForm, and each case inspects its named child widgets, its status panels
 * and the questions recorded by RecordingDialogs. Cases that edit registry values first drop the
 * lab and rerun set_up_console, so the new settings are read from the same hive. Crash recovery is
 * driven by the ApplicationClosedOK value, and the last case checks the message box sizing helpers
 * on their own.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "app/app_start.h"
#include "app/detected_malware_page.h"
#include "app/main_form.h"
#include "app/settings/settings_window.h"
#include "app_fixture.h"
#include "dispatch/machine_queue.h"
#include "settings/app_state.h"
#include "settings/option_edit.h"
#include "settings/secret_box.h"
#include "settings/settings.h"
#include "settings/settings_io.h"
#include "support/lab_builder.h"

namespace tarvolo::app::test {

// Shared by the main-window cases; SetUp must have succeeded before start(), which dereferences
// m_store and m_settings.
class MainFormTest : public ::testing::Test
{
protected:
    // Configuration goes under "config" and the store under "home", both inside the temporary
    // folder; each ASSERT ends the test at the first failed step.
    void SetUp() override
    {
        m_setup = set_up_console(m_builder, m_dir.path() / "config");
        ASSERT_TRUE(m_setup.ok()) << m_setup.error;
        m_lab = m_setup.platform;
        m_settings = m_setup.settings.get();
        m_store = open_store(m_dir.path() / "home", m_dialogs);
        ASSERT_TRUE(m_store->is_open());
    }

    // Sets Settings\ApplicationClosedOK as the previous run left it.
    void set_closed_flag(std::uint32_t value)
    {
        std::unique_ptr<platform::RegKey> root;
        // The key is created rather than opened, so the value can be written on a fresh lab where
        // no run has made it yet.
        ASSERT_EQ(registry().connect("", platform::RootKey::CurrentUser, root), platform::err::Success);
        std::unique_ptr<platform::RegKey> key;
        ASSERT_EQ(root->create("Software\\Tarvolo 4\\Settings", platform::reg::KeyAllAccess, key),
                  platform::err::Success);
        ASSERT_EQ(key->set_value("ApplicationClosedOK", platform::reg::Dword, platform::reg_dword(value)),
                  platform::err::Success);
    }

    // Makes and shows the window and waits for its start-up work.
    TMainForm& start()
    {
        // The form gets the fixture's store, settings, lab registry, home folder and recording
        // dialogs, so every question it asks is recorded in m_dialogs and answered from its
        // answers queue.
        m_form = std::make_unique<TMainForm>(
            MainFormContext{*m_store, *m_settings, &registry(), m_dir.path() / "home", &m_dialogs});
        m_form->show();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a reference.
        EXPECT_TRUE(wait_until([&] { return m_form->after_show_done(); }));
        // Posted events are flushed after the wait, so label updates queued by the start-up work
        // are applied before the caller reads them.
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        return *m_form;
    }

    // A missing label yields "<missing>", so a comparison fails with a readable value instead of
    // dereferencing null.
    QString panel(int index) const
    {
        const auto* label = m_form->findChild<QLabel*>(QStringLiteral("InfoPanel%1").arg(index));
        return label != nullptr ? label->text() : QStringLiteral("<missing>");
    }

    platform::Registry& registry() { return m_lab->registry(); }

    testsupport::TempDir m_dir;
    // Must stay declared after m_dir: its initializer reads m_dir.path(), and members are
    // initialised in declaration order.
    testsupport::LabBuilder m_builder{m_dir.path() / "lab"};
    startup::FrontEndSetup m_setup;
    std::shared_ptr<platform::lab::LabPlatform> m_lab;
    settings::Settings* m_settings = nullptr;
    RecordingDialogs m_dialogs;
    std::unique_ptr<store::TThreadsDatabaseDM> m_store;
    // Declared last, so it is destroyed first, before the store and settings it refers to.
    std::unique_ptr<TMainForm> m_form;
};

TEST_F(MainFormTest, FirstStartReachesIdleWithTheStartTexts)
{
    TMainForm& form = start();

    EXPECT_EQ(panel(0), "Scanned 0 of 0 Computer(s)");
    EXPECT_EQ(panel(1), "0 Computer(s) Failed");
    EXPECT_EQ(panel(2), "0 Malware Infection(s) Found");
    // The expected text is built from the store's own counts, so the case does not depend on how
    // many definitions the lab carries.
    const auto signatures = QStringLiteral("%1 Signatures (%2 Definitions)")
                                .arg(m_store->GetAvailableSignatureCount())
                                .arg(m_store->total_definitions());
    EXPECT_EQ(panel(3), signatures);
    EXPECT_EQ(panel(4), "Total Time: 00:00:00");

    const auto* pager = form.findChild<QTabWidget*>(QStringLiteral("PageControl"));
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(pager->tabText(pager->currentIndex()), "Scanning Management");
    const auto* button = form.findChild<QToolButton*>(QStringLiteral("ScanButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Scan Wizards");
    EXPECT_TRUE(button->isEnabled());
    const auto* live = form.findChild<QTreeWidget*>(QStringLiteral("ListViewMultiTaskingPBar"));
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->isEnabled());
    EXPECT_EQ(live->topLevelItemCount(), 0);
    // ASSERT here guards the header lookup of column 2 on the next line.
    ASSERT_EQ(live->columnCount(), 4);
    EXPECT_EQ(live->headerItem()->text(2), "Status");
    // isVisibleTo(&form) judges visibility relative to the form, regardless of the window's own
    // state on screen.
    EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("btnViewDetectionInCurrentScan"))->isVisibleTo(&form));
    // Nothing to show yet: neither the results nor the detected-malware page.
    EXPECT_FALSE(pager->isTabVisible(1));
    EXPECT_FALSE(pager->isTabVisible(pager->indexOf(&form.malware_page())));

    // A first run is no crash: nothing was asked.
    EXPECT_TRUE(m_dialogs.asked.empty());
    EXPECT_FALSE(form.GetNetworkCleanThreadActive());
}

// One start-up scenario: name labels the instance, flag is the ApplicationClosedOK value left
// before start, and asked says whether the crash question is expected.
struct CrashCase
{
    const char* name;
    std::optional<std::uint32_t> flag; // what the previous run left; nullopt = first run
    bool asked;
};

class CrashRecoveryTest : public MainFormTest, public ::testing::WithParamInterface<CrashCase>
{};

TEST_P(CrashRecoveryTest, AsksOnlyAfterAnUncleanExitAndCloseMarksItClean)
{
    if (GetParam().flag) {
        set_closed_flag(*GetParam().flag);
    }
    // A No is queued in case the crash question comes; when it does not, the answer stays unused.
    m_dialogs.answers.push_back(YesNo::No);
    TMainForm& form = start();

    // ASSERT so that asked[0] below is only read when exactly one question was recorded.
    ASSERT_EQ(m_dialogs.asked.size(), GetParam().asked ? 1U : 0U);
    if (GetParam().asked) {
        EXPECT_EQ(m_dialogs.asked[0].caption, "Recovering From Crash");
        EXPECT_EQ(m_dialogs.asked[0].icon, IconKind::Warning);
        EXPECT_EQ(m_dialogs.asked[0].lines, 6);
    }
    // While it runs, a second look sees an unclean state.
    EXPECT_FALSE(settings::WasApplicationClosedOK(registry()));

    // A normal close writes the clean flag back, which the next start reads.
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(settings::WasApplicationClosedOK(registry()));
}

// Only 1 counts as a clean exit: 0 and any other value, here 7, both lead to the question.
INSTANTIATE_TEST_SUITE_P(Flags, CrashRecoveryTest,
                         ::testing::Values(CrashCase{"CleanExit", 1U, false}, CrashCase{"Crashed", 0U, true},
                                           CrashCase{"Garbage", 7U, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The three entries are stored before the form exists, so the total shown at start comes from the
// stored queue: 0 of 3.
TEST_F(MainFormTest, TheScannedPanelCountsTheQueueAsItStands)
{
    std::vector<dispatch::QueueEntry> entries(3);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].domain = "WORKGROUP";
        entries[i].machine = "PC" + std::to_string(i + 1);
    }
    ASSERT_TRUE(dispatch::append_machine_queue(*m_store->session(), entries).status.ok());
    start();
    EXPECT_EQ(panel(0), "Scanned 0 of 3 Computer(s)");
}

// MaxScan is stored as a string and PingResponse as a DWORD of 7, two values the loader cannot
// use. After the reload, MaxScan falls back to 5 and the form reports both failures in a single
// error box.
TEST_F(MainFormTest, StoredValuesThatCannotBeUsedAreSaidOnceAtStart)
{
    {
        std::unique_ptr<platform::RegKey> root;
        ASSERT_EQ(registry().connect("", platform::RootKey::CurrentUser, root), platform::err::Success);
        std::unique_ptr<platform::RegKey> key;
        ASSERT_EQ(root->create("Software\\Tarvolo 4\\Settings", platform::reg::KeyAllAccess, key),
                  platform::err::Success);
        ASSERT_EQ(key->set_value("MaxScan", platform::reg::Sz, platform::reg_sz("500")), platform::err::Success);
        ASSERT_EQ(key->set_value("PingResponse", platform::reg::Dword, platform::reg_dword(7)), platform::err::Success);
    }
    // The lab is released and the setup rebuilt, so set_up_console reads the edited hive; the
    // store opened in SetUp is kept.
    m_lab.reset();
    m_setup = set_up_console(m_builder, m_dir.path() / "config");
    ASSERT_TRUE(m_setup.ok()) << m_setup.error;
    m_lab = m_setup.platform;
    m_settings = m_setup.settings.get();
    EXPECT_EQ(m_settings->snapshot().MaxScan, 5) << "the default stands in";
    auto context = MainFormContext{*m_store, *m_settings, &registry(), m_dir.path() / "home", &m_dialogs};
    // settings_unreadable is filled from the load report here because start() builds its context
    // without it.
    context.settings_unreadable = startup::settings_load_failed(m_setup.settings_report);
    m_form = std::make_unique<TMainForm>(std::move(context));
    m_form->show();
    ASSERT_TRUE(wait_until([&] { return m_form->after_show_done(); }));
    ASSERT_EQ(m_dialogs.captions(), std::vector<std::string>{"Failed To Read Settings"}) << "two values, one box";
    EXPECT_EQ(m_dialogs.asked[0].text,
              "Unable to read settings from Registry\rHKEY_CURRENT_USER\\Software\\Tarvolo 4\\Settings\\\r");
    EXPECT_EQ(m_dialogs.asked[0].icon, IconKind::Error);
}

TEST_F(MainFormTest, LongTextsInTheStatusBarsDoNotWidenTheWindow)
{
    TMainForm& form = start();
    // The width is measured after start, so only the later text changes can move it.
    const int before = form.minimumSizeHint().width();
    const std::string long_text(400, 'x');
    form.set_main_status(long_text);
    for (const auto panel : {dispatch::Panel::Scanned, dispatch::Panel::Infections, dispatch::Panel::Signatures}) {
        form.set_panel_text(panel, long_text);
    }
    // Posted layout events are flushed, so a grown size hint would show.
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(form.minimumSizeHint().width(), before);
    EXPECT_LE(before, 800) << "the window fits a small screen";
}

TEST_F(MainFormTest, OptionsStoredOutsideTheConsoleShowInItsSettingsWindowAfterARestart)
{
    // As tarvolo-cli settings set writes them: into the same hive.
    settings::Options options = m_settings->snapshot();
    std::string error;
    // Each option is parsed from text into the snapshot copy and then written on its own with
    // save_option, so only those two values change in the hive.
    for (const auto& [name, value] : {std::pair{"ScanADWARE", "0"}, std::pair{"MaxScan", "12"}}) {
        const settings::OptionDescriptor* option = settings::find_option_named(name, error);
        ASSERT_NE(option, nullptr) << error;
        ASSERT_TRUE(settings::set_option_text(*option, value, options).ok());
        ASSERT_TRUE(settings::save_option(registry(), m_settings->secret_box(), options, *option).ok());
    }
    // The lab is dropped and the setup rebuilt, so the new settings object reads the values just
    // written.
    m_lab.reset();
    m_setup = set_up_console(m_builder, m_dir.path() / "config");
    ASSERT_TRUE(m_setup.ok()) << m_setup.error;
    m_lab = m_setup.platform;
    m_settings = m_setup.settings.get();
    TMainForm& form = start();
    auto* window = form.findChild<TMachineSetting*>();
    ASSERT_NE(window, nullptr);
    // load_from fills the settings window's controls from the reloaded snapshot; both the window
    // and the dispatcher must show the values written before the restart.
    window->load_from(m_settings->snapshot());
    EXPECT_FALSE(window->findChild<QCheckBox*>(QStringLiteral("ScanADWARE"))->isChecked());
    EXPECT_EQ(window->findChild<QSpinBox*>(QStringLiteral("MaxScan"))->value(), 12);
    EXPECT_EQ(form.dispatcher().max_scan(), 12);
}

// The expected heights rise by 13 for each line from 103 at one line, and zero lines is sized like
// one: 2 lines give 116 and 6 lines give 168.
TEST(MessageDialog, HeightFollowsTheLineCount)
{
    EXPECT_EQ(message_window_height(0), 103);
    EXPECT_EQ(message_window_height(1), 103);
    EXPECT_EQ(message_window_height(2), 116);
    EXPECT_EQ(message_window_height(6), 168);
    // Each \r becomes a line break and \r\n counts as one, so "a\r\rb\r\nc" turns into
    // "a\n\nb\nc".
    EXPECT_EQ(message_label_text("a\r\rb\r\nc").toStdString(), "a\n\nb\nc");
}

} // namespace tarvolo::app::test
