// The connection check on a lab: the outcome per entry, stopping, the system fields, the
// credential connection closed again, and removing entries by state.

#include <gtest/gtest.h>

#include "dispatch/machine_queue.h"
#include "platform/platform.h"
#include "targets/connection_check.h"
#include "targets/os_details.h"
#include "targets_fixture.h"

namespace tarvolo::targets::test {
namespace {

class ConnectionCheckTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        m_lab.add_domain("CORP", true);
        m_lab.add_host("PC1", "CORP", "6.1", 64);
        m_lab.add_host("PC2", "CORP", "10.0", 64).config.online = false;
        m_lab.add_host("PC3", "CORP", "5.1", 32);
        m_lab.add_host("NOSHARE", "CORP", "10.0").config.admin_share = platform::lab::ShareState::Absent;
        m_lab.add_host("NOREG", "CORP", "10.0").config.remote_registry = false;
    }

    void open_lab()
    {
        m_platform = m_lab.open();
        ASSERT_NE(m_platform, nullptr);
        m_installed = std::make_unique<platform::ScopedPlatform>(m_platform);
    }

    void queue(const std::vector<std::string>& names)
    {
        std::vector<dispatch::QueueEntry> entries;
        for (const auto& name : names) {
            dispatch::QueueEntry entry;
            entry.machine = name;
            entry.domain = "CORP";
            entry.descriptions = "stale";
            entries.push_back(entry);
        }
        ASSERT_TRUE(dispatch::append_machine_queue(session(), entries).status.ok());
    }

    std::vector<dispatch::QueueEntry> entries()
    {
        auto read = dispatch::read_machine_queue(session());
        EXPECT_TRUE(read.ok());
        return read.ok() ? *read : std::vector<dispatch::QueueEntry>{};
    }

    CheckOptions options() const
    {
        CheckOptions o;
        o.ping_seconds = 1;
        return o;
    }

    testsupport::TempDir m_dir;
    testsupport::LabBuilder m_lab{m_dir.path()};
    std::shared_ptr<platform::lab::LabPlatform> m_platform;
    std::unique_ptr<platform::ScopedPlatform> m_installed;
};

TEST_F(ConnectionCheckTest, EachEntryGetsItsStateReasonAndSystemFields)
{
    open_lab();
    queue({"PC1", "PC2", "PC3", "NOSHARE", "NOREG"});
    std::vector<std::pair<int, int>> progress;
    EXPECT_EQ(run_connection_check(session(), options(), {}, [&](int n, int of) { progress.emplace_back(n, of); }), 5);
    EXPECT_EQ(progress.back(), std::make_pair(5, 5));
    const auto rows = entries();
    ASSERT_EQ(rows.size(), 5u);
    struct Expected
    {
        int state;
        std::string reason;
        std::string family;
        std::string bits;
    };
    const std::vector<Expected> expected = {
        {0, "OK", "Windows 7", "64 bit"},
        {1, "Failed to Ping", "Unknown", "Unknown"},
        {0, "OK", "Windows XP", "32 bit"},
        {1, "Failed to Connect to ADMIN$ Share", "Unknown", "Unknown"},
        {1, "Failed to Connect to HKLM Registry Key", "Unknown", "Unknown"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].machine);
        EXPECT_EQ(rows[i].image_index, expected[i].state);
        EXPECT_EQ(rows[i].descriptions, expected[i].reason);
        EXPECT_EQ(rows[i].operating_system, expected[i].family);
        EXPECT_EQ(rows[i].os_bits, expected[i].bits);
        EXPECT_EQ(rows[i].user_name, "Skipped");
    }
    EXPECT_TRUE(rows[0].build.starts_with("6.1.")) << rows[0].build;

    auto removed = remove_entries_in_state(session(), dispatch::kFailed);
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(*removed, 3);
    ASSERT_EQ(entries().size(), 2u);
    EXPECT_EQ(entries()[1].machine, "PC3");
}

TEST_F(ConnectionCheckTest, StoppingLeavesTheLaterEntriesUndetermined)
{
    open_lab();
    queue({"PC1", "PC3", "PC1"});
    std::stop_source stop;
    EXPECT_EQ(run_connection_check(session(), options(), stop.get_token(),
                                   [&](int n, int) {
                                       if (n == 1) {
                                           stop.request_stop();
                                       }
                                   }),
              1);
    const auto rows = entries();
    EXPECT_EQ(rows[0].image_index, 0);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].image_index, 2);
        EXPECT_EQ(rows[i].descriptions, "");
        EXPECT_EQ(rows[i].operating_system, "");
    }
}

TEST_F(ConnectionCheckTest, TheAlternateCredentialConnectionIsClosedAfterEachComputer)
{
    m_lab.host("PC1").config.credentials = platform::lab::CredentialConfig::make("CORP\\scan", "pw", "00ff");
    open_lab();
    CheckOptions o = options();
    o.use_alt_credentials = true;
    o.credentials = {store::AltCredential{"corp", "CORP\\scan", settings::Secret("pw"), ""}};
    EXPECT_EQ(check_computer("PC1", "CORP", o).image_index, 0);
    // Another credential would now fail with 1219 if the first connection had stayed.
    EXPECT_EQ(platform::current().network().cancel_connection("\\\\PC1", true), platform::err::NotConnected);
}

struct FamilyCase
{
    std::string version;
    unsigned major;
    std::string build;
    std::string product;
    std::string family;
};

class OsFamilyTest : public ::testing::TestWithParam<FamilyCase>
{};

TEST_P(OsFamilyTest, NamesTheFamily)
{
    const FamilyCase& c = GetParam();
    EXPECT_EQ(os_family(c.version, c.major, c.build, c.product), c.family);
}

INSTANTIATE_TEST_SUITE_P(Versions, OsFamilyTest,
                         ::testing::Values(FamilyCase{"4.0", 0, "1381", "", "Windows NT4"},
                                           FamilyCase{"5.1", 0, "2600", "Microsoft Windows XP", "Windows XP"},
                                           FamilyCase{"5.2", 0, "3790", "", "Windows 2003"},
                                           FamilyCase{"6.1", 0, "7601", "Windows 7 Professional", "Windows 7"},
                                           FamilyCase{"6.3", 0, "9600", "Windows 8.1 Pro", "Windows 8.1"},
                                           FamilyCase{"6.3", 10, "19045", "Windows 10 Pro", "Windows 10"},
                                           FamilyCase{"6.3", 10, "22631", "Windows 10 Pro", "Windows 11"},
                                           FamilyCase{"6.3", 10, "17763", "Windows Server 2019 Standard",
                                                      "Windows Server 2019"},
                                           FamilyCase{"3.51", 0, "1057", "", "Unknown"}));

} // namespace
} // namespace tarvolo::targets::test
