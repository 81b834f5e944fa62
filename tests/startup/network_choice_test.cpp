// Who answers the network-finding calls: the stored setting, overridden by --network, and the
// posix backend's directory settings from the environment refused when they cannot be used.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "startup/console_hive.h"
#include "startup/network_choice.h"
#include "startup/setup.h"
#include "support/lab_builder.h"

namespace tarvolo::startup::test {
namespace {

namespace fs = std::filesystem;

// The stored value (as the hive holds it; empty: none), --network, and what is chosen.
struct ChoiceCase
{
    std::string stored;
    std::string requested;
    std::string backend;
    bool ok = true;
};

class NetworkChoiceTest : public ::testing::TestWithParam<ChoiceCase>
{
protected:
    FrontEndSetup start(const std::string& stored)
    {
        const fs::path config = m_dir.path() / "config" / "tarvolo";
        if (!stored.empty()) {
            fs::create_directories(config);
            std::ofstream(console_hive_file(config), std::ios::binary)
                << "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Tarvolo 4\\Settings]\r\n\"NetworkBackend\"="
                << stored << "\r\n";
        }
        SetupOptions options;
        options.hive_file = console_hive_file(config);
        options.key_file = config / "secret.key";
        return set_up(options);
    }

    testsupport::TempDir m_dir;
};

TEST_P(NetworkChoiceTest, TheCommandLineOverridesTheStoredSetting)
{
    const ChoiceCase& c = GetParam();
    FrontEndSetup setup = start(c.stored);
    ASSERT_TRUE(setup.ok()) << setup.error;
    EXPECT_FALSE(settings_load_failed(setup.settings_report));
    const NetworkChoice choice = choose_network(setup.platform, c.requested, setup.settings->snapshot());
    EXPECT_EQ(choice.ok(), c.ok) << choice.error;
    if (!c.ok) {
        EXPECT_EQ(choice.error, "--network must be lab or posix");
        return;
    }
    EXPECT_EQ(choice.backend, c.backend);
    // The lab keeps the platform as it is; posix wraps it.
    EXPECT_EQ(choice.platform == setup.platform, c.backend == "lab");
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkChoiceTest,
                         ::testing::Values(ChoiceCase{"", "", "lab"}, ChoiceCase{"\"1\"", "", "posix"},
                                           ChoiceCase{"\"0\"", "posix", "posix"}, ChoiceCase{"\"1\"", "LAB", "lab"},
                                           ChoiceCase{"", "windows", "", false}));

TEST(NetworkChoice, ABindNameWithoutItsPasswordFileIsRefused)
{
    testsupport::TempDir dir;
    ::setenv("TARVOLO_LDAP_BIND_DN", "CN=reader,DC=corp,DC=test", 1);
    const NetworkChoice without = choose_network(nullptr, "posix", settings::Options::defaults());
    ::setenv("TARVOLO_LDAP_PASSWORD_FILE", (dir.path() / "missing").c_str(), 1);
    const NetworkChoice unreadable = choose_network(nullptr, "posix", settings::Options::defaults());
    ::unsetenv("TARVOLO_LDAP_BIND_DN");
    ::unsetenv("TARVOLO_LDAP_PASSWORD_FILE");
    EXPECT_EQ(without.error, "TARVOLO_LDAP_BIND_DN needs TARVOLO_LDAP_PASSWORD_FILE");
    EXPECT_EQ(unreadable.error, "TARVOLO_LDAP_PASSWORD_FILE cannot be read");
    EXPECT_EQ(without.platform, nullptr);
}

} // namespace
} // namespace tarvolo::startup::test
