// The directory method against a real LDAP server: slapd on loopback with 2,500 computers
// behind a size limit of 1,000, so that only a paged search finds them all; StartTLS with a
// certificate made for the test; the crossRef naming the NetBIOS domain.

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "platform/posix/posix_network.h"
#include "platform/text.h"
#include "slapd_server.h"
#include "targets/enum_computers.h"
#include "targets_fixture.h"

namespace tarvolo::targets::test {
namespace {

// Fixture sharing one slapd across the suite. The server is built once in SetUpTestSuite. Each
// test gets its own lab platform and may install the network layer over it, pointing at that
// server.
class DirectoryTest : public ::testing::Test
{
protected:
    // The layout puts 1,200 computers under OU=Workstations, 800 under OU=Servers and 500 under
    // CN=Computers, 2,500 in all. The server hands out at most 1,000 per search, so a single
    // unpaged search cannot return them all.
    static void SetUpTestSuite() { s_server = std::make_unique<SlapdServer>(DirectoryLayout{1200, 800, 500}, 1000); }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override
    {
        // A server that failed to start skips every test here rather than failing it, and error()
        // carries the reason.
        if (!s_server->running()) {
            GTEST_SKIP() << "no test directory server: " << s_server->error();
        }
        m_lab_platform = m_lab.open();
        ASSERT_NE(m_lab_platform, nullptr);
    }

    // Connection settings for the suite's server, trusting the certificate it was started with.
    // StartTLS and bind credentials keep their defaults here and are set per case by the TLS test.
    platform::posix::DirectoryServer server() const
    {
        platform::posix::DirectoryServer directory;
        directory.uri = s_server->uri();
        directory.dns_domain = "corp.test";
        directory.ca_file = s_server->ca_file().string();
        return directory;
    }

    void install(const platform::posix::DirectoryServer& directory)
    {
        // The old scope ends before the new one is made, so two network layers are never installed
        // at once.
        m_installed.reset();
        m_installed = std::make_unique<platform::ScopedPlatform>(
            platform::posix::with_posix_network(m_lab_platform, {directory}));
    }

    static std::unique_ptr<SlapdServer> s_server;
    testsupport::TempDir m_dir;
    testsupport::LabBuilder m_lab{m_dir.path()};
    std::shared_ptr<platform::lab::LabPlatform> m_lab_platform;
    std::unique_ptr<platform::ScopedPlatform> m_installed;
};

std::unique_ptr<SlapdServer> DirectoryTest::s_server;

TEST_F(DirectoryTest, PagedSearchFindsEveryComputerWithItsNetbiosDomainAndContainer)
{
    install(server());
    TEnumerationParams params;
    params.method = AD | NETBIOS_NAMES;
    const Recorded recorded = run_search(params);
    // ASSERT stops the test here, so the per-unit checks below never run over a short or overlong
    // list.
    ASSERT_EQ(recorded.reports.size(), 2500u);
    std::set<std::string> names;
    std::map<std::string, int> containers;
    for (const auto& unit : recorded.reports) {
        EXPECT_EQ(unit.group, "CORP");
        names.insert(unit.name);
        // Counted in upper case because the server keeps the letter case the tree was loaded with.
        ++containers[platform::to_upper(unit.location_ou)];
    }
    // Equals the report count only if no name came back twice across pages.
    EXPECT_EQ(names.size(), 2500u);
    EXPECT_TRUE(names.contains("WS1000")); // the account name without its "$"
    EXPECT_EQ(containers["OU=WORKSTATIONS,DC=CORP,DC=TEST"], 1200);
    EXPECT_EQ(containers["OU=SERVERS,DC=CORP,DC=TEST"], 800);
    EXPECT_EQ(containers["CN=COMPUTERS,DC=CORP,DC=TEST"], 500);
}

TEST_F(DirectoryTest, ContainersAndDnsNamesFollowTheChosenBases)
{
    install(server());
    std::vector<std::string> containers;
    // The expected order below is the order in which SlapdServer loads the three containers.
    for (const auto& container : TSyncEnumComputers::EnumerateGroups(GroupKind::Directory)) {
        containers.push_back(platform::to_upper(container)); // the server keeps its own letter case
    }
    EXPECT_EQ(containers, (std::vector<std::string>{"CN=COMPUTERS,DC=CORP,DC=TEST", "OU=WORKSTATIONS,DC=CORP,DC=TEST",
                                                    "OU=SERVERS,DC=CORP,DC=TEST"}));
    TEnumerationParams params;
    params.method = AD;
    params.location = {"OU=Servers,DC=corp,DC=test", "CN=Computers,DC=corp,DC=test"};
    const Recorded recorded = run_search(params);
    // The two bases hold 800 servers plus 500 computers, giving 1,300. The 1,200 workstations lie
    // outside both.
    ASSERT_EQ(recorded.reports.size(), 1300u);
    // Without NETBIOS_NAMES the group is the DNS domain and the name is the DNS host name.
    EXPECT_EQ(recorded.reports.front().group, "corp.test");
    EXPECT_TRUE(recorded.reports.front().name.ends_with(".corp.test")) << recorded.reports.front().name;
}

TEST_F(DirectoryTest, BindsOnlyInsideTlsWithAVerifiedServer)
{
    struct Case
    {
        const char* what;
        bool foreign_ca;
        bool start_tls;
        const char* password; // nullptr: anonymous
        platform::Error expected;
    };
    // Only the first case succeeds. The last expects AccessDenied even with the right password,
    // because StartTLS is off.
    const std::vector<Case> cases = {
        {"admin over StartTLS", false, true, SlapdServer::kAdminPassword, platform::err::Success},
        {"wrong password", false, true, "not-it", platform::err::LogonFailure},
        {"server certificate not trusted", true, true, nullptr, platform::err::AccessDenied},
        {"password without TLS is never sent", false, false, SlapdServer::kAdminPassword, platform::err::AccessDenied},
    };
    for (const Case& c : cases) {
        platform::posix::DirectoryServer directory = server();
        if (c.foreign_ca) {
            // Trusting a certificate from another self-signed pair must make verification of the
            // server fail.
            directory.ca_file = s_server->foreign_ca_file().string();
        }
        directory.start_tls = c.start_tls;
        if (c.password != nullptr) {
            directory.bind_dn = SlapdServer::kAdminDn;
            directory.password = c.password;
        }
        int rows = 0;
        // The base holds the 800 servers, so a successful search yields 800 rows.
        platform::DirectoryQuery query{"OU=Servers,DC=corp,DC=test", "(objectClass=computer)", {"sAMAccountName"}, 500};
        const platform::Error e = platform::posix::ldap_directory_search(directory, query, [&](const auto&) {
            ++rows;
            return true;
        });
        EXPECT_EQ(e, c.expected) << c.what;
        // A failed bind or TLS setup must deliver no rows at all.
        EXPECT_EQ(rows, c.expected == platform::err::Success ? 800 : 0) << c.what;
    }
}

TEST_F(DirectoryTest, FilterAndBaseTravelAsParameters)
{
    // The base has filter text appended to it. The search is expected to fail rather than widen to
    // every object.
    platform::DirectoryQuery query{"OU=Servers,DC=corp,DC=test)(objectClass=*", "(objectClass=computer)", {}, 500};
    int rows = 0;
    const auto count = [&](const auto&) {
        ++rows;
        return true;
    };
    EXPECT_NE(platform::posix::ldap_directory_search(server(), query, count), platform::err::Success);
    // rows is not reset between the two calls. A total of 1 after both therefore also proves the
    // first search delivered nothing.
    query = {"DC=corp,DC=test", "(sAMAccountName=SRV1000$)", {"sAMAccountName"}, 500};
    EXPECT_EQ(platform::posix::ldap_directory_search(server(), query, count), platform::err::Success);
    EXPECT_EQ(rows, 1);
}

} // namespace
} // namespace tarvolo::targets::test
