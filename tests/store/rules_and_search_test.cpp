// Custom scanning rules as the rules window edits them, and the removal-info search.

#include <gtest/gtest.h>

#include "store/custom_rule_edits.h"
#include "store/definitions.h"
#include "store/removal_search.h"
#include "store_fixture.h"

namespace tarvolo::store::test {
namespace {

class RuleEditsTest : public StoreTest
{
protected:
    std::vector<std::string> service_names()
    {
        auto rules = read_custom_service_rules(session());
        EXPECT_TRUE(rules.ok());
        std::vector<std::string> out;
        for (const auto& rule : rules.ok() ? *rules : std::vector<CustomServiceRule>{}) {
            out.push_back(rule.RuleName);
        }
        return out;
    }
};

TEST_F(RuleEditsTest, NamesAreUniqueWithCaseAndARenameOntoAnotherIsRefused)
{
    ASSERT_TRUE(add_rule(session(), CustomServiceRule{"Test", "remoteregistry"}).ok());
    const StoreStatus twice = add_rule(session(), CustomServiceRule{"Test", "other"});
    EXPECT_EQ(twice.message(), kRuleNameExists);
    ASSERT_TRUE(add_rule(session(), CustomServiceRule{"test", "other"}).ok());

    const StoreStatus renamed = replace_rule(session(), 1, CustomServiceRule{"Test", "other"});
    EXPECT_EQ(renamed.message(), kRuleNameExists) << "not the unique index's own error";
    ASSERT_TRUE(replace_rule(session(), 1, CustomServiceRule{"test", "changed"}).ok()) << "its own name is fine";
    EXPECT_EQ(add_rule(session(), CustomServiceRule{"X", ""}).message(), kFillRequiredFields);

    ASSERT_TRUE(delete_rules(session(), RuleKind::Service, std::vector<std::size_t>{1}).ok());
    EXPECT_EQ(service_names(), std::vector<std::string>{"Test"});
}

TEST_F(RuleEditsTest, ClearingOneKindLeavesTheOthers)
{
    ASSERT_TRUE(add_rule(session(), CustomServiceRule{"S", "svc"}).ok());
    ASSERT_TRUE(add_rule(session(), CustomRegistryRule{"R", "HKEY_LOCAL_MACHINE", "Software\\X", "V"}).ok());
    ASSERT_TRUE(add_rule(session(), CustomFileRule{"F", "%win%\\a.exe"}).ok());
    ASSERT_TRUE(clear_rules(session(), RuleKind::File).ok());
    EXPECT_EQ(rows(Table::CustomFileScanning), 0);
    EXPECT_EQ(rows(Table::CustomServiceScanning), 1);
    EXPECT_EQ(rows(Table::CustomRegistryScanning), 1);
    EXPECT_EQ(replace_rule(session(), 3, CustomFileRule{"F", "x"}).code(), StoreErrc::NotFound);
}

struct SearchCase
{
    const char* name;
    const char* text;
    std::vector<std::string> found;
};

class RemovalSearchTest : public StoreTest, public ::testing::WithParamInterface<SearchCase>
{};

// The typed text is found literally: wildcards, quotes and SQL in it are only characters.
TEST_P(RemovalSearchTest, FindsTheTextLiterally)
{
    const auto put = [&](const char* name, const char* script) {
        Definition d;
        d.ThreadName = name;
        d.TypeName = "TROJAN";
        d.ActionList = script;
        ASSERT_TRUE(put_definition(session(), DefinitionSet::BuiltIn, d).ok());
    };
    put("A.Dhcp", "[FILE_DEL]=%winsys%\\NTdhcp.exe");
    put("B.Percent", "[FILE_DEL]=%win%\\100%_off.exe");
    put("C.Quote", "[FILE_DEL]=%win%\\it's.exe");
    put("D.Drop", "[KILL_PROCESS]=\"; DROP TABLE Threads; --.exe");
    put("E.Under", "[FILE_DEL]=%win%\\a_b.exe");

    auto result = search_removal_info(session(), GetParam().text);
    ASSERT_TRUE(result.ok()) << result.status();
    std::vector<std::string> names;
    for (const auto& row : result->rows) {
        names.push_back(row[0].to_text());
    }
    EXPECT_EQ(names, GetParam().found);
    EXPECT_EQ(rows(Table::Threads), 5) << "nothing was dropped";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RemovalSearchTest,
    ::testing::Values(SearchCase{"FileName", "ntdhcp.exe", {"A.Dhcp"}}, SearchCase{"Percent", "0%_", {"B.Percent"}},
                      SearchCase{"UnderscoreIsNoWildcard", "a_b", {"E.Under"}},
                      SearchCase{"LonePercent", "%\\", {"A.Dhcp", "B.Percent", "C.Quote", "E.Under"}},
                      SearchCase{"Quote", "it's", {"C.Quote"}},
                      SearchCase{"Injection", "\"; DROP TABLE Threads", {"D.Drop"}},
                      SearchCase{"NoMatch", "' OR '1'='1", {}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvolo::store::test
