// Deleting and clearing rows of the look-back tables: exactly the chosen rows go, and a store that
// another program holds gives the locked-tables notice, never "Operation Completed Successfully".

#include <string>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "review/grid_rows.h"
#include "store/result_rows.h"
#include "store/store_fixture.h"
#include "store/store_messages.h"

namespace tarvolo::review {
namespace {

using store::Table;

// Another connection to the store file holding the write lock, as another program would.
class ForeignLock
{
public:
    // BEGIN IMMEDIATE takes SQLite's reserved lock at once. While this object lives, writes from
    // the store's own connection find the database busy.
    explicit ForeignLock(const std::filesystem::path& file)
    {
        EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~ForeignLock()
    {
        // Rolling back releases the lock before the connection closes.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;

private:
    sqlite3* m_db = nullptr;
};

class TableChanges : public store::test::StoreTest
{
protected:
    void SetUp() override
    {
        store::StoreOptions options = store::test::quick_options();
        // A 200 ms retry budget keeps the locked test's wait on the foreign lock short.
        options.retry_budget = std::chrono::milliseconds(200);
        ASSERT_TRUE(open_store(options));
        // Three rows for one computer, appended in order so that they get IDs 1, 2 and 3, which
        // the tests delete by.
        for (const char* name : {"A", "B", "C"}) {
            store::HistoryRow row;
            row.DomainName = "WORKGROUP";
            row.MachineName = "PC1";
            row.MalwareName = name;
            row.MalwareType = "ADWARE";
            row.Action = "Detected";
            ASSERT_TRUE(session().append(row).ok());
        }
    }

    std::vector<std::string> history_names()
    {
        std::vector<std::string> names;
        (void)session().read_table(Table::History, [&](auto, std::span<const store::Cell> cells) {
            // Index 3 is the malware name in read order, as the A and C result of the delete test
            // shows.
            names.push_back(cells[3].to_text());
            return true;
        });
        return names;
    }
};

TEST_F(TableChanges, DeletesExactlyTheSecondOfThreeRowsOfOneComputer)
{
    const std::vector<std::int64_t> ids{2};
    const DeleteOutcome outcome = delete_rows(session(), Table::History, ids);
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.deleted, 1u);
    EXPECT_EQ(history_names(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(change_status_text("Delete Selected", outcome), "Delete Selected - Operation Completed Successfully");
}

TEST_F(TableChanges, ARowThatIsGoneIsCountedNotReportedAsSuccess)
{
    // ID 99 was never written, so one delete succeeds and one is counted as failed.
    const std::vector<std::int64_t> ids{1, 99};
    const DeleteOutcome outcome = delete_rows(session(), Table::History, ids);
    EXPECT_EQ(outcome.deleted, 1u);
    EXPECT_EQ(outcome.failed, 1u);
    EXPECT_EQ(change_status_text("Delete Selected", outcome), "Delete Selected - 1 Item(s) Could Not Be Removed");
    EXPECT_NE(change_failure_text(m_home.path(), "Delete Selected", outcome), "");
}

TEST_F(TableChanges, ALockedStoreGivesTheLockedTextForDeleteAndClear)
{
    ForeignLock lock(session().paths().main_file());
    const std::vector<std::int64_t> ids{1, 2};
    // Both paths must report Locked: a delete through the session and a clear through dm().
    const std::vector<DeleteOutcome> outcomes{delete_rows(session(), Table::History, ids),
                                              clear_table(dm(), Table::History)};
    for (const DeleteOutcome& outcome : outcomes) {
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.status.code(), store::StoreErrc::Locked) << outcome.status;
        // The failure text is the locked-tables notice whatever the operation's name.
        const std::string text = change_failure_text(m_home.path(), "Clear All", outcome);
        EXPECT_EQ(text, store::tables_locked_notice(m_home.path()));
        EXPECT_NE(text.find("Tables are locked!"), std::string::npos);
        EXPECT_EQ(text.find("Do you want to continue?"), std::string::npos);
        EXPECT_EQ(text.find("Successfully"), std::string::npos);
    }
    EXPECT_EQ(change_status_text("Clear All", outcomes[1]), "Clear All - Operation Failed");
}

} // namespace
} // namespace tarvolo::review
