// "Check Remote Connection State" and its options window against the tiny lab: states and
// reasons written into the queue, the menu of an empty queue, removing by state.
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QSpinBox>
#include <map>

#include "app/network/connection_check_window.h"
#include "app/wizards/queue_grid.h"
#include "wizard_fixture.h"

namespace tarvolo::app::wizard_test {
namespace {

using test::wait_until;

// Opens the connection check window on the fixture's queue, with the options dialog replaced by a
// stub.
class ConnectionCheck : public WizardTest
{
protected:
    // Every time the window asks for options, the stub records the choice it shows and returns
    // `answer`. Passing nullopt acts like pressing Cancel.
    std::unique_ptr<TMachineCheckConnectionStatus> open_window(std::optional<ConnectionCheckChoice> answer)
    {
        auto window = std::make_unique<TMachineCheckConnectionStatus>(*m_context, nullptr);
        window->ask_options = [this, answer](QWidget*, const ConnectionCheckChoice& shown) {
            m_shown_options.push_back(shown);
            return answer;
        };
        // refresh loads the queue before the window is shown, so the grid and status text reflect
        // the entries already in it.
        window->refresh();
        window->show();
        return window;
    }

    std::map<std::string, dispatch::QueueEntry> queue_by_machine()
    {
        std::map<std::string, dispatch::QueueEntry> out;
        for (auto& entry : queue()) {
            // Entries are keyed by machine name, and a repeated name keeps its last entry.
            out[entry.machine] = entry;
        }
        return out;
    }

    std::vector<ConnectionCheckChoice> m_shown_options;
};

TEST_F(ConnectionCheck, WritesEachEntrysStateAndReasonAndKeepsTheOptions)
{
    fill_queue({"DC1", "WS2", "WS1"}, "CORP"); // WS2 does not answer ping
    // Ping timeout of 1 second, and the user is not fetched.
    auto window = open_window(ConnectionCheckChoice{1, false});
    EXPECT_EQ(window->status_text(), "Check connection status enabled");
    window->analyze();
    ASSERT_TRUE(window->checking());
    // The grid stays disabled while the check runs and is enabled again once it ends.
    EXPECT_FALSE(window->grid()->isEnabled());
    ASSERT_TRUE(wait_until([&] { return !window->checking(); }));
    EXPECT_EQ(window->status_text(), "Analyzing Remote Connection Status - Complete");
    EXPECT_TRUE(window->grid()->isEnabled());

    auto entries = queue_by_machine();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries["WS2"].image_index, dispatch::kFailed);
    EXPECT_EQ(entries["WS2"].descriptions, "Failed to Ping");
    for (const char* name : {"DC1", "WS1"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(entries[name].image_index, dispatch::kReachable);
        EXPECT_EQ(entries[name].descriptions, "OK");
        EXPECT_EQ(entries[name].os_bits, "64 bit");
        // fetch_user was false, so "Skipped" is written instead of a user name.
        EXPECT_EQ(entries[name].user_name, "Skipped"); // the user was not to be fetched
        EXPECT_NE(entries[name].operating_system, "Unknown");
    }
    // Row 1 is WS2, the second entry in queue order. Column 10 shows its reason.
    EXPECT_EQ(window->grid()->topLevelItem(1)->text(10), "Failed to Ping"); // the grid shows it

    // The next check starts from what was chosen last.
    window->analyze();
    ASSERT_TRUE(wait_until([&] { return !window->checking(); }));
    // Before any choice the window offered 3 seconds. The second check offered the 1 second chosen
    // the first time.
    ASSERT_EQ(m_shown_options.size(), 2u);
    EXPECT_EQ(m_shown_options[0].ping_seconds, 3);
    EXPECT_EQ(m_shown_options[1].ping_seconds, 1);
}

TEST_F(ConnectionCheck, CancelledOptionsChangeNothing)
{
    fill_queue({"DC1"}, "CORP");
    auto window = open_window(std::nullopt);
    window->analyze();
    // A cancelled dialog starts no check. The entries keep the values fill_queue gave them.
    EXPECT_FALSE(window->checking());
    EXPECT_EQ(queue()[0].image_index, dispatch::kUndetermined);
    EXPECT_EQ(queue()[0].operating_system, "Unknown");
}

TEST_F(ConnectionCheck, AnEmptyQueueOffersNothingButSaysSo)
{
    auto window = open_window(ConnectionCheckChoice{});
    EXPECT_EQ(window->status_text(), "Check connection status disabled, no computers in queue");
    // The menu is built when it is about to show, so the signal is emitted here by hand.
    emit window->check_menu()->aboutToShow();
    const auto actions = window->check_menu()->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "NO COMPUTERS AVAILABLE, PLEASE ADD ONE ORE MORE COMPUTER");
    EXPECT_FALSE(actions[0]->isEnabled());
    window->analyze();
    // With an empty queue, analyze reports it in a dialog and never asks for options.
    EXPECT_TRUE(m_dialogs.was_asked("Machine Queue is Empty"));
    EXPECT_TRUE(m_shown_options.empty());

    fill_queue({"DC1"});
    // After entries are added, refresh is what makes the menu offer the analysis and the three
    // removals. Separators are left out of the comparison.
    window->refresh();
    emit window->check_menu()->aboutToShow();
    QStringList captions;
    for (const QAction* action : window->check_menu()->actions()) {
        if (!action->isSeparator()) {
            captions << action->text();
        }
    }
    EXPECT_EQ(
        captions,
        (QStringList{"Analyze Remote Connection (Machine Queue)", "Remove Failed Computers from Machine Queue",
                     "Remove Success Computers from Machine Queue", "Remove Unknown Computers from Machine Queue"}));
}

TEST_F(ConnectionCheck, RemovesExactlyTheEntriesOfOneStateInOrder)
{
    // Each case names the state to remove and the machines expected to remain.
    struct Case
    {
        int state;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {dispatch::kFailed, {"OK1", "UNK1", "OK2", "UNK2"}},
        {dispatch::kReachable, {"BAD1", "UNK1", "BAD2", "UNK2"}},
        {dispatch::kUndetermined, {"OK1", "BAD1", "OK2", "BAD2"}},
    };
    // The table is emptied and refilled for each case. Six rows hold two entries of each state, so
    // four remain and keep their relative order.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ASSERT_TRUE(m_store->EmptyTable(store::Table::MachineQueue).ok());
        std::vector<dispatch::QueueEntry> entries;
        const std::vector<std::pair<std::string, int>> rows = {
            {"OK1", dispatch::kReachable}, {"BAD1", dispatch::kFailed}, {"UNK1", dispatch::kUndetermined},
            {"OK2", dispatch::kReachable}, {"BAD2", dispatch::kFailed}, {"UNK2", dispatch::kUndetermined}};
        for (const auto& [name, state] : rows) {
            dispatch::QueueEntry entry = *dispatch::typed_entry("CORP", name, {});
            entry.image_index = state;
            entries.push_back(entry);
        }
        ASSERT_TRUE(dispatch::append_machine_queue(session(), entries).status.ok());
        auto window = open_window(ConnectionCheckChoice{});
        window->remove_in_state(c.state);
        EXPECT_EQ(machines(), c.left);
        EXPECT_EQ(window->grid()->rows(), 4);
        EXPECT_EQ(window->status_text(), "Operation Completed Successfully");
    }
}

// The constructor turns latency on and adds eight hosts with a 40 ms round trip, so that a check
// is still running when it is stopped.
class SlowConnectionCheck : public ConnectionCheck
{
protected:
    SlowConnectionCheck()
    {
        m_latency = true;
        for (int i = 0; i < 8; ++i) {
            m_builder.add_host("SLOW" + std::to_string(i), "CORP").config.rtt_ms = 40;
        }
    }
};

TEST_F(SlowConnectionCheck, StopEndsAfterTheEntryInHandAndTheWindowComesBack)
{
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back("SLOW" + std::to_string(i));
    }
    fill_queue(names, "CORP");
    auto window = open_window(ConnectionCheckChoice{1, false});
    window->analyze();
    // Waits until at least one entry has been checked, so the stop lands in the middle of the run.
    ASSERT_TRUE(wait_until([&] { return window->progress() >= 1; }));
    window->stop_check();
    ASSERT_TRUE(wait_until([&] { return !window->checking(); }));
    EXPECT_EQ(window->status_text(), "Analyzing Remote Connection Status - Complete");
    EXPECT_TRUE(window->findChild<QWidget*>(QStringLiteral("CloseButton"))->isEnabled());
    const auto entries = queue();
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries.front().descriptions, "OK");
    // The first entry was checked. The last entry was reset when the run started and never
    // reached, so it is left undetermined with empty texts, unlike the "Unknown" of an untouched
    // queue.
    EXPECT_EQ(entries.back().image_index, dispatch::kUndetermined);
    EXPECT_EQ(entries.back().descriptions, "");
    EXPECT_EQ(entries.back().operating_system, ""); // reset, never checked
}

TEST(ConnectionOptions, ShowsTheKeptChoiceAndAnswersWhatIsShown)
{
    // The dialog starts from the kept choice: 7 seconds, with the user fetched.
    TMachineConnectionStatus window(ConnectionCheckChoice{7, true}, nullptr);
    auto* seconds = window.findChild<QSpinBox*>(QStringLiteral("PingSeconds"));
    auto* fetch = window.findChild<QCheckBox*>(QStringLiteral("FetchUser"));
    ASSERT_NE(seconds, nullptr);
    ASSERT_NE(fetch, nullptr);
    EXPECT_EQ(seconds->value(), 7);
    EXPECT_TRUE(fetch->isChecked());
    // Before anything is changed, AssignButton is disabled.
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("AssignButton"))->isEnabled());
    // setValue(0) is clamped to 1, the spin box's lowest value. So choice() reports 1 second, and
    // choice() reads whatever the widgets show.
    seconds->setValue(0); // below one second is not offered
    fetch->setChecked(false);
    EXPECT_EQ(window.choice().ping_seconds, 1);
    EXPECT_FALSE(window.choice().fetch_user);
}

} // namespace
} // namespace tarvolo::app::wizard_test
