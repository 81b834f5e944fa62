// A detection walk of the computer the tests run on, through the real Windows API: markers of
// three shipped definitions (a file below the Windows folder, a machine key, a key of the
// logged-on user) are found once planted, and a clean computer shows none of them.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "engine/detection.h"
#include "engine/fetch_variables.h"
#include "engine/remote_registry.h"
#include "platform/platform.h"
#include "platform/win32/win32_platform.h"

namespace tarvolo::engine {
namespace {

using namespace platform;

// Each definition's marker is its first detection line that the planting below satisfies.
struct Marker
{
    const char* definition;
    const char* line_start; // the detection line planted for
};
constexpr Marker kMarkers[] = {
    {"TVD.Worm.Sasser", "[EXISTS_FILE]=%win%\\avserve.exe"},
    {"TVD.Adware.Altnet", "[EXISTS_REGKEY_HKLM]=\\SOFTWARE\\Altnet"},
    {"TVD.P2P.Ares", "[EXISTS_REGKEY_HKCU]=\\Software\\Ares"},
};

class LocalScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ifstream in(TARVOLO_DEFINITIONS_FILE, std::ios::binary);
        ASSERT_TRUE(in) << TARVOLO_DEFINITIONS_FILE;
        const auto all = nlohmann::json::parse(in);
        for (const auto& marker : kMarkers) {
            for (const auto& row : all) {
                if (row.at("ThreadName") == marker.definition) {
                    m_scripts.push_back(row.at("ExistsList").get<std::string>());
                }
            }
        }
        ASSERT_EQ(m_scripts.size(), std::size(kMarkers));
        for (std::size_t i = 0; i < std::size(kMarkers); ++i) {
            ASSERT_NE(m_scripts[i].find(kMarkers[i].line_start), std::string::npos) << kMarkers[i].definition;
        }
        m_machine = current().local().computer_name();
        ASSERT_FALSE(m_machine.empty());
        record_logon();
        unplant();
    }

    // Windows' logon records who logged on last, which is how a scan finds the user's hive; Wine
    // has no logon that does, so a prefix without the record gets it as Windows would write it.
    void record_logon()
    {
        std::unique_ptr<RegKey> hklm, key;
        ASSERT_EQ(current().registry().connect("", RootKey::LocalMachine, hklm), err::Success);
        ASSERT_EQ(hklm->create(kLogonUi, reg::KeyAllAccess | reg::KeyWow64_64Key, key), err::Success);
        RegValue value;
        if (key->query_value("LastLoggedOnSAMUser", value) == err::Success) {
            return;
        }
        const std::string user = m_machine + "\\" + current().local().user_name();
        ASSERT_EQ(key->set_value("LastLoggedOnSAMUser", reg::Sz, reg_sz(user)), err::Success);
    }

    void TearDown() override { unplant(); }

    // Every definition's whole script against this computer, as a scan walks it.
    std::vector<LineOutcome> walk()
    {
        PathVariables variables;
        EXPECT_TRUE(FetchVariables(m_machine, "", false, variables));
        EXPECT_FALSE(variables.user_sid.empty()) << "no logged-on user found";
        RemoteRegistry registry(m_machine);
        const DetectionTarget target{m_machine, variables, variables.user_sid, IsOperatingSystem64Bit(m_machine),
                                     &registry};
        std::vector<LineOutcome> out;
        for (const auto& script : m_scripts) {
            out.push_back(evaluate_exists_list(target, script));
        }
        return out;
    }

    void plant()
    {
        const std::vector<std::uint8_t> body = {'M', 'Z'};
        ASSERT_EQ(write_whole_file(current().files(), kFile, body), err::Success);
        for (const auto& [root, path] : kKeys) {
            std::unique_ptr<RegKey> hive, key;
            ASSERT_EQ(current().registry().connect("", root, hive), err::Success);
            ASSERT_EQ(hive->create(path, reg::KeyAllAccess, key), err::Success) << path;
        }
    }

    void unplant()
    {
        current().files().delete_file(kFile);
        for (const auto& [root, path] : kKeys) {
            std::unique_ptr<RegKey> hive;
            if (current().registry().connect("", root, hive) == err::Success) {
                hive->delete_subkey(path);
            }
        }
    }

    static constexpr const char* kLogonUi = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI";
    static constexpr const char* kFile = "C:\\windows\\avserve.exe";
    static constexpr std::pair<RootKey, const char*> kKeys[] = {
        {RootKey::LocalMachine, "SOFTWARE\\Altnet"},
        {RootKey::CurrentUser, "Software\\Ares"},
    };

    ScopedPlatform m_platform{win32::make_win32_platform()};
    std::vector<std::string> m_scripts;
    std::string m_machine;
};

TEST_F(LocalScan, ACleanComputerShowsNoneOfTheThreats)
{
    for (const auto& outcome : walk()) {
        EXPECT_FALSE(outcome.matched) << outcome.detected;
    }
}

TEST_F(LocalScan, PlantedMarkersOfThreeDefinitionsAreAllFound)
{
    plant();
    const auto outcomes = walk();
    ASSERT_EQ(outcomes.size(), std::size(kMarkers));
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(kMarkers[i].definition);
        EXPECT_TRUE(outcomes[i].matched);
    }
    EXPECT_NE(outcomes[0].detected.find("avserve.exe"), std::string::npos) << outcomes[0].detected;
    EXPECT_NE(outcomes[1].detected.find("\\SOFTWARE\\Altnet"), std::string::npos) << outcomes[1].detected;
    EXPECT_NE(outcomes[2].detected.find("\\Software\\Ares"), std::string::npos) << outcomes[2].detected;
}

} // namespace
} // namespace tarvolo::engine
