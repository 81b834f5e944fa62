// What a run costs by the lab's reckoning: the round-trip bound shares every host's round trips
// among the workers; the queue-order bound also knows that a host started late ends late.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lab_files_fixture.h"

namespace tarvolo::platform::lab::filetest {
namespace {

class LabCostTest : public LabFilesTest
{
protected:
    LabCostTest()
    {
        pc().config.rtt_ms = 2;
        m_builder.add_host("PC2").config.rtt_ms = 2;
        auto& dead = m_builder.add_host("DEAD");
        dead.config.online = false;
        dead.config.timeout_ms = 1000;
    }

    // `calls` stats of a file on each host, one host after the other.
    void reach(const std::vector<std::pair<std::string, int>>& calls)
    {
        for (const auto& [name, count] : calls) {
            for (int i = 0; i < count; ++i) {
                FileInfo info;
                fs().stat("\\\\" + name + "\\C$\\Data\\Report.TXT", info);
            }
        }
    }
};

TEST_F(LabCostTest, AHostThatTimesOutLastEndsTheRun)
{
    struct Row
    {
        const char* name;
        std::vector<std::pair<std::string, int>> calls;
        double order_bound_s;
    };
    // With the share connection (three round trips) PC1 costs 26 ms, PC2 14 ms and DEAD its
    // time-out of 1 s, on two workers: DEAD started first ends at 1 s; started when PC2's worker
    // comes free at 14 ms, at 1.014 s.
    const Row rows[] = {
        {"DeadFirst", {{"DEAD", 1}, {"PC1", 10}, {"PC2", 4}}, 1.0},
        {"DeadLast", {{"PC1", 10}, {"PC2", 4}, {"DEAD", 1}}, 1.014},
    };
    for (const Row& row : rows) {
        open();
        m_lab->reset_counters();
        reach(row.calls);
        const LabCost cost = m_lab->cost(2);
        EXPECT_DOUBLE_EQ(cost.bound_s, 0.020) << row.name;
        EXPECT_DOUBLE_EQ(cost.bound_full_s, 0.520) << row.name;
        EXPECT_DOUBLE_EQ(cost.order_bound_s, row.order_bound_s) << row.name;
    }
}

} // namespace
} // namespace tarvolo::platform::lab::filetest
