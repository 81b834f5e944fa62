// Typed names become stored names, and only names that are one plain folder and one command-line
// word are taken.
#include <ostream>

#include <gtest/gtest.h>

#include "cmdline/item_names.h"

namespace tarvolo::cmdline::test {
namespace {

// One row of the name table: the text a user types, the stored name expected from it (nullptr
// skips that comparison), and whether the stored name passes name_problem.
struct NameCase
{
    const char* typed;
    const char* stored;
    bool usable;
};

// Lets gtest label a failing parameter by its typed text instead of dumping the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << "typed \"" << c.typed << "\"";
}

class ItemNames : public ::testing::TestWithParam<NameCase>
{};

TEST_P(ItemNames, AreStoredUpperCasedWithDashesAndCheckedAsFolderNames)
{
    const NameCase& c = GetParam();
    // The non-ASCII row has no stored value to compare, so only its usability is checked.
    if (c.stored != nullptr) {
        EXPECT_EQ(stored_name(c.typed), c.stored);
    }
    // Usability is judged on the stored form, not the typed one: "forcelog" fails as FORCELOG
    // while "FORCELOG2" passes, and the 64-letter name passes while the 65-letter one fails.
    EXPECT_EQ(!name_problem(stored_name(c.typed)).has_value(), c.usable) << c.typed;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ItemNames,
    ::testing::Values(NameCase{"branch office", "BRANCH-OFFICE", true},
                      NameCase{"night servers", "NIGHT-SERVERS", true}, NameCase{"  night  ", "NIGHT", true},
                      NameCase{"a\tb", "A-B", true}, NameCase{"Lab_2-x", "LAB_2-X", true}, NameCase{"", "", false},
                      NameCase{"   ", "", false}, NameCase{"..", "..", false}, NameCase{".", ".", false},
                      NameCase{"a/b", "A/B", false}, NameCase{"..\\..\\x", "..\\..\\X", false},
                      NameCase{"a:b", "A:B", false}, NameCase{"x\"y", "X\"Y", false}, NameCase{"100%", "100%", false},
                      NameCase{"a&b", "A&B", false}, NameCase{"a|b", "A|B", false}, NameCase{"a^b", "A^B", false},
                      NameCase{"büro", nullptr, false}, NameCase{"line\nbreak", "LINE\nBREAK", false},
                      NameCase{"forcelog", "FORCELOG", false}, NameCase{"FORCELOG2", "FORCELOG2", true},
                      NameCase{"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcd",
                               "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCD", true},
                      NameCase{"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcde",
                               "ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDE", false}));

TEST(ItemNameArgument, LosesEverySlashAndIsStoredUpperCase)
{
    // Slashes are dropped, not turned into dashes, so "//NIGHT//SERVERS" gives NIGHTSERVERS rather
    // than NIGHT-SERVERS.
    EXPECT_EQ(item_name_from_argument("//NIGHT//SERVERS"), "NIGHTSERVERS");
    EXPECT_EQ(item_name_from_argument("/night-servers"), "NIGHT-SERVERS");
    EXPECT_EQ(item_name_from_argument("/../.."), "....");
    // Dropping slashes can leave a name of dots only, as "/../.." gives "....", so the result must
    // still go through name_problem.
    EXPECT_TRUE(name_problem(item_name_from_argument("/../..")).has_value());
}

} // namespace
} // namespace tarvolo::cmdline::test
