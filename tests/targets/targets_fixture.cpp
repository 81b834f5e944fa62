/*
 * Builds the lab network for the target-search tests, runs one search while collecting every
 * report, and opens a fresh password-protected store before each store test. build_network must
 * fill the lab before run_search is called, so that the CORP directory and hosts exist when the
 * pool manager runs.
 */
#include "targets_fixture.h"

#include "platform/text.h"
#include "store/store_files.h"

namespace tarvolo::targets::test {

void build_network(testsupport::LabBuilder& lab, int corp, int workgroup)
{
    lab.add_domain("CORP", true);
    lab.console().config.domain = "CORP";
    platform::lab::DirectoryOu workstations{"OU=Workstations,DC=corp,DC=example", {}};
    platform::lab::DirectoryOu servers{"OU=Servers,DC=corp,DC=example", {}};
    // Even indices go to Workstations and odd ones to Servers, so corp = 3 puts WS1000 and WS1002
    // in Workstations and WS1001 in Servers.
    for (int i = 0; i < corp; ++i) {
        const std::string name = "WS" + std::to_string(1000 + i);
        lab.add_host(name, "CORP", "10.0");
        (i % 2 == 0 ? workstations : servers).computers.push_back(name);
    }
    for (int i = 0; i < workgroup; ++i) {
        lab.add_host("HOMEPC" + std::to_string(i), "HOME", "6.1");
    }
    // The OUs are copied into CORP's directory only after every host has been added, so both lists
    // are complete.
    for (auto& domain : lab.network().domains) {
        if (domain.name == "CORP") {
            domain.directory = {workstations, servers};
        }
    }
}

Recorded run_search(const TEnumerationParams& params, const NetworkCalls& calls)
{
    Recorded recorded;
    std::mutex mutex;
    TPoolManager manager(
        params,
        [&](const TEnumerationResult& unit) {
            // The callback can be entered from more than one thread, and the lock keeps the vector
            // pushes apart.
            const std::lock_guard lock(mutex);
            recorded.reports.push_back(unit);
            return true;
        },
        calls);
    recorded.completed = manager.run();
    return recorded;
}

void StoreFixture::SetUp()
{
    m_dm = std::make_unique<store::TThreadsDatabaseDM>(m_home.path());
    ASSERT_TRUE(m_dm->OpenDatabase(store::data_folder_of(m_home.path()), settings::Secret("test-password")));
}

} // namespace tarvolo::targets::test
