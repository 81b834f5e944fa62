// "Automatic Network Scanning" against generated labs: the tree filled by a search, the queue
// filled by dragging nodes and by "Add All", the question before the queue is emptied, Cancel.
#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QSpinBox>
#include <map>
#include <memory>

#include "app/network/enumeration_tree.h"
#include "app/network/network_enumeration_window.h"
#include "wizard_fixture.h"

namespace tarvolo::app::wizard_test {
namespace {

using test::wait_until;

// The network enumeration window over a lab where the console belongs to CORP and CORP's directory
// lists WS1, WS2 and DC1 under two OUs; PC1 in LAB comes from the base lab.
class NetworkWindow : public WizardTest
{
protected:
    // Set in the constructor, so the builder is changed before any SetUp runs.
    NetworkWindow()
    {
        // The console belongs to CORP, whose directory holds two OUs.
        m_builder.console().config.domain = "CORP";
        // Only a domain already named CORP in the generated network gets the directory; if none
        // matches, nothing is set.
        for (auto& domain : m_builder.network().domains) {
            if (domain.name == "CORP") {
                domain.directory = {{"OU=Workstations,DC=corp,DC=example", {"WS1", "WS2"}},
                                    {"OU=Servers,DC=corp,DC=example", {"DC1"}}};
            }
        }
    }

    // The caller owns the window; tests reset it to check what outlives a closed window.
    std::unique_ptr<TMachineNetworkEnumeration> open_window()
    {
        auto window = std::make_unique<TMachineNetworkEnumeration>(*m_context);
        window->prepare_opening();
        window->show();
        return window;
    }

    // Runs "Scan Network Now" to its end with these options.
    void scan(TMachineNetworkEnumeration& window, bool directory, bool resolve, bool online_only)
    {
        // The radio button picks the search source, Active Directory or the Windows browse list.
        child<QRadioButton>(window, directory ? "ActiveDirectory" : "WindowsNetworking")->setChecked(true);
        child<QCheckBox>(window, "ResolveAddresses")->setChecked(resolve);
        child<QCheckBox>(window, "OnlineOnly")->setChecked(online_only);
        child<QSpinBox>(window, "PingTimeout")->setValue(200);
        window.scan_network_now();
        // scan_network_now returns while the search still runs, so the wait polls scanning() until
        // it ends.
        ASSERT_TRUE(wait_until([&] { return !window.scanning(); }));
    }

    // Drops the selected tree nodes on the queue grid as a drag would.
    void drop_selected(TMachineNetworkEnumeration& window)
    {
        EnumerationTree* tree = window.tree();
        // mimeData encodes exactly the selected indexes, the payload a real drag from the tree
        // would carry; the unique_ptr owns it because no QDrag takes it.
        std::unique_ptr<QMimeData> data(tree->model()->mimeData(tree->selectionModel()->selectedIndexes()));
        ASSERT_NE(data, nullptr);
        QWidget* target = window.grid()->viewport();
        // As in a real drag, the enter event must be accepted before the drop is sent; a rejected
        // enter means the grid refused the data's format.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    // Keyed by machine name, so a later entry with the same name overwrites an earlier one.
    std::map<std::string, dispatch::QueueEntry> queue_by_machine()
    {
        std::map<std::string, dispatch::QueueEntry> out;
        for (auto& entry : queue()) {
            out[entry.machine] = entry;
        }
        return out;
    }
};

// With two computers queued, a No leaves the queue and the enumeration memory untouched and starts
// no search; a Yes empties the queue before the search.
TEST_F(NetworkWindow, ScanAsksBeforeEmptyingTheQueueAndNoLeavesEverything)
{
    fill_queue({"KEEP1", "KEEP2"});
    auto window = open_window();
    m_dialogs.answers = {YesNo::No};
    window->scan_network_now();
    EXPECT_FALSE(window->scanning());
    const auto* asked = m_dialogs.find("Scan Network Now");
    ASSERT_NE(asked, nullptr);
    // The question must state how many computers are queued.
    EXPECT_NE(asked->text.find("2 computer(s)"), std::string::npos) << asked->text;
    EXPECT_EQ(machines(), (std::vector<std::string>{"KEEP1", "KEEP2"}));
    EXPECT_EQ(rows(store::Table::NetworkEnumerationMemory), 0);

    m_dialogs.answers = {YesNo::Yes};
    scan(*window, false, true, false);
    EXPECT_TRUE(machines().empty());
    EXPECT_GT(window->tree()->computers(), 0);
}

// With "online only", hosts that do not answer ping are left out of the tree; Add All then
// replaces the queue with every computer found.
TEST_F(NetworkWindow, BrowseListFillsTheTreeAndAddAllFillsTheQueue)
{
    auto window = open_window();
    // Browse list, addresses resolved, online hosts only.
    scan(*window, false, true, true);
    EXPECT_FALSE(m_dialogs.was_asked("Scan Network Now")); // the queue was empty
    EnumerationTree* tree = window->tree();
    ASSERT_NE(tree->computer("WS1"), nullptr);
    EXPECT_EQ(tree->computer("WS1")->parent()->text(0), "CORP");
    EXPECT_EQ(tree->computer("WS1")->text(1), "10.0.0.12");
    // Column 1 holds the resolved address and column 2 how it was obtained.
    EXPECT_EQ(tree->computer("WS1")->text(2), "WinInet/IpResolve");
    ASSERT_NE(tree->computer("PC1"), nullptr);
    EXPECT_EQ(tree->computer("PC1")->parent()->text(0), "LAB");
    EXPECT_EQ(tree->computer("WS2"), nullptr); // online only: it does not answer ping
    EXPECT_TRUE(window->status_text().startsWith("Finished ... Available Computers Found: "));
    EXPECT_TRUE(window->status_text().endsWith(QString::number(tree->computers())));
    EXPECT_EQ(window->found_text(), QStringLiteral("Found: %1 units").arg(tree->computers()));
    // Each computer found is also written to the grid memory table, one row per computer.
    EXPECT_EQ(rows(store::Table::NetworkEnumerationMemoryGrid), tree->computers());

    fill_queue({"OLD"});
    window->add_all_to_queue();
    auto queued = queue_by_machine();
    EXPECT_EQ(static_cast<int>(queued.size()), tree->computers());
    EXPECT_FALSE(queued.contains("OLD")); // "Add All" replaces the queue
    ASSERT_TRUE(queued.contains("WS1"));
    EXPECT_EQ(queued["WS1"].domain, "CORP");
    EXPECT_EQ(queued["WS1"].ip, "10.0.0.12");
    // Add All writes kUndetermined and "Unknown" for facts not yet probed, while a drag leaves the
    // operating system empty.
    EXPECT_EQ(queued["WS1"].image_index, dispatch::kUndetermined);
    EXPECT_EQ(queued["WS1"].operating_system, "Unknown");
    EXPECT_EQ(queued["WS1"].user_name, "Unknown");
    EXPECT_EQ(window->grid()->rows(), tree->computers());
    EXPECT_TRUE(window->scan_now()->isEnabled());

    // The tree survives the window: a new one shows what the last search found.
    const int found = tree->computers();
    // Destroying the window must not clear what the tree holds.
    window.reset();
    auto reopened = open_window();
    EXPECT_EQ(reopened->tree()->computers(), found);
}

// Dropping a domain node queues every computer under it; a later drop appends to the queue.
TEST_F(NetworkWindow, DraggingAGroupOrAComputerAppendsItsComputers)
{
    auto window = open_window();
    scan(*window, false, true, false);
    EnumerationTree* tree = window->tree();
    // The domain node is the parent of WS1, so selecting it selects all of CORP.
    QTreeWidgetItem* corp = tree->computer("WS1")->parent();
    corp->setSelected(true);
    drop_selected(*window);
    auto queued = queue_by_machine();
    ASSERT_EQ(queued.size(), 3u);
    for (const char* name : {"DC1", "WS1", "WS2"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(queued.contains(name));
        EXPECT_EQ(queued[name].domain, "CORP");
        EXPECT_EQ(queued[name].image_index, dispatch::kUndetermined);
        EXPECT_EQ(queued[name].operating_system, "");
    }
    EXPECT_EQ(queued["WS2"].ip, "10.0.0.13"); // resolved although it does not answer ping

    tree->clearSelection();
    tree->computer("PC1")->setSelected(true);
    drop_selected(*window);
    // The second drop appends: the three CORP computers stay and PC1 makes four.
    EXPECT_EQ(machines().size(), 4u);
    EXPECT_EQ(queue_by_machine()["PC1"].domain, "LAB");
    EXPECT_EQ(window->grid()->rows(), 4);
}

// A directory search, without address resolution, so WS1 comes with its OU path.
TEST_F(NetworkWindow, ADraggedDirectoryUnitKeepsItsDomainAndItsOuApart)
{
    auto window = open_window();
    child<QCheckBox>(*window, "NetbiosNames")->setChecked(true);
    scan(*window, true, false, false);
    EnumerationTree* tree = window->tree();
    ASSERT_NE(tree->computer("WS1"), nullptr);
    EXPECT_EQ(tree->computer("WS1")->parent()->text(0), "CORP");
    // Column 3 holds the OU path and column 2 the source, "AD".
    EXPECT_EQ(tree->computer("WS1")->text(3), "OU=Workstations,DC=corp,DC=example");
    EXPECT_EQ(tree->computer("WS1")->text(2), "AD");
    tree->computer("WS1")->setSelected(true);
    drop_selected(*window);
    const auto queued = queue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].machine, "WS1");
    EXPECT_EQ(queued[0].domain, "CORP"); // the credential lookup goes by this domain
    // The OU travels in custom_data2, so the domain field keeps the bare domain name.
    EXPECT_EQ(queued[0].custom_data2, "OU=Workstations,DC=corp,DC=example");
}

// Deleting nodes and clearing the tree both ask first; one queued No is used for the first delete
// only.
TEST_F(NetworkWindow, TreeDeleteAndClearAskFirst)
{
    auto window = open_window();
    scan(*window, false, false, false);
    const int found = window->tree()->computers();
    window->tree()->computer("PC1")->setSelected(true);
    // Only the first delete gets this No and must keep PC1; the second delete is expected to go
    // ahead.
    m_dialogs.answers = {YesNo::No};
    window->delete_selected_nodes();
    EXPECT_EQ(window->tree()->computers(), found);
    window->tree()->computer("PC1")->setSelected(true);
    window->delete_selected_nodes();
    EXPECT_EQ(window->tree()->computers(), found - 1);
    EXPECT_EQ(window->tree()->computer("PC1"), nullptr);
    EXPECT_EQ(rows(store::Table::NetworkEnumerationMemoryGrid), found - 1);

    // Clearing removes every top-level node and empties the enumeration memory table.
    window->clear_all_nodes();
    EXPECT_TRUE(m_dialogs.was_asked("Clear All Hosts"));
    EXPECT_EQ(window->tree()->topLevelItemCount(), 0);
    EXPECT_EQ(rows(store::Table::NetworkEnumerationMemory), 0);
}

// The queue grid's context menu: on an empty queue it holds one disabled notice; with computers
// queued, scan choices appear only in normal mode.
TEST_F(NetworkWindow, TheQueueMenuSaysWhenEmptyAndOffersTheScanChoicesOnlyInNormalMode)
{
    auto window = open_window();
    QMenu empty;
    // On an empty queue, leading_items adds one disabled notice and returns false.
    EXPECT_FALSE(window->grid()->leading_items(empty)); // nothing else below it
    ASSERT_EQ(empty.actions().size(), 1);
    EXPECT_EQ(empty.actions()[0]->text(), "NO COMPUTERS AVAILABLE, DRAG/DROP FROM THE CONTROL ABOVE TO SCANNING QUEUE");
    EXPECT_FALSE(empty.actions()[0]->isEnabled());

    fill_queue({"WS1"});
    window->grid()->reload();
    // In command-line mode the grid adds no scan choices but still returns true.
    window->set_mode(WizardMode::CmdLine);
    QMenu cmdline;
    EXPECT_TRUE(window->grid()->leading_items(cmdline));
    EXPECT_TRUE(cmdline.actions().isEmpty());

    window->set_mode(WizardMode::Normal);
    QMenu normal;
    EXPECT_TRUE(window->grid()->leading_items(normal));
    ASSERT_GE(normal.actions().size(), 5);
    EXPECT_TRUE(normal.actions()[0]->text().startsWith("Scan from Available Signatures ("));
    // Triggering the first action records that scan choice on the window.
    normal.actions()[0]->trigger();
    EXPECT_EQ(window->choice(), dispatch::ScanChoice::AvailableSignatures);
}

// Sixty extra hosts in SLOWNET with a 60 ms round trip, with m_latency on, make a single-thread
// search long enough to cancel part way.
class SlowNetworkWindow : public NetworkWindow
{
protected:
    SlowNetworkWindow()
    {
        m_latency = true;
        for (int i = 0; i < 60; ++i) {
            m_builder.add_host("SLOW" + std::to_string(i), "SLOWNET").config.rtt_ms = 60;
        }
    }
};

TEST_F(SlowNetworkWindow, CancelPartWayEndsTheSearchAndTheWindowCloses)
{
    auto window = open_window();
    child<QRadioButton>(*window, "WindowsNetworking")->setChecked(true);
    child<QCheckBox>(*window, "ResolveAddresses")->setChecked(true);
    child<QCheckBox>(*window, "OnlineOnly")->setChecked(true);
    // A single thread keeps the search serial, so it is still running when cancelled.
    child<QSpinBox>(*window, "ThreadsCount")->setValue(1);
    window->scan_network_now();
    ASSERT_TRUE(window->scanning());
    // The options are disabled while the search runs and enabled again after it ends.
    EXPECT_FALSE(child<QWidget>(*window, "Options")->isEnabled());

    // Closing is refused while the search runs.
    window->reject();
    EXPECT_TRUE(m_dialogs.was_asked("Closing Dialog"));
    EXPECT_TRUE(window->isVisible());

    // Waits for at least three computers, so the cancel comes part way through.
    ASSERT_TRUE(wait_until([&] { return window->tree()->computers() >= 3; }));
    window->cancel_scan();
    // found_text switches to "Terminating ..." at once, before the search has ended.
    EXPECT_EQ(window->found_text(), "Terminating ...");
    ASSERT_TRUE(wait_until([&] { return !window->scanning(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(window->status_text().startsWith("Terminated ... Available Computers Found: "));
    // Fewer than all 60 slow hosts shows the cancel cut the search short.
    EXPECT_LT(window->tree()->computers(), 60);
    EXPECT_TRUE(child<QWidget>(*window, "Options")->isEnabled());
    window->reject();
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace tarvolo::app::wizard_test

namespace tarvolo::app::test {
namespace {

using MainFormNetworkWizard = ConsoleTest;

// The Scan Wizards menu offers the network wizard as its third action, enabled.
TEST_F(MainFormNetworkWizard, TheThirdScanWizardIsOffered)
{
    // The console is opened here because this alias adds no SetUp of its own.
    open_console();
    TMainForm& form = start();
    const auto* menu = form.findChild<QMenu*>(QStringLiteral("ScanWizardsMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[2]->text(), "3. Scan Computer(s) from Automatic Network Scanning");
    EXPECT_TRUE(menu->actions()[2]->isEnabled());
}

} // namespace
} // namespace tarvolo::app::test
