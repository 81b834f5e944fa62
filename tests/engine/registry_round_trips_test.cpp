// A worker's detection walk reuses one registry connection per root: the connections it makes do
// not grow with the number of registry lines it tests.

#include <gtest/gtest.h>

#include "worker_fixture.h"

namespace tarvolo::engine::test {

namespace {

using platform::lab::OpKind;

class RegistryRoundTripsTest : public WorkerTest
{
protected:
    platform::lab::OpCounters scan(const std::string& machine)
    {
        platform().reset_counters();
        run(params(machine));
        return platform().counters(machine);
    }
};

TEST_F(RegistryRoundTripsTest, ConnectionsDoNotGrowWithLines)
{
    lab().add_host("PC", "WORKGROUP", "6.1", 64);
    lab().logon_user("PC", "jdoe", "PC");
    open();
    for (int i = 0; i < 10; ++i) {
        add_definition("Reg." + std::to_string(100 + i), "[EXISTS_REGKEY_HKLM]=\\SOFTWARE\\Absent" + std::to_string(i) +
                                                             "\r\n[EXISTS_REGKEY_HKCU]=\\Software\\Absent\r\n"
                                                             "[EXISTS_REGKEY_HKCR]=\\.absent");
    }
    const auto few = scan("PC");
    for (int i = 10; i < 110; ++i) {
        add_definition("Reg." + std::to_string(100 + i), "[EXISTS_REGKEY_HKLM]=\\SOFTWARE\\Absent" + std::to_string(i) +
                                                             "\r\n[EXISTS_REGKEY_HKCU]=\\Software\\Absent\r\n"
                                                             "[EXISTS_REGKEY_HKCR]=\\.absent");
    }
    const auto many = scan("PC");
    EXPECT_EQ(many[OpKind::RegConnect], few[OpKind::RegConnect]);
    // Each further line's own key costs one open and at most one round trip; the keys every line
    // shares (HKCU, HKCR) were opened once by the first lines.
    EXPECT_EQ(many[OpKind::RegOpen] - few[OpKind::RegOpen], 100u);
    EXPECT_LE(many.round_trips - few.round_trips, 100u);
}

} // namespace

} // namespace tarvolo::engine::test
