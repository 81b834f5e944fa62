// The specific-domain and single-host scan wizards against the tiny lab.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <map>

#include "app/wizards/domain_wizard.h"
#include "app/wizards/single_host_wizard.h"
#include "wizard_fixture.h"

namespace tarvolo::app::wizard_test {
namespace {

// A linear search over the whole list.
bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A directory that lists one container per method answer, so the method can be told apart.
class DirectorySource final : public dispatch::DomainSource
{
public:
    // The ActiveDirectory method yields two containers and any other method yields the single name
    // CORP, so the listed names show which method ran.
    platform::Error list_locations(dispatch::SearchMethod method, std::vector<std::string>& out) override
    {
        out = method == dispatch::SearchMethod::ActiveDirectory
                  ? std::vector<std::string>{"CN=Computers,DC=corp,DC=example", "OU=Empty,DC=corp,DC=example"}
                  : std::vector<std::string>{"CORP"};
        return platform::err::Success;
    }
    // Only a location starting with CN=Computers yields a computer (CORP\WS1). OU=Empty yields
    // none, which drives the empty-fetch case.
    platform::Error list_computers(dispatch::SearchMethod, std::string_view location, bool,
                                   std::vector<dispatch::FoundComputer>& out) override
    {
        out.clear();
        if (location.starts_with("CN=Computers")) {
            out.push_back({"CORP", "WS1"});
        }
        return platform::err::Success;
    }
};

using DomainWizard = WizardTest;

TEST_F(DomainWizard, FetchesTheBrowseListAndScansTheComputersOfTheTickedDomains)
{
    // OLD is queued first to show that a scan replaces the queue.
    fill_queue({"OLD"});
    TMachineScanDomainsForMalware window(*m_context);
    // With the lab's own source the browse list includes CORP and LAB. Until one is ticked,
    // scanning and the network settings stay disabled and the status text says so.
    window.refetch_domains();
    const auto listed = window.domains();
    EXPECT_TRUE(contains(listed, "CORP"));
    EXPECT_TRUE(contains(listed, "LAB"));
    EXPECT_TRUE(window.ticked_domains().empty());
    EXPECT_FALSE(window.scan_now()->isEnabled());
    EXPECT_FALSE(child<QGroupBox>(window, "NetworkSettings")->isEnabled());
    EXPECT_EQ(window.status_text(),
              "Scan disabled, please fetch/click each of the available domain(s) you want to scan");

    // tick returns true for a listed name, and ticking one domain enables Scan Now.
    ASSERT_TRUE(window.tick("CORP"));
    EXPECT_TRUE(window.scan_now()->isEnabled());
    EXPECT_EQ(window.status_text(), "Scan enabled, one or more domains/computers are available for scanning");

    // choose accepts the dialog, so it is shown first and its result reads Accepted.
    window.show();
    window.choose(dispatch::ScanChoice::AvailableSignatures);
    EXPECT_EQ(window.choice(), dispatch::ScanChoice::AvailableSignatures);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    const auto entries = queue();
    ASSERT_EQ(entries.size(), 3u); // the old queue is replaced
    // The three CORP computers with their lab addresses, each queued as undetermined.
    const std::map<std::string, std::string> expected{{"DC1", "10.0.0.11"}, {"WS1", "10.0.0.12"}, {"WS2", "10.0.0.13"}};
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.machine);
        ASSERT_TRUE(expected.contains(entry.machine));
        EXPECT_EQ(entry.ip, expected.at(entry.machine));
        EXPECT_EQ(entry.domain, "CORP");
        EXPECT_EQ(entry.image_index, dispatch::kUndetermined);
        EXPECT_EQ(entry.operating_system, ""); // this source leaves the system fields empty
        EXPECT_EQ(entry.descriptions, "");
    }
}

TEST_F(DomainWizard, OnlineOnlyLeavesOutWhatDoesNotAnswerPing)
{
    TMachineScanDomainsForMalware window(*m_context);
    window.refetch_domains();
    window.tick("CORP");
    // With OnlineOnly ticked, WS2 is dropped because it filters ICMP. The names are sorted because
    // their order is not fixed.
    child<QCheckBox>(window, "OnlineOnly")->setChecked(true);
    window.choose(dispatch::ScanChoice::AvailableCustomSignatures);
    EXPECT_EQ(window.choice(), dispatch::ScanChoice::AvailableCustomSignatures);
    auto names = machines();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DC1", "WS1"})); // WS2 filters ICMP
}

TEST_F(DomainWizard, WithoutATickedDomainNothingHappens)
{
    fill_queue({"OLD"});
    TMachineScanDomainsForMalware window(*m_context);
    window.refetch_domains();
    window.choose(dispatch::ScanChoice::AvailableSignatures);
    EXPECT_FALSE(window.choice().has_value());
    // The message text ends in "\r", like the other messages checked here. The queue keeps OLD.
    ASSERT_NE(m_dialogs.find("No Domain Selected"), nullptr);
    EXPECT_EQ(m_dialogs.find("No Domain Selected")->text,
              "No domain selected, please select one or more domains to continue!\r");
    EXPECT_EQ(machines(), (std::vector<std::string>{"OLD"}));
}

TEST_F(DomainWizard, AMethodChangeOffersToRefetchAndAnEmptyFetchKeepsTheWindowOpen)
{
    fill_queue({"OLD"});
    // The source is replaced before the window is built, so the first fetch, using Windows
    // networking, lists only CORP.
    m_context->domains = std::make_shared<DirectorySource>();
    TMachineScanDomainsForMalware window(*m_context);
    window.refetch_domains();
    EXPECT_EQ(window.domains(), (std::vector<std::string>{"CORP"}));

    // Answering Yes to "Search Method" makes the radio change refetch, now listing the two
    // directory containers.
    m_dialogs.answers = {YesNo::Yes};
    child<QRadioButton>(window, "MethodActiveDirectory")->setChecked(true);
    ASSERT_NE(m_dialogs.find("Search Method"), nullptr);
    EXPECT_EQ(window.domains(),
              (std::vector<std::string>{"CN=Computers,DC=corp,DC=example", "OU=Empty,DC=corp,DC=example"}));

    window.show();
    // The ticked OU yields no computers. The window stays open with no choice, scanning is
    // disabled, and the queue keeps OLD.
    window.tick("OU=Empty,DC=corp,DC=example");
    window.choose(dispatch::ScanChoice::AvailableSignatures);
    EXPECT_FALSE(window.choice().has_value());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.status_text(), "Scan disabled, unable to fetch computer names from selected domain(s)");
    EXPECT_FALSE(window.scan_now()->isEnabled());
    EXPECT_EQ(machines(), (std::vector<std::string>{"OLD"}));

    // Ticking everything brings in CN=Computers, whose single computer WS1 replaces the queue.
    window.set_all_checked(true);
    window.choose(dispatch::ScanChoice::SelectedSignatures);
    EXPECT_EQ(window.choice(), dispatch::ScanChoice::SelectedSignatures);
    EXPECT_EQ(machines(), (std::vector<std::string>{"WS1"}));

    // Answering No keeps the list as it is.
    m_dialogs.answers = {YesNo::No};
    child<QRadioButton>(window, "MethodWindowsNetworking")->setChecked(true);
    EXPECT_EQ(window.domains().size(), 2u);
}

// With the directory method and a lab that has no directory, the list stays empty. rfind at
// position 0 checks only the message's opening line.
TEST_F(DomainWizard, ALabWithoutADirectorySaysNoDomainWasDetected)
{
    TMachineScanDomainsForMalware window(*m_context);
    window.set_method(dispatch::SearchMethod::ActiveDirectory, false);
    window.refetch_domains();
    EXPECT_TRUE(window.domains().empty());
    const MessageRequest* message = m_dialogs.find("No Domain Detected");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text.rfind("No domain detected from your network connection\r", 0), 0u);
}

// The console in CORP, whose directory holds two OUs.
class DirectoryDomainWizard : public WizardTest
{
protected:
    // The lab is edited in the constructor, which gtest runs before SetUp. The console joins CORP,
    // and CORP's directory gets a workstation OU and a server OU.
    DirectoryDomainWizard()
    {
        m_builder.console().config.domain = "CORP";
        for (auto& domain : m_builder.network().domains) {
            if (domain.name == "CORP") {
                domain.directory = {{"OU=Workstations,DC=corp,DC=example", {"WS1", "WS2"}},
                                    {"OU=Servers,DC=corp,DC=example", {"DC1"}}};
            }
        }
    }
};

TEST_F(DirectoryDomainWizard, ListsTheDirectoryContainersAndScansTheComputersOfATickedOu)
{
    fill_queue({"OLD"});
    TMachineScanDomainsForMalware window(*m_context);
    window.set_method(dispatch::SearchMethod::ActiveDirectory, false);
    window.refetch_domains();
    const auto listed = window.domains();
    ASSERT_FALSE(listed.empty());
    // The default CN=Computers container is listed first, ahead of the two OUs.
    EXPECT_EQ(listed.front(), "CN=Computers,DC=corp,DC=example");
    EXPECT_TRUE(contains(listed, "OU=Workstations,DC=corp,DC=example"));
    EXPECT_TRUE(contains(listed, "OU=Servers,DC=corp,DC=example"));

    ASSERT_TRUE(window.tick("OU=Workstations,DC=corp,DC=example"));
    child<QCheckBox>(window, "ResolveNetbios")->setChecked(true);
    window.show();
    window.choose(dispatch::ScanChoice::AvailableSignatures);
    EXPECT_EQ(window.choice(), dispatch::ScanChoice::AvailableSignatures);
    // Entries are keyed by machine, so the check does not depend on queue order; only WS1 and WS2
    // from the ticked OU may appear.
    std::map<std::string, dispatch::QueueEntry> queued;
    for (const auto& entry : queue()) {
        queued[entry.machine] = entry;
    }
    ASSERT_EQ(queued.size(), 2u) << "the old queue is replaced by the OU's computers";
    EXPECT_EQ(queued["WS1"].domain, "CORP");
    EXPECT_EQ(queued["WS1"].ip, "10.0.0.12");
    EXPECT_EQ(queued["WS2"].domain, "CORP");
}

TEST_F(DomainWizard, ClearAllAsksFirst)
{
    TMachineScanDomainsForMalware window(*m_context);
    window.refetch_domains();
    // The first clear is answered No and keeps the list. The second runs after the scripted answer
    // is used up and empties it.
    m_dialogs.answers = {YesNo::No};
    window.clear_all();
    EXPECT_FALSE(window.domains().empty());
    window.clear_all();
    EXPECT_TRUE(window.domains().empty());
    EXPECT_EQ(m_dialogs.find("Clear All Domains")->text, "Are you sure you want to clear all detected domain names?\r");
}

// ---- single host --------------------------------------------------------------------------------

TEST_F(WizardTest, ASingleHostReplacesTheQueueAsAReachableEntry)
{
    fill_queue({"OLD1", "OLD2"});
    TMachineScanSingleHost window(*m_context);
    // The lowercase domain and host are shown in upper case. The queue becomes the single WS1
    // entry, marked reachable with its lab address.
    window.set_target("corp", "ws1");
    EXPECT_EQ(child<QLineEdit>(window, "SingleHost")->text(), "WS1");
    EXPECT_EQ(child<QLineEdit>(window, "SingleDomain")->text(), "CORP");
    window.show();
    window.choose(dispatch::ScanChoice::CustomScanningEntries);

    EXPECT_EQ(window.choice(), dispatch::ScanChoice::CustomScanningEntries);
    const auto entries = queue();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].machine, "WS1");
    EXPECT_EQ(entries[0].domain, "CORP");
    EXPECT_EQ(entries[0].ip, "10.0.0.12");
    EXPECT_EQ(entries[0].image_index, dispatch::kReachable);
    EXPECT_EQ(entries[0].operating_system, "");
    EXPECT_EQ(entries[0].descriptions, "");
}

TEST_F(WizardTest, ASingleHostThatDoesNotAnswerPingIsRefusedWithTheTimeOut)
{
    // Forcing a ping with a 3 response makes the refusal quote 3000ms. The unknown host is
    // refused, the window stays open, and the queue keeps OLD.
    m_settings->update([](settings::Options& options) {
        options.AlwaysPing = true;
        options.PingResponse = 3;
    });
    fill_queue({"OLD"});
    TMachineScanSingleHost window(*m_context);
    window.set_target("CORP", "ghost");
    window.show();
    window.choose(dispatch::ScanChoice::AvailableSignatures);

    EXPECT_FALSE(window.choice().has_value());
    EXPECT_TRUE(window.isVisible());
    const MessageRequest* error = m_dialogs.find("Failed To Ping");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text, "Failed to ping \"GHOST\" under 3000ms\r");
    EXPECT_EQ(machines(), (std::vector<std::string>{"OLD"}));

    // A host that answers passes the ping.
    window.set_target("CORP", "WS1");
    window.choose(dispatch::ScanChoice::AvailableSignatures);
    EXPECT_EQ(machines(), (std::vector<std::string>{"WS1"}));
}

TEST_F(WizardTest, TheSingleHostWindowStartsWithTheLocalComputer)
{
    TMachineScanSingleHost window(*m_context);
    // The local computer fills in as CONSOLE in WORKGROUP. A host name with a space is refused
    // with "Invalid Host" and no choice.
    window.set_local_computer();
    EXPECT_EQ(child<QLineEdit>(window, "SingleHost")->text(), "CONSOLE");
    EXPECT_EQ(child<QLineEdit>(window, "SingleDomain")->text(), "WORKGROUP");

    window.set_target("CORP", "two words");
    window.choose(dispatch::ScanChoice::AvailableSignatures);
    EXPECT_FALSE(window.choice().has_value());
    EXPECT_NE(m_dialogs.find("Invalid Host"), nullptr);
}

} // namespace
} // namespace tarvolo::app::wizard_test
