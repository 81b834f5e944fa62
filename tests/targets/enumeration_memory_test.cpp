// The tree tables: reports written as root, group and computer rows, confirmed reports editing
// their unit's row, and the queue entries that dragging and "Add All" make.

#include <gtest/gtest.h>

#include "targets/enumeration_memory.h"
#include "targets_fixture.h"

namespace tarvolo::targets::test {
namespace {

// Builds one report. Address, container and method default to empty, empty and WIN_INET_API, so
// each test sets only what it checks.
TEnumerationResult unit(int id, std::string name, std::string group, UnitState state, std::string ip = {},
                        std::string ou = {}, TEnumerationMethod method = WIN_INET_API)
{
    TEnumerationResult u;
    u.unit_id = id;
    u.name = std::move(name);
    u.group = std::move(group);
    u.state = state;
    u.address_text = std::move(ip);
    u.location_ou = std::move(ou);
    u.method = method;
    return u;
}

class EnumerationMemoryTest : public StoreFixture
{
protected:
    std::vector<TreeRow> tree()
    {
        // A failed read is flagged and yields an empty tree, so the test goes on with no rows
        // instead of stopping.
        auto rows = read_tree(session());
        EXPECT_TRUE(rows.ok()) << rows.status();
        return rows.ok() ? *rows : std::vector<TreeRow>{};
    }
    // Finds a computer by name in a fresh read of the tree. When nothing matches, it records a
    // failure and returns 0.
    std::int64_t row_named(const std::string& name)
    {
        for (const auto& row : tree()) {
            if (row.computer_name == name) {
                return row.row;
            }
        }
        ADD_FAILURE() << "no row " << name;
        return 0;
    }
};

TEST_F(EnumerationMemoryTest, ReportsBuildRootGroupAndComputerRowsAndConfirmationsEditThem)
{
    ASSERT_TRUE(record_unit(session(), unit(1, "PC1", "corp", UnitState::Announced)).ok());
    ASSERT_TRUE(record_unit(session(), unit(2, "PC2", "", UnitState::Confirmed, "10.0.0.2")).ok());
    // PC1 is reported a second time, now confirmed, with an address and a second method. It must
    // edit its existing row, not add one.
    ASSERT_TRUE(
        record_unit(session(), unit(1, "PC1", "corp", UnitState::Confirmed, "10.0.0.1", "", WIN_INET_API | IP_RESOLVE))
            .ok());
    const auto rows = tree();
    // The lower-case group "corp" shows as "CORP", and PC2's empty group falls under
    // kUnknownGroup.
    ASSERT_EQ(rows.size(), 5u); // root, CORP, PC1, UNKNOWN, PC2
    EXPECT_EQ(rows[0].computer_name, kEntireNetwork);
    EXPECT_EQ(rows[0].image_index, 2);
    EXPECT_EQ(rows[1].computer_name, "CORP");
    EXPECT_EQ(rows[1].location_name, kEntireNetwork);
    EXPECT_EQ(rows[2].computer_name, "PC1");
    EXPECT_EQ(rows[2].ip_address, "10.0.0.1");
    EXPECT_EQ(rows[2].search_method, "WinInet/IpResolve");
    EXPECT_EQ(rows[3].computer_name, kUnknownGroup);
    EXPECT_EQ(rows[4].location_name, kUnknownGroup);
    // The grid holds one entry per unit, so it has two although PC1 was reported twice.
    auto grid = session().count(store::Table::NetworkEnumerationMemoryGrid);
    ASSERT_TRUE(grid.ok());
    EXPECT_EQ(*grid, 2);

    // Deleting PC2's tree row also removes its grid entry, leaving 1.
    ASSERT_TRUE(delete_tree_rows(session(), std::vector<std::int64_t>{row_named("PC2")}).ok());
    grid = session().count(store::Table::NetworkEnumerationMemoryGrid);
    EXPECT_EQ(*grid, 1);
    ASSERT_TRUE(clear_enumeration_memory(session()).ok());
    EXPECT_TRUE(tree().empty());
}

TEST_F(EnumerationMemoryTest, DraggingAGroupAddsItsComputersWithTheDomainKeptAndTheContainerAside)
{
    const std::string ou = "OU=Very Long Container Name For Servers,OU=Branch Offices,DC=corp,DC=example";
    ASSERT_TRUE(record_unit(session(), unit(1, "SRV1", "CORP", UnitState::Confirmed, "10.0.0.1", ou, AD)).ok());
    ASSERT_TRUE(record_unit(session(), unit(2, "SRV2", "CORP", UnitState::Confirmed, "10.0.0.2", ou, AD)).ok());
    ASSERT_TRUE(record_unit(session(), unit(3, "PC9", "HOME", UnitState::Confirmed, "10.0.0.9")).ok());
    const auto rows = tree();

    // Selecting the CORP row drags its two computers but not the HOME computer.
    const std::vector<std::int64_t> group{row_named("CORP")};
    auto entries = dragged_entries(rows, group);
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.domain, "CORP"); // the credential lookup by domain keeps working
        EXPECT_EQ(entry.custom_data2, ou);
        EXPECT_EQ(entry.image_index, 2);
    }
    // The root and a computer below it are selected together: every computer once.
    const std::vector<std::int64_t> both{row_named(std::string(kEntireNetwork)), row_named("PC9")};
    EXPECT_EQ(dragged_entries(rows, both).size(), 3u);

    const auto all = all_unit_entries(rows);
    ASSERT_EQ(all.size(), 3u);
    // Entries keep the order in which the units were recorded, so PC9, recorded third, comes last.
    EXPECT_EQ(all[2].machine, "PC9");
    EXPECT_EQ(all[2].domain, "HOME");
    // A unit with no known operating system gets the text "Unknown".
    EXPECT_EQ(all[2].operating_system, "Unknown");
    EXPECT_EQ(all[2].ip, "10.0.0.9");
}

} // namespace
} // namespace tarvolo::targets::test
