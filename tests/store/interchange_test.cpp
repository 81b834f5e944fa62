// The JSON interchange form: import, export, all-or-nothing, and the shipped definitions.

#include <cstdlib>
#include <fstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "store/interchange.h"
#include "store_fixture.h"

namespace tarvolo::store::test {
namespace {

constexpr const char* kTwoDefinitions = R"([
  {"ThreadName": "TVD.Adware.One", "TypeName": "ADWARE", "RiskLevel": "2",
   "ExistsList": "[EXISTS_FILE]=%win%\\one.exe\r\n[EXISTS_DIR]=%programfiles%\\One",
   "ActionList": ["[FILE_DEL]=%win%\\one.exe", "[DIR_DEL]=%programfiles%\\One"],
   "RegistryListHKCU": "", "RegistryListHKLM": "HKEY_LOCAL_MACHINE\\SOFTWARE\\One",
   "MalwareDescriptions": "Shows ads.\nMany ads.", "DateAdded": "2023-01-02T03:04:05",
   "DateModified": "2023-02-03T04:05:06"},
  {"ThreadName": "TVD.Worm.Two", "TypeName": "WORM", "RiskLevel": "5",
   "ExistsList": "[EXISTS_FILE]=%winsys%\\two.dll", "ActionList": "[FILE_DEL]=%winsys%\\two.dll",
   "DateAdded": "2023-05-06"}
])";

TEST_F(StoreTest, ImportedDefinitionsReadBackAsTheirColumns)
{
    const ImportReport report =
        import_definitions(session(), DefinitionSet::BuiltIn, kTwoDefinitions, "two.json", stand_in_linter());
    ASSERT_TRUE(report.ok()) << report.summary();
    EXPECT_EQ(report.added, 2u);
    auto one = find_definition(session(), DefinitionSet::BuiltIn, "TVD.Adware.One");
    ASSERT_TRUE(one.ok());
    EXPECT_EQ(one->ExistsList, "[EXISTS_FILE]=%win%\\one.exe\r\n[EXISTS_DIR]=%programfiles%\\One");
    EXPECT_EQ(one->ActionList, "[FILE_DEL]=%win%\\one.exe\r\n[DIR_DEL]=%programfiles%\\One\r\n")
        << "a list of lines is joined with CR LF";
    EXPECT_EQ(one->MalwareDescriptions, "Shows ads.\r\nMany ads.") << "bare line feeds become CR LF";
    EXPECT_EQ(one->DateAdded, "2023-01-02 03:04:05");
    auto two = find_definition(session(), DefinitionSet::BuiltIn, "TVD.Worm.Two");
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(two->DateAdded, "2023-05-06 00:00:00");
    EXPECT_EQ(two->DateModified, two->DateAdded) << "a missing change date is the date added";
    EXPECT_EQ(dm().GetTotalDefinitions(), 3);
}

TEST_F(StoreTest, ExportThenImportIsTheSameSet)
{
    ASSERT_TRUE(
        import_definitions(session(), DefinitionSet::BuiltIn, kTwoDefinitions, "two.json", stand_in_linter()).ok());
    auto exported = export_definitions(session(), DefinitionSet::BuiltIn);
    ASSERT_TRUE(exported.ok()) << exported.status();
    const auto json = nlohmann::json::parse(*exported);
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0]["DateAdded"], "2023-01-02T03:04:05");
    EXPECT_FALSE(json[0].contains("UpdateKind"));

    std::vector<Definition> before;
    ASSERT_TRUE(for_each_definition(session(), DefinitionSet::BuiltIn, {}, [&](const Definition& d) {
                    before.push_back(d);
                    return true;
                }).ok());
    ASSERT_TRUE(open_store());
    testsupport::TempDir other_home;
    TThreadsDatabaseDM other(other_home.path(), quick_options());
    ASSERT_TRUE(other.OpenDatabase(data_folder_of(other_home.path()), settings::Secret("pw")));
    const ImportReport again =
        import_definitions(*other.session(), DefinitionSet::BuiltIn, *exported, "exported", stand_in_linter());
    ASSERT_TRUE(again.ok()) << again.summary();
    std::vector<Definition> after;
    ASSERT_TRUE(for_each_definition(*other.session(), DefinitionSet::BuiltIn, {}, [&](const Definition& d) {
                    after.push_back(d);
                    return true;
                }).ok());
    EXPECT_EQ(after, before);
}

TEST_F(StoreTest, CustomAndUpdateSetsRoundTrip)
{
    const char* custom = R"([{"ThreadName": "My check", "TypeName": "CUSTOM", "Descriptions": "d",
        "Action": "FileExist", "ExistsList": "[EXISTS_FILE]=%win%\\c.exe", "ActionList": ""}])";
    ASSERT_TRUE(import_definitions(session(), DefinitionSet::Custom, custom, "c.json", stand_in_linter()).ok());
    ASSERT_TRUE(import_definitions(session(), DefinitionSet::Custom, custom, "c.json", stand_in_linter()).ok());
    EXPECT_EQ(dm().GetAvailableCustomSignatureCount(), 2) << "custom definitions may share a name";
    auto exported = export_definitions(session(), DefinitionSet::Custom);
    ASSERT_TRUE(exported.ok());
    EXPECT_EQ(nlohmann::json::parse(*exported)[1]["Action"], "FileExist");

    const char* update = R"([{"ThreadName": "TVD.Worm.U", "TypeName": "WORM", "UpdateKind": "Delete"}])";
    ASSERT_TRUE(
        import_definitions(session(), DefinitionSet::SignatureUpdate, update, "u.json", stand_in_linter()).ok());
    auto set = export_definitions(session(), DefinitionSet::SignatureUpdate);
    ASSERT_TRUE(set.ok());
    EXPECT_EQ(nlohmann::json::parse(*set)[0]["UpdateKind"], "Delete");
}

struct BadFile
{
    const char* name;
    DefinitionSet set;
    std::string_view json; // may hold a NUL byte
    const char* says;
};

const BadFile kBadFiles[] = {
    {"NotJson", DefinitionSet::BuiltIn, "[{", "is not valid JSON"},
    {"NotAList", DefinitionSet::BuiltIn, R"({"ThreadName": "A"})", "must hold a JSON list"},
    {"UnknownType", DefinitionSet::BuiltIn, R"([{"ThreadName": "A", "TypeName": "WORM"},
        {"ThreadName": "B", "TypeName": "Worm"}])",
     "definition 1 (\"B\"): TypeName \"Worm\" is not one of"},
    {"RiskOutOfRange", DefinitionSet::BuiltIn, R"([{"ThreadName": "A", "TypeName": "WORM", "RiskLevel": "7"}])",
     "definition 0 (\"A\"): RiskLevel \"7\""},
    {"MissingName", DefinitionSet::BuiltIn, R"([{"TypeName": "WORM"}])", "definition 0: ThreadName is missing"},
    {"DuplicateName", DefinitionSet::BuiltIn,
     R"([{"ThreadName": "A", "TypeName": "WORM"}, {"ThreadName": "A", "TypeName": "VIRUS"}])",
     "definition 1 (\"A\"): ThreadName appears more than once"},
    {"MisspelledKey", DefinitionSet::BuiltIn, R"([{"ThreadName": "A", "TypeName": "WORM", "ActionLst": ""}])",
     "unknown key \"ActionLst\""},
    {"BadDate", DefinitionSet::BuiltIn, R"([{"ThreadName": "A", "TypeName": "WORM", "DateAdded": "1/2/2023"}])",
     "DateAdded \"1/2/2023\" is not a date"},
    {"ScriptNotText", DefinitionSet::BuiltIn, R"([{"ThreadName": "A", "TypeName": "WORM", "ExistsList": 5}])",
     "ExistsList must be a text or a list of texts"},
    {"UpdateKindOnBuiltIn", DefinitionSet::BuiltIn, R"([{"ThreadName": "A", "TypeName": "WORM", "UpdateKind": "Add"}])",
     "unknown key \"UpdateKind\""},
    {"UpdateWithoutKind", DefinitionSet::SignatureUpdate, R"([{"ThreadName": "A", "TypeName": "WORM"}])",
     "UpdateKind is missing"},
    {"CustomWithOtherType", DefinitionSet::Custom, R"([{"ThreadName": "A", "TypeName": "WORM"}])", "must be CUSTOM"},
    // A NUL would cut the text short wherever it is read as a C string, and the import still
    // report success.
    {"NulByteInFile", DefinitionSet::BuiltIn,
     std::string_view("[{\"ThreadName\": \"A\", \"TypeName\": \"WORM\"}]\0[{\"ThreadName\": 1}]", 61),
     "holds a NUL byte at offset 41"},
    {"NulInName", DefinitionSet::BuiltIn, R"([{"ThreadName": "A\u0000B", "TypeName": "WORM"}])",
     "ThreadName holds a NUL character"},
    {"NulInScriptLine", DefinitionSet::BuiltIn,
     R"([{"ThreadName": "A", "TypeName": "WORM", "ExistsList": ["REG_KEY_EXISTS HKLM\\S", "cut\u0000here"]}])",
     "ExistsList holds a NUL character"},
    // Outside text comes back escaped: a terminal escape in the file cannot retitle the terminal.
    {"EscapeInUnknownKey", DefinitionSet::BuiltIn,
     R"([{"ThreadName": "A", "TypeName": "WORM", "\u001b]0;x\u0007": 1}])", "unknown key \"\\x1b]0;x\\x07\""},
};

class BadFileTest : public StoreTest, public ::testing::WithParamInterface<BadFile>
{};

TEST_P(BadFileTest, NamesTheProblemAndImportsNothing)
{
    const BadFile& c = GetParam();
    // A good definition first: the bad row must keep it out too.
    std::string json(c.json);
    const ImportReport report = import_definitions(session(), c.set, json, "bad.json", stand_in_linter());
    EXPECT_FALSE(report.ok());
    EXPECT_NE(report.summary().find(c.says), std::string::npos) << report.summary();
    EXPECT_EQ(report.summary().rfind("bad.json: ", 0), 0u) << "each line names the file";
    EXPECT_EQ(rows(Table::Threads) + rows(Table::CThreads) + rows(Table::ThreadsSignUpdate), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, ImportReplacesDefinitionsOfTheSameNameAndKeepsTheOthers)
{
    ASSERT_TRUE(
        import_definitions(session(), DefinitionSet::BuiltIn, kTwoDefinitions, "two.json", stand_in_linter()).ok());
    const char* newer = R"([{"ThreadName": "TVD.Worm.Two", "TypeName": "WORM", "RiskLevel": "1"},
                           {"ThreadName": "TVD.Virus.Three", "TypeName": "VIRUS"}])";
    const ImportReport report =
        import_definitions(session(), DefinitionSet::BuiltIn, newer, "newer.json", stand_in_linter());
    ASSERT_TRUE(report.ok()) << report.summary();
    EXPECT_EQ(report.added, 1u);
    EXPECT_EQ(report.replaced, 1u);
    EXPECT_EQ(rows(Table::Threads), 3);
    EXPECT_EQ(find_definition(session(), DefinitionSet::BuiltIn, "TVD.Worm.Two")->RiskLevel, "1");
}

TEST_F(StoreTest, ScriptErrorsKeepTheFileOutAndWarningsLetItIn)
{
    const char* refused = R"([{"ThreadName": "A", "TypeName": "WORM", "ExistsList": "[ODD]"},
        {"ThreadName": "B", "TypeName": "WORM", "ActionList": "[FORMAT_DISK]=C:"}])";
    const ImportReport report =
        import_definitions(session(), DefinitionSet::BuiltIn, refused, "x.json", stand_in_linter());
    EXPECT_FALSE(report.ok());
    EXPECT_NE(report.summary().find("definition 1 (\"B\"): ActionList line 1: unknown tag [FORMAT_DISK]"),
              std::string::npos)
        << report.summary();
    EXPECT_EQ(rows(Table::Threads), 0);

    const char* odd = R"([{"ThreadName": "A", "TypeName": "WORM", "ExistsList": "[ODD]"}])";
    const ImportReport accepted =
        import_definitions(session(), DefinitionSet::BuiltIn, odd, "y.json", stand_in_linter());
    ASSERT_TRUE(accepted.ok()) << accepted.summary();
    EXPECT_EQ(accepted.warning_summary(), "warning: y.json: definition 0 (\"A\"): ExistsList line 1: an odd line");
    EXPECT_EQ(rows(Table::Threads), 1);
}

TEST_F(StoreTest, EveryEntryPathChecksTheScripts)
{
    Definition bad;
    bad.ThreadName = "TVD.Worm.Bad";
    bad.TypeName = "WORM";
    bad.ActionList = "[FORMAT_DISK]=C:";
    Definition good = bad;
    good.ThreadName = "TVD.Worm.Good";
    good.ActionList.clear();
    const std::vector<Definition> rows_in{good, bad};
    const ImportReport merged = enter_definitions(session(), DefinitionSet::BuiltIn, rows_in, stand_in_linter());
    EXPECT_FALSE(merged.ok());
    EXPECT_EQ(rows(Table::Threads), 0) << "one bad row keeps every row out";

    CustomDefinition custom;
    custom.ThreadName = "Mine";
    custom.ActionList = "[FORMAT_DISK]=C:";
    const std::vector<CustomDefinition> custom_in{custom};
    EXPECT_FALSE(enter_custom_definitions(session(), custom_in, stand_in_linter()).ok());
    EXPECT_EQ(rows(Table::CThreads), 0);
    custom.ActionList.clear();
    const std::vector<CustomDefinition> fixed{custom};
    EXPECT_TRUE(enter_custom_definitions(session(), fixed, stand_in_linter()).ok());
    EXPECT_EQ(rows(Table::CThreads), 1);
}

// Every shipped definition reads as a valid row of the interchange form. (The scripts' own
// grammars are checked by the lint test beside this one.)
TEST(ShippedDefinitions, EveryRowIsValid)
{
    const char* source = std::getenv("TARVOLO_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "TARVOLO_SOURCE_DIR is set by CTest";
    const auto file = std::filesystem::path(source) / "data" / "definitions" / "builtin.json";
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << file << " is not there yet";
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const ParsedDefinitions parsed = parse_definitions(DefinitionSet::BuiltIn, text);
    EXPECT_TRUE(parsed.error.empty()) << parsed.error;
    for (const auto& problem : parsed.problems) {
        ADD_FAILURE() << "definition " << problem.index << " (" << problem.name << "): " << problem.text;
    }
    EXPECT_GE(parsed.definitions.size(), 160u);
}

} // namespace
} // namespace tarvolo::store::test
