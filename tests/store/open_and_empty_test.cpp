// Opening the store step by step, seeding a new one, sessions, and emptying tables.

#include <fstream>

#include <gtest/gtest.h>

#include "settings/shield_masks.h"
#include "store/definitions.h"
#include "store/result_rows.h"
#include "store/store_plans.h"
#include "store_fixture.h"

namespace tarvolo::store::test {
namespace {

TEST_F(StoreTest, OpeningReportsEveryStepInOrder)
{
    std::vector<std::string> texts;
    int last_position = -1;
    int maximum = 0;
    StepSink sink;
    sink.step = [&](int position, int max, std::string_view text) {
        texts.emplace_back(text);
        last_position = position;
        maximum = max;
    };
    m_dm = std::make_unique<TThreadsDatabaseDM>(m_home.path(), quick_options());
    ASSERT_TRUE(m_dm->OpenDatabase(data_folder(), settings::Secret("pw"), sink));
    ASSERT_GE(texts.size(), 36u);
    EXPECT_EQ(texts[0], "Reading Database Settings, Please be patient...");
    EXPECT_EQ(texts[1], "Assigning Database Password, Please be patient...");
    EXPECT_EQ(texts[2], "Opening Signature Database, Please be patient...");
    EXPECT_EQ(texts[6], "Opening Memory Tables, Please be patient...");
    EXPECT_EQ(texts[7], "Opening Status Table, Please be patient...");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Opening History Table, Please be patient..."), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Opening Scan Statistics Database Table, Please be patient..."),
              texts.end());
    EXPECT_EQ(texts[texts.size() - 2], "Reading Available Signatures, Please be patient...");
    EXPECT_EQ(texts.back(), "Opening Application Databases Completed...");
    EXPECT_EQ(maximum, 34);
    EXPECT_EQ(last_position, 0) << "the indicator is reset at the end";
}

TEST_F(StoreTest, NewStoreIsSeededWithTheDefaultShieldMasksOnce)
{
    auto masks = session().query_all("SELECT RuleName, RuleMask FROM ShieldProductsSearchCriteria ORDER BY rowid");
    ASSERT_TRUE(masks.ok());
    ASSERT_EQ(masks->rows.size(), settings::default_shield_masks().size());
    EXPECT_EQ(masks->rows.front(), (std::vector<Cell>{"*trend*", "*trend*"}));
    EXPECT_EQ(masks->rows.back(), (std::vector<Cell>{"*trojan*", "*trojan*"}));
    // Reopening an existing store seeds nothing again, even after the user cleared the masks.
    ASSERT_TRUE(dm().EmptyTable(Table::ShieldProductsSearchCriteria).ok());
    ASSERT_TRUE(open_store());
    EXPECT_EQ(rows(Table::ShieldProductsSearchCriteria), 0);
}

TEST_F(StoreTest, NewStoreLoadsTheGivenBuiltInDefinitions)
{
    testsupport::TempDir home;
    const auto file = home.path() / "builtin.json";
    std::ofstream(file) << R"([{"ThreadName": "TVD.Adware.One", "TypeName": "ADWARE", "RiskLevel": "2",
        "ExistsList": "[EXISTS_FILE]=%win%\\one.exe", "ActionList": "[FILE_DEL]=%win%\\one.exe\r\nX"}])";
    StoreOptions options = quick_options();
    options.builtin_definitions = file;
    options.linter = &stand_in_linter();
    TThreadsDatabaseDM dm(home.path(), options);
    ASSERT_TRUE(dm.OpenDatabase(data_folder_of(home.path()), settings::Secret("pw")));
    EXPECT_EQ(dm.GetAvailableSignatureCount(), 1);
    EXPECT_EQ(dm.available_signatures(), 1);
    EXPECT_EQ(dm.total_definitions(), 2);
}

TEST_F(StoreTest, BuiltInDefinitionsLoadOnlyThroughTheScriptChecker)
{
    testsupport::TempDir home;
    const auto file = home.path() / "builtin.json";
    std::ofstream(file) << R"([{"ThreadName": "TVD.Worm.One", "TypeName": "WORM", "ActionList": "[FORMAT_DISK]=C:"}])";
    StoreOptions options = quick_options();
    options.builtin_definitions = file;
    for (const DefinitionLinter* linter : {static_cast<const DefinitionLinter*>(nullptr), &stand_in_linter()}) {
        options.linter = linter;
        TThreadsDatabaseDM dm(home.path(), options);
        EXPECT_FALSE(dm.OpenDatabase(data_folder_of(home.path()), settings::Secret("pw")));
        EXPECT_EQ(dm.GetAvailableSignatureCount(), 0);
    }
}

TEST_F(StoreTest, BrokenBuiltInDefinitionsFailTheOpeningAndAreTriedAgain)
{
    testsupport::TempDir home;
    const auto file = home.path() / "builtin.json";
    std::ofstream(file) << R"([{"ThreadName": "TVD.Adware.One", "TypeName": "NOT-A-TYPE"}])";
    StoreOptions options = quick_options();
    options.builtin_definitions = file;
    options.linter = &stand_in_linter();
    {
        TThreadsDatabaseDM dm(home.path(), options);
        EXPECT_FALSE(dm.OpenDatabase(data_folder_of(home.path()), settings::Secret("pw")));
        ASSERT_EQ(dm.open_failures().size(), 1u);
        EXPECT_NE(dm.open_failures()[0].status.message().find("NOT-A-TYPE"), std::string::npos);
        EXPECT_EQ(dm.GetAvailableSignatureCount(), 0);
    }
    std::ofstream(file, std::ios::trunc) << R"([{"ThreadName": "TVD.Adware.One", "TypeName": "ADWARE"}])";
    TThreadsDatabaseDM dm(home.path(), options);
    EXPECT_TRUE(dm.OpenDatabase(data_folder_of(home.path()), settings::Secret("pw")));
    EXPECT_EQ(dm.GetAvailableSignatureCount(), 1);
}

TEST_F(StoreTest, WorkerSessionsHaveDistinctNumberedNames)
{
    auto first = dm().GetNewSession();
    auto second = dm().GetNewSession();
    ASSERT_TRUE(first.ok()) << first.status();
    ASSERT_TRUE(second.ok()) << second.status();
    EXPECT_EQ((*first)->name(), "AccountSession1");
    EXPECT_EQ((*second)->name(), "AccountSession2");
    // A worker's session sees what the main session wrote.
    ASSERT_TRUE(session().append(Table::Exclude, {"TVD.Worm.W"}).ok());
    auto seen = (*first)->count(Table::Exclude);
    ASSERT_TRUE(seen.ok());
    EXPECT_EQ(*seen, 1);
}

void fill_every_table(Session& session)
{
    for (const auto& table : all_tables()) {
        std::vector<Cell> cells;
        for (const ColumnDef* column : table.appended_columns()) {
            switch (column->kind) {
            case ColumnKind::Integer:
            case ColumnKind::Boolean:
                cells.emplace_back(1);
                break;
            case ColumnKind::Date:
                cells.emplace_back("2024-01-01");
                break;
            case ColumnKind::Time:
                cells.emplace_back("12:00:00");
                break;
            case ColumnKind::DateTime:
                cells.emplace_back("2024-01-01 12:00:00");
                break;
            default:
                cells.emplace_back(std::string(table.name) + "-" + std::string(column->name));
            }
        }
        ASSERT_TRUE(session.append(table.id, cells).ok()) << table.name;
    }
}

TEST_F(StoreTest, EmptyingOneTableKeepsEveryOther)
{
    fill_every_table(session());
    std::vector<std::pair<Table, TableEvent>> events;
    dm().set_table_listener([&](Table table, TableEvent event) { events.emplace_back(table, event); });
    ASSERT_TRUE(dm().EmptyTable(Table::History).ok());
    for (const auto& table : all_tables()) {
        const auto expected = table.name == "ShieldProductsSearchCriteria" ? 36 : table.id == Table::History ? 0 : 1;
        EXPECT_EQ(rows(table.id), expected) << table.name;
    }
    EXPECT_EQ(events, (std::vector<std::pair<Table, TableEvent>>{{Table::History, TableEvent::Suspend},
                                                                 {Table::History, TableEvent::Resume}}));
    // Row numbers start again.
    ASSERT_TRUE(session().append(HistoryRow{"W", "PC", "T", "WORM", "Detected", "d", "t"}).ok());
    auto id = session().query_all("SELECT ID FROM History");
    ASSERT_TRUE(id.ok());
    EXPECT_EQ(id->rows[0][0], Cell(1));
}

TEST_F(StoreTest, EmptyAllTablesKeepsDefinitionsBookkeepingAndRules)
{
    fill_every_table(session());
    std::vector<std::string> texts;
    StepSink sink;
    sink.step = [&](int, int, std::string_view text) {
        if (texts.empty() || texts.back() != text) {
            texts.emplace_back(text);
        }
    };
    ASSERT_TRUE(dm().EmptyAllTables(std::chrono::milliseconds(0), sink));
    const std::set<std::string_view> kept = {"Threads",
                                             "ThreadsActions",
                                             "SignatureUpdates",
                                             "SignatureUpdateCounter",
                                             "ShieldProductsSearchCriteria",
                                             "CustomServiceScanning",
                                             "CustomRegistryScanning",
                                             "CustomFileScanning"};
    for (const auto& table : all_tables()) {
        EXPECT_EQ(rows(table.id) > 0, kept.contains(table.name)) << table.name;
    }
    EXPECT_EQ(texts.front(), "Empty table (Custom Threats)");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Empty table (Alternate Credentials)"), texts.end());
    EXPECT_EQ(empty_plan().size(), 27u);
}

TEST_F(StoreTest, CustomDefinitionsAreAddedAndDeletedInPairs)
{
    ASSERT_TRUE(add_custom_definition(session(), {"Same", "CUSTOM", "first", "FileExist", "e1", "a1"}).ok());
    ASSERT_TRUE(add_custom_definition(session(), {"Other", "CUSTOM", "second", "DirectoryExist", "e2", "a2"}).ok());
    ASSERT_TRUE(add_custom_definition(session(), {"Same", "CUSTOM", "third", "FileExist", "e3", "a3"}).ok());
    auto deleted = delete_custom_definition(session(), "Same");
    ASSERT_TRUE(deleted.ok());
    EXPECT_TRUE(*deleted);
    std::vector<CustomDefinition> seen;
    ASSERT_TRUE(for_each_custom(session(), [&](const CustomDefinition& d) {
                    seen.push_back(d);
                    return true;
                }).ok());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Descriptions, "second");
    EXPECT_EQ(seen[0].ExistsList, "e2");
    EXPECT_EQ(seen[1].Descriptions, "third");
    EXPECT_EQ(seen[1].ActionList, "a3");
    ASSERT_TRUE(dm().EmptyCustomThreats().ok());
    EXPECT_EQ(dm().GetAvailableCustomSignatureCount(), 0);
    EXPECT_EQ(rows(Table::CThreadsActions), 0);
}

TEST_F(StoreTest, SetTablesPointAtAChosenSetFolder)
{
    const auto set_folder = m_home.path() / "SignaturesExtracted" / "signatures12";
    std::filesystem::create_directories(set_folder);
    ASSERT_TRUE(put_definition(session(), DefinitionSet::SignatureUpdate,
                               {.ThreadName = "TVD.Worm.Working", .TypeName = "WORM", .UpdateKind = "Add"})
                    .ok());
    ASSERT_TRUE(dm().point_set_tables(set_folder).ok());
    EXPECT_EQ(rows(Table::ThreadsSignUpdate), 0) << "a new set starts empty";
    ASSERT_TRUE(put_definition(session(), DefinitionSet::SignatureUpdate,
                               {.ThreadName = "TVD.Worm.Set12", .TypeName = "WORM", .UpdateKind = "Modify"})
                    .ok());
    EXPECT_TRUE(std::filesystem::exists(set_folder / "SignatureSet.db"));
    ASSERT_TRUE(dm().point_set_tables(data_folder()).ok());
    auto working = find_definition(session(), DefinitionSet::SignatureUpdate, "TVD.Worm.Working");
    EXPECT_TRUE(working.ok()) << working.status();
    EXPECT_FALSE(find_definition(session(), DefinitionSet::SignatureUpdate, "TVD.Worm.Set12").ok());
}

} // namespace
} // namespace tarvolo::store::test
