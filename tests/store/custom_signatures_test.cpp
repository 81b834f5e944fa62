// Custom signatures as the editor changes them: by position, both rows at once.

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "store/custom_signatures.h"
#include "store/definition_entry.h"
#include "store_fixture.h"

namespace tarvolo::store::test {
namespace {

CustomDefinition entry(std::string name, std::string path, std::string script = {})
{
    CustomDefinition d;
    d.ThreadName = std::move(name);
    d.Action = "FileExist";
    d.ExistsList = "[EXISTS_FILE]=" + std::move(path);
    d.ActionList = std::move(script);
    return d;
}

class CustomSignaturesTest : public StoreTest
{
protected:
    void add(const std::vector<CustomDefinition>& rows)
    {
        const auto report = enter_custom_definitions(session(), rows, stand_in_linter());
        ASSERT_TRUE(report.ok()) << report.summary() << report.status;
    }

    std::vector<CustomDefinition> all()
    {
        auto rows = read_custom_definitions(session());
        EXPECT_TRUE(rows.ok()) << rows.status();
        return rows.ok() ? *rows : std::vector<CustomDefinition>{};
    }

    // Both tables carry the same names in the same order.
    void expect_paired()
    {
        auto names = [&](const char* table) {
            std::vector<std::string> out;
            EXPECT_TRUE(session()
                            .query(std::string("SELECT ThreadName FROM ") + table + " ORDER BY rowid", {},
                                   [&](std::span<const std::string>, std::span<const Cell> cells) {
                                       out.push_back(cells[0].to_text());
                                       return true;
                                   })
                            .ok());
            return out;
        };
        EXPECT_EQ(names("CThreads"), names("CThreadsActions"));
    }
};

TEST_F(CustomSignaturesTest, EditAndDeleteActOnTheSelectedEntryOfTwoWithOneName)
{
    add({entry("Same", "%win%\\a.exe", "[FILE_DEL]=%win%\\a.exe"), entry("Same", "%win%\\b.exe"),
         entry("Other", "%win%\\c.exe")});

    CustomDefinition edited = entry("Same", "%win%\\b2.exe", "[FILE_DEL]=%win%\\b2.exe");
    const auto report = replace_custom_entry(session(), 1, edited, stand_in_linter());
    ASSERT_TRUE(report.ok()) << report.summary() << report.status;
    auto rows = all();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].ExistsList, "[EXISTS_FILE]=%win%\\a.exe") << "the first entry of that name stays";
    EXPECT_EQ(rows[1], edited);

    ASSERT_TRUE(delete_custom_definitions(session(), std::vector<std::size_t>{1}).ok());
    rows = all();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ActionList, "[FILE_DEL]=%win%\\a.exe");
    EXPECT_EQ(rows[1].ThreadName, "Other");
    expect_paired();
}

TEST_F(CustomSignaturesTest, DeletingSeveralOrAMissingPositionKeepsPairs)
{
    add({entry("A", "%win%\\a.exe"), entry("B", "%win%\\b.exe"), entry("C", "%win%\\c.exe"),
         entry("D", "%win%\\d.exe")});
    EXPECT_EQ(delete_custom_definitions(session(), std::vector<std::size_t>{0, 9}).code(), StoreErrc::NotFound);
    EXPECT_EQ(all().size(), 4u) << "all or nothing";

    ASSERT_TRUE(delete_custom_definitions(session(), std::vector<std::size_t>{2, 0}).ok());
    const auto left = all();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].ThreadName, "B");
    EXPECT_EQ(left[1].ThreadName, "D");
    expect_paired();

    EXPECT_EQ(replace_custom_definition(session(), 2, entry("X", "x")).code(), StoreErrc::NotFound);
    ASSERT_TRUE(clear_custom_definitions(session()).ok());
    EXPECT_EQ(rows(Table::CThreads) + rows(Table::CThreadsActions), 0);
}

TEST_F(CustomSignaturesTest, AnEditTheCheckerRefusesChangesNothing)
{
    add({entry("A", "%win%\\a.exe", "[FILE_DEL]=%win%\\a.exe")});
    const auto report =
        replace_custom_entry(session(), 0, entry("B", "%win%\\b.exe", "[FORMAT_DISK]"), stand_in_linter());
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(all()[0].ThreadName, "A");
}

// A process killed between the header row and the script row of a new entry leaves neither.
TEST_F(CustomSignaturesTest, AKillBetweenTheTwoRowWritesLeavesThePairsWhole)
{
    add({entry("Before", "%win%\\a.exe")});
    m_dm.reset(); // no open connection crosses the fork
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TThreadsDatabaseDM writer(m_home.path(), quick_options());
        if (!writer.OpenDatabase(data_folder(), settings::Secret("pw"))) {
            ::_exit(3);
        }
        Session& s = *writer.session();
        (void)s.write_transaction([&]() -> StoreStatus {
            (void)s.append(Table::CThreads, {"Half", "CUSTOM", "", "FileExist"});
            ::raise(SIGKILL);
            return {};
        });
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own: " << WEXITSTATUS(status);

    ASSERT_TRUE(open_store());
    const auto rows = all();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].ThreadName, "Before");
    expect_paired();
}

} // namespace
} // namespace tarvolo::store::test
