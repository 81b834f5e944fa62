// The custom scanning results before a scan: emptied only when the setting says so.

#include <gtest/gtest.h>

#include "dispatch/table_emptying.h"
#include "store/store_fixture.h"

namespace tarvolo::dispatch {
namespace {

class CustomResultsEmptying : public store::test::StoreTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(CustomResultsEmptying, FollowsTheClearSetting)
{
    const bool clear = GetParam();
    for (const char* table : {"CustomFileScanningResults", "FailedComputers"}) {
        ASSERT_TRUE(session()
                        .execute(std::string("INSERT INTO ") + table + " (DomainName, MachineName) VALUES ('D', 'PC')")
                        .ok());
    }
    const std::int64_t before = rows(store::Table::CustomFileScanningResults);
    ASSERT_EQ(before, 1);

    settings::Options options;
    options.ClearAllCustomScanning = clear;
    const EmptyResult result = empty_scan_start_tables(dm(), options);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(rows(store::Table::CustomFileScanningResults), clear ? 0 : before);
    EXPECT_EQ(rows(store::Table::FailedComputers), 0) << "the other start tables go whatever the setting";
}

INSTANTIATE_TEST_SUITE_P(Setting, CustomResultsEmptying, ::testing::Bool());

} // namespace
} // namespace tarvolo::dispatch
