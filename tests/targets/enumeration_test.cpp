// The search engine on lab networks: what each method finds, resolving and ping, uniqueness,
// limits, stopping, and the size of the resolver pool.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "targets/enum_computers.h"
#include "targets_fixture.h"

namespace tarvolo::targets::test {
namespace {

using Pair = std::pair<std::string, std::string>; // name, group

// Collapses reports in one state to (name, group) pairs, so a unit reported twice counts once.
std::set<Pair> units_of(const Recorded& recorded, UnitState state)
{
    std::set<Pair> out;
    for (const auto& unit : recorded.reports) {
        if (unit.state == state) {
            out.emplace(unit.name, unit.group);
        }
    }
    return out;
}

class EnumerationTest : public ::testing::Test
{
protected:
    void open(int corp, int workgroup, bool latency = false)
    {
        // customise runs after the network is built and before the lab opens. A subclass can
        // therefore change hosts, and the opened platform will see the change.
        build_network(m_lab, corp, workgroup);
        customise(m_lab);
        m_platform = m_lab.open(latency);
        ASSERT_NE(m_platform, nullptr);
        // Installed only after the lab is open; the scope keeps it installed for the rest of the
        // test.
        m_installed = std::make_unique<platform::ScopedPlatform>(m_platform);
    }
    // Does nothing by default.
    virtual void customise(testsupport::LabBuilder&) {}

    testsupport::TempDir m_dir;
    testsupport::LabBuilder m_lab{m_dir.path()};
    std::shared_ptr<platform::lab::LabPlatform> m_platform;
    std::unique_ptr<platform::ScopedPlatform> m_installed;
};

TEST_F(EnumerationTest, BrowseListUnitsEqualTheBrowseListOfTwoHundredHosts)
{
    // 150 hosts in CORP and 50 in a workgroup, 200 in all.
    open(150, 50);
    TEnumerationParams params;
    params.method = WIN_INET_API;
    params.thread_count = 16;
    const Recorded recorded = run_search(params);
    EXPECT_TRUE(recorded.completed);
    std::set<Pair> expected;
    for (const auto& [group, names] : m_lab.network().browse) {
        for (const auto& name : names) {
            expected.emplace(name, group);
        }
    }
    EXPECT_EQ(units_of(recorded, UnitState::Confirmed), expected);
    // Without resolving, each unit goes straight to Confirmed, so the number of reports equals the
    // number of units.
    EXPECT_EQ(recorded.reports.size(), expected.size()); // without resolving: once each
    std::set<int> ids;
    for (const auto& unit : recorded.reports) {
        EXPECT_EQ(method_text(unit.method), "WinInet");
        ids.insert(unit.unit_id);
    }
    // Distinct ids prove that each unit got its own id.
    EXPECT_EQ(ids.size(), expected.size());
    // The last report carries the running total, which here is the full count.
    EXPECT_EQ(recorded.reports.back().found_count, static_cast<int>(expected.size()));
}

TEST_F(EnumerationTest, ResolvingAnnouncesThenConfirmsWithTheAddressAndKeepsUnresolvedNames)
{
    open(4, 0);
    // The platform is dropped and reopened so that the added name is part of the network the
    // search sees.
    m_platform.reset();
    m_installed.reset();
    m_lab.network().browse["CORP"].push_back("GHOST"); // listed, but no name service knows it
    m_platform = m_lab.open();
    m_installed = std::make_unique<platform::ScopedPlatform>(m_platform);
    TEnumerationParams params;
    params.method = WIN_INET_API | IP_RESOLVE;
    // Lower-case "corp" still selects the CORP group.
    params.location = {"corp"};
    const Recorded recorded = run_search(params);
    std::map<std::string, std::vector<const TEnumerationResult*>> by_name;
    for (const auto& unit : recorded.reports) {
        by_name[unit.name].push_back(&unit);
    }
    ASSERT_EQ(by_name.size(), 5u); // four hosts and GHOST
    for (const auto& [name, reports] : by_name) {
        // Each name is first announced without an address, then confirmed with one. GHOST's
        // confirmation keeps an empty address instead of being dropped.
        ASSERT_EQ(reports.size(), 2u) << name;
        EXPECT_EQ(reports[0]->state, UnitState::Announced);
        EXPECT_TRUE(reports[0]->address_text.empty());
        EXPECT_EQ(reports[1]->state, UnitState::Confirmed);
        EXPECT_EQ(method_text(reports[1]->method), "WinInet/IpResolve");
        EXPECT_EQ(reports[1]->address_text.empty(), name == "GHOST") << name;
    }
    EXPECT_EQ(recorded.reports.back().found_count, 5);
}

class OnlineOnlyTest : public EnumerationTest
{
protected:
    void customise(testsupport::LabBuilder& lab) override
    {
        // The lab has six hosts, WS1000 to WS1005; these two are the ones the online check must
        // drop.
        lab.host("WS1001").config.ping = false;   // filters ICMP
        lab.host("WS1003").config.online = false; // switched off
    }
};

TEST_F(OnlineOnlyTest, HonoursTheLabsPingSettingsOnlyWhenResolving)
{
    open(6, 0);
    TEnumerationParams params;
    params.method = WIN_INET_API | IP_RESOLVE | ONLINE_ONLY;
    params.ping_timeout_ms = 200;
    params.ping_tries = 1;
    params.location = {"CORP"};
    const Recorded online = run_search(params);
    std::set<std::string> names;
    for (const auto& unit : online.reports) {
        EXPECT_EQ(unit.state, UnitState::Confirmed);
        EXPECT_FALSE(unit.address_text.empty());
        names.insert(unit.name);
    }
    // WS1001 and WS1003 are missing: one does not answer ping, and the other is switched off.
    EXPECT_EQ(names, (std::set<std::string>{"WS1000", "WS1002", "WS1004", "WS1005"}));

    // Without IP_RESOLVE there is no ping, so ONLINE_ONLY drops nothing and all 6 come back.
    params.method = WIN_INET_API | ONLINE_ONLY; // no lookup: no ping, everything reported
    EXPECT_EQ(run_search(params).reports.size(), 6u);
}

TEST_F(EnumerationTest, DirectoryFindsComputersWithTheirContainersAndDomainNames)
{
    open(6, 2);
    struct Case
    {
        TEnumerationMethod method;
        std::vector<std::string> location;
        std::string group;
        std::size_t count;
    };
    // The 6 CORP hosts are in the directory, 3 of them in OU=Servers. NETBIOS_NAMES changes the
    // group from the DNS domain to CORP.
    const std::vector<Case> cases = {
        {AD, {}, "corp.example", 6},
        {AD | NETBIOS_NAMES, {}, "CORP", 6},
        {AD | NETBIOS_NAMES, {"OU=Servers,DC=corp,DC=example"}, "CORP", 3},
    };
    for (const Case& c : cases) {
        TEnumerationParams params;
        params.method = c.method;
        params.location = c.location;
        const Recorded recorded = run_search(params);
        ASSERT_EQ(recorded.reports.size(), c.count) << c.group;
        for (const auto& unit : recorded.reports) {
            EXPECT_EQ(unit.group, c.group);
            // Account names lose their trailing "$".
            EXPECT_EQ(unit.name.find('$'), std::string::npos);
            EXPECT_TRUE(unit.location_ou.starts_with("OU=")) << unit.location_ou;
            EXPECT_EQ(method_text(unit.method), "AD");
        }
    }
}

TEST_F(EnumerationTest, AComputerFoundByBothMethodsStaysWithTheFirst)
{
    open(10, 0);
    TEnumerationParams params;
    params.method = WIN_INET_API | AD | NETBIOS_NAMES;
    const Recorded recorded = run_search(params);
    std::map<Pair, int> seen;
    for (const auto& unit : recorded.reports) {
        // The key is the upper-case name plus the group, so the same computer found in the browse
        // list and in the directory lands on one key.
        ++seen[{platform::to_upper(unit.name), unit.group}];
    }
    for (const auto& [pair, count] : seen) {
        EXPECT_EQ(count, 1) << pair.first;
    }
    EXPECT_EQ(seen.size(), 11u); // ten hosts and the console of the browse list
}

TEST_F(EnumerationTest, SearchLimitStopsAtThatManyUnits)
{
    open(40, 0);
    TEnumerationParams params;
    params.method = WIN_INET_API;
    // Even with 4 workers running at once, exactly 7 confirmed units must come out, not 7 plus
    // whatever was already in flight.
    params.search_limit = 7;
    params.thread_count = 4;
    const Recorded recorded = run_search(params);
    EXPECT_EQ(units_of(recorded, UnitState::Confirmed).size(), 7u);
}

TEST_F(EnumerationTest, NeverMoreResolversAtOnceThanThePoolAllows)
{
    open(120, 0);
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    NetworkCalls calls = port_network_calls();
    const auto real_resolve = calls.resolve;
    // Wraps the real resolver to count how many calls run at the same time.
    calls.resolve = [&](std::string_view name, platform::Ipv4& address) {
        const int now = ++running;
        int seen = peak.load();
        // Raises peak to now unless another thread has already stored a higher value.
        // compare_exchange_weak reloads seen on failure, so the loop ends once peak is at least
        // now.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        // Holds each call open briefly so that calls from different threads overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const bool ok = real_resolve(name, address);
        --running;
        return ok;
    };
    TEnumerationParams params;
    params.method = WIN_INET_API | IP_RESOLVE;
    params.thread_count = 5;
    const Recorded recorded = run_search(params, calls);
    // 120 hosts plus the console of the browse list.
    EXPECT_EQ(units_of(recorded, UnitState::Confirmed).size(), 121u);
    // The bound allows one running call beyond thread_count.
    EXPECT_LE(peak.load(), params.thread_count + 1);
    EXPECT_GE(peak.load(), 2); // the pool does run in parallel
}

TEST_F(EnumerationTest, CancelPartWayStopsAdmissionsAndReturnsWithinOnePingTimeOut)
{
    open(80, 0, true);
    // Every host is silent: each unit in hand waits for its ping time-out.
    TEnumerationParams params;
    params.method = WIN_INET_API | IP_RESOLVE | ONLINE_ONLY;
    params.thread_count = 4;
    params.ping_timeout_ms = 400;
    params.ping_tries = 4;
    NetworkCalls calls = port_network_calls();
    // Every name resolves to the same unused address, so every ping waits out its full time-out.
    calls.resolve = [](std::string_view, platform::Ipv4& address) {
        address = *platform::ipv4_from_text("10.255.255.1"); // a lab address nobody has
        return true;
    };
    std::stop_source stop;
    std::atomic<bool> returned{false};
    // The stop comes 300 ms in. The jthread is joined when the test ends.
    std::jthread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    TPoolManager manager(
        params, [](const TEnumerationResult&) { return true; }, calls);
    const bool completed = manager.run(stop.get_token());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    returned = true;
    EXPECT_FALSE(completed);
    // Without stopping, 81 units x 4 tries x 400 ms over 4 threads would take over 30 s.
    EXPECT_LT(elapsed, std::chrono::milliseconds(300 + 400 + 1500));
}

TEST_F(EnumerationTest, CallbackAnsweringStopEndsTheSearch)
{
    open(60, 0);
    TEnumerationParams params;
    params.method = WIN_INET_API;
    params.thread_count = 2;
    std::atomic<int> calls{0};
    // The callback answers true for calls 1 to 4 and false on the 5th, and that false must stop
    // the search.
    TPoolManager manager(params, [&](const TEnumerationResult&) { return ++calls < 5; });
    EXPECT_FALSE(manager.run());
    // 61 is every unit: 60 hosts and the console. Fewer shows the search stopped early; at least 5
    // shows the stopping answer was reached.
    EXPECT_LT(calls.load(), 61);
    EXPECT_GE(calls.load(), 5);
}

TEST_F(EnumerationTest, BackgroundComponentReportsAndCompletes)
{
    open(20, 0);
    TEnumComputers component;
    component.Method = WIN_INET_API;
    component.ThreadCount = 3;
    std::atomic<int> reports{0};
    std::atomic<int> completions{0};
    // Starts true, so the check below proves that OnComplete ran and reported an unstopped search.
    std::atomic<bool> stopped{true};
    component.OnNewUnit = [&](const TEnumerationResult&) {
        ++reports;
        return true;
    };
    component.OnComplete = [&](bool was_stopped) {
        stopped = was_stopped;
        ++completions;
    };
    component.SetActive(true);
    // Blocks until the search thread has finished, so the counters below are final.
    component.Wait();
    EXPECT_FALSE(component.Active());
    EXPECT_EQ(completions.load(), 1);
    EXPECT_FALSE(stopped.load());
    // 20 hosts plus the console of the browse list.
    EXPECT_EQ(reports.load(), 21);
    EXPECT_EQ(component.FoundUnits(), 21);
}

TEST_F(EnumerationTest, SynchronousSearchListsLocationsAndConfirmedUnitsAndCanBeStopped)
{
    open(8, 3);
    EXPECT_EQ(TSyncEnumComputers::EnumerateGroups(GroupKind::BrowseList),
              (std::vector<std::string>{"WORKGROUP", "CORP", "HOME"}));
    EXPECT_EQ(TSyncEnumComputers::EnumerateGroups(GroupKind::Directory),
              (std::vector<std::string>{"CN=Computers,DC=corp,DC=example", "OU=Workstations,DC=corp,DC=example",
                                        "OU=Servers,DC=corp,DC=example"}));
    // Only the HOME group, which has 3 hosts in this lab.
    const auto units = TSyncEnumComputers::EnumerateComputers({"HOME"}, false, 4, 500, false, false);
    ASSERT_EQ(units.size(), 3u);
    for (const auto& unit : units) {
        EXPECT_EQ(unit.group, "HOME");
        EXPECT_FALSE(unit.address.empty());
    }
    std::stop_source stop;
    stop.request_stop();
    // A token that is already stopped returns before anything is found.
    EXPECT_TRUE(TSyncEnumComputers::EnumerateComputers({}, false, 4, 500, false, false, stop.get_token()).empty());
}

} // namespace
} // namespace tarvolo::targets::test
