// The definition rows the lab tool plants: read whole or refused with a reason, their scripts
// checked by the engine's lint (its parser is the only reader of script lines).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "labtool/definition_rows.h"

namespace tarvolo::labtool {
namespace {

TEST(DefinitionRows, ReadsEveryColumn)
{
    const std::string text = R"([{"ThreadName":"Trojan.X","TypeName":"TROJAN","RiskLevel":"4",
        "ExistsList":"[EXISTS_FILE]=%win%\\x.dll","ActionList":"[FILE_DEL]=%win%\\x.dll",
        "RegistryListHKCU":"a","RegistryListHKLM":"b","MalwareDescriptions":"d",
        "DateAdded":"2023-01-01","DateModified":"2023-02-01"},
        {"ThreadName":"Worm.Y","TypeName":"WORM","RiskLevel":5,"ExistsList":null}])";
    std::vector<DefinitionRow> rows;
    std::vector<platform::lab::Diagnostic> diags;
    ASSERT_TRUE(parse_definition_rows(text, "defs.json", rows, diags));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Trojan.X");
    EXPECT_EQ(rows[0].exists_list, "[EXISTS_FILE]=%win%\\x.dll");
    EXPECT_EQ(rows[0].action_list, "[FILE_DEL]=%win%\\x.dll");
    EXPECT_EQ(rows[0].registry_hkcu, "a");
    EXPECT_EQ(rows[0].registry_hklm, "b");
    EXPECT_EQ(rows[0].description, "d");
    EXPECT_EQ(rows[0].date_modified, "2023-02-01");
    EXPECT_EQ(rows[1].risk, "5");
    EXPECT_EQ(rows[1].exists_list, "");
}

struct BadRows
{
    const char* label;
    const char* text;
    const char* message; // part of the diagnostic
};

class BadDefinitionRowsTest : public ::testing::TestWithParam<BadRows>
{};

TEST_P(BadDefinitionRowsTest, TheWholeListIsRefusedWithAReason)
{
    std::vector<DefinitionRow> rows{DefinitionRow{}};
    std::vector<platform::lab::Diagnostic> diags;
    EXPECT_FALSE(parse_definition_rows(GetParam().text, "defs.json", rows, diags));
    EXPECT_EQ(rows.size(), 1u) << "the output is left alone";
    ASSERT_FALSE(diags.empty());
    EXPECT_EQ(diags.front().file, "defs.json");
    EXPECT_NE(diags.front().message.find(GetParam().message), std::string::npos) << diags.front().text();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BadDefinitionRowsTest,
    ::testing::Values(
        BadRows{"not_json", "[{\"ThreadName\":", "invalid JSON"},
        BadRows{"not_a_list", "{\"ThreadName\":\"X\"}", "JSON list"}, BadRows{"row_not_object", "[1]", "row 1"},
        BadRows{"no_name", "[{\"TypeName\":\"WORM\",\"RiskLevel\":\"1\"}]", "ThreadName"},
        BadRows{"bad_type", "[{\"ThreadName\":\"X\",\"TypeName\":\"ROOTKIT\",\"RiskLevel\":\"1\"}]",
                "unknown TypeName"},
        BadRows{"bad_risk", "[{\"ThreadName\":\"X\",\"TypeName\":\"WORM\",\"RiskLevel\":\"9\"}]", "RiskLevel"},
        BadRows{"field_type", "[{\"ThreadName\":\"X\",\"TypeName\":\"WORM\",\"RiskLevel\":\"1\",\"ExistsList\":[1]}]",
                "\"ExistsList\" must be a text"},
        BadRows{"second_row", "[{\"ThreadName\":\"X\",\"TypeName\":\"WORM\",\"RiskLevel\":\"1\"},{}]", "row 2"},
        BadRows{
            "script_error",
            "[{\"ThreadName\":\"X\",\"TypeName\":\"WORM\",\"RiskLevel\":\"1\",\"ActionList\":\"[DIR_DEL]=%winsys%\"}]",
            "row 1 (X): ActionList line 1: [DIR_DEL] '%winsys%' is a protected place"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
} // namespace tarvolo::labtool
