#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/result_rows.h"

namespace tarvolo::store {
namespace {

struct ThreatListCase
{
    const char* name;
    std::vector<std::string> names;
    std::string stored;
};

class ThreatListText : public ::testing::TestWithParam<ThreatListCase>
{};

TEST_P(ThreatListText, ReaderUndoesTheWriterExactly)
{
    const ThreatListCase& row = GetParam();
    EXPECT_EQ(delimited_text(row.names), row.stored);
    EXPECT_EQ(split_delimited_text(row.stored), row.names);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreatListText,
                         ::testing::Values(ThreatListCase{"Empty", {}, ""},
                                           ThreatListCase{"One", {"TVD.Worm.A"}, "TVD.Worm.A"},
                                           ThreatListCase{"BlankQuoted", {"Adware One", "Spy"}, "\"Adware One\";Spy"},
                                           ThreatListCase{"Semicolon", {"a;b", "c"}, "\"a;b\";c"},
                                           ThreatListCase{"InnerQuotes", {"say \"hi\"", "x"}, "\"say \"\"hi\"\"\";x"},
                                           ThreatListCase{"OnlyAQuote", {"\""}, "\"\"\"\""},
                                           ThreatListCase{"EmptyNamesBetween", {"a", "", "b"}, "a;;b"},
                                           ThreatListCase{"Unicode", {"Trojan É", "Ü"}, "\"Trojan É\";Ü"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tarvolo::store
