// Re-Apply of the last job's failed computers: the queue is replaced in one transaction, the old
// queue survives a failure, and the first row's job decides what runs again.
#include <algorithm>

#include <sqlite3.h>

#include "dispatch/reapply.h"
#include "dispatch_fixture.h"

namespace tarvolo::dispatch::test {
namespace {

using store::Table;

struct ChoiceCase
{
    // The action text as stored in a FailedComputers row, with the scan rule beside it. choice is
    // the scan expected to run again, or nullopt for none.
    const char* action;
    const char* scan_rule;
    std::optional<ScanChoice> choice;
};

class ReapplyChoice : public ::testing::TestWithParam<ChoiceCase>
{};

TEST_P(ReapplyChoice, FirstRowsJobDecidesTheScan)
{
    EXPECT_EQ(reapply_choice(GetParam().action, GetParam().scan_rule), GetParam().choice);
}

// Only the scan actions with the "Afterwards" rule map to a scan. Removal, restore, custom
// entries, the "Immediately" rule and empty inputs all give nullopt.
INSTANTIATE_TEST_SUITE_P(
    Jobs, ReapplyChoice,
    ::testing::Values(ChoiceCase{"ALL_THREADS", "Afterwards", ScanChoice::AvailableSignatures},
                      ChoiceCase{"SINGLE_THREAD", "Afterwards", ScanChoice::SelectedSignatures},
                      ChoiceCase{"ALL_THREADS_CUSTOM_QUERY", "Afterwards", ScanChoice::AvailableCustomSignatures},
                      ChoiceCase{"THREADS_SIGNATURE_UPDATE", "Afterwards", ScanChoice::SpecificSignatureUpdate},
                      ChoiceCase{"CUSTOM_SCANNING_ENTRIES", "Afterwards", std::nullopt},
                      ChoiceCase{"REMOVEDETECTEDMALWARE_THREAT", "Afterwards", std::nullopt},
                      ChoiceCase{"RESTORE_MALWARE_FROM_QUARANTINE", "Afterwards", std::nullopt},
                      ChoiceCase{"ALL_THREADS", "Immediately", std::nullopt}, ChoiceCase{"", "", std::nullopt}));

class ReapplyTest : public DispatchTest
{
protected:
    // A real job with fake workers: FAIL1 and FAIL3 fail, PC2 does not.
    void run_failing_job()
    {
        // FAIL1 is queued twice, so the job leaves three failed rows: two for FAIL1 and one for
        // FAIL3.
        queue({"FAIL1", "PC2", "FAIL3", "FAIL1"});
        auto dispatcher = make_fake_dispatcher();
        ASSERT_EQ(dispatcher->start_scan(ScanRequest{engine::JobKind::AllThreads}), StartResult::Started);
        ASSERT_TRUE(dispatcher->run_until_idle(std::chrono::seconds(30)));
        ASSERT_EQ(rows(Table::FailedComputers), 3);
    }
};

TEST_F(ReapplyTest, QueueHoldsOneReachableEntryPerFailedRowDuplicatesIncluded)
{
    run_failing_job();
    const auto failed = column(Table::FailedComputers, "MachineName");
    // Queues OTHER before the move. The queue then equals the failed list, so the move replaced
    // the queue rather than adding to it.
    queue({"OTHER"});
    const auto plan = move_failed_computers_to_queue(session());
    ASSERT_TRUE(plan.ok()) << plan.status();
    // The count includes the duplicate FAIL1. Each entry is written with image index 0 and an
    // empty address.
    EXPECT_EQ(plan->queued, 3u);
    EXPECT_EQ(plan->action, "ALL_THREADS");
    EXPECT_EQ(plan->choice, ScanChoice::AvailableSignatures);
    EXPECT_EQ(column(Table::MachineQueue, "MachineName"), failed);
    EXPECT_EQ(std::count(failed.begin(), failed.end(), "FAIL1"), 2);
    EXPECT_EQ(column(Table::MachineQueue, "ImageIndex"), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(column(Table::MachineQueue, "IPAddress"), (std::vector<std::string>{"", "", ""}));

    // The job it starts replaces the failed rows by its own.
    auto dispatcher = make_fake_dispatcher();
    ASSERT_EQ(dispatcher->start_scan(scan_request_for(*plan->choice)), StartResult::Started);
    ASSERT_TRUE(dispatcher->run_until_idle(std::chrono::seconds(30)));
    // Three rows again, not six, because the new job's failed rows replace the earlier ones.
    EXPECT_EQ(rows(Table::FailedComputers), 3);
}

TEST_F(ReapplyTest, ALockedStoreKeepsTheOldQueue)
{
    run_failing_job();
    queue({"KEEP1", "KEEP2"});
    const auto before = column(Table::MachineQueue, "MachineName");
    sqlite3* other = nullptr;
    // A second connection holds BEGIN IMMEDIATE on the main store file, so the move cannot write.
    ASSERT_EQ(sqlite3_open(session().paths().main_file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A session of our own that gives up soon.
    store::StoreOptions quick;
    // Short busy and retry limits make the move give up within a fraction of a second instead of
    // waiting.
    quick.busy_timeout = std::chrono::milliseconds(20);
    quick.retry_budget = std::chrono::milliseconds(150);
    auto impatient = store::Session::open("Impatient", session().paths(), quick);
    ASSERT_TRUE(impatient.ok()) << impatient.status();
    const auto plan = move_failed_computers_to_queue(**impatient);
    // The lock is released before the assertions, so a failed ASSERT does not leave it held, and
    // the column read below can open the store.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.status().code(), store::StoreErrc::Locked) << plan.status();
    // The queue is unchanged after the failed move, so the replacement is all or nothing.
    EXPECT_EQ(column(Table::MachineQueue, "MachineName"), before);
}

TEST_F(ReapplyTest, NoFailedComputersChangesNothing)
{
    queue({"KEEP1"});
    // With no FailedComputers rows, the move reports NotFound and leaves the queue as it was.
    const auto plan = move_failed_computers_to_queue(session());
    EXPECT_EQ(plan.status().code(), store::StoreErrc::NotFound);
    EXPECT_EQ(column(Table::MachineQueue, "MachineName"), std::vector<std::string>{"KEEP1"});
}

} // namespace
} // namespace tarvolo::dispatch::test
