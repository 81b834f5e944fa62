// The false-positive report text, the participation file and the working folders.

#include <fstream>

#include <gtest/gtest.h>

#include "feedback/guid.h"
#include "feedback/report_files.h"
#include "store/result_rows.h"
#include "store/store_fixture.h"
#include "support/lab_builder.h"

namespace tarvolo::feedback::test {
namespace {

// The threat name is upper-cased, and every line ends in CRLF.
TEST(FalsePositiveReport, NamesTheThreatInUpperCaseOnCrLfLines)
{
    EXPECT_EQ(false_positive_text("Adware.Bargain-Buddy"), "Anonymous False Positive Report\r\n\r\n"
                                                           "Malware Threat Name: ADWARE.BARGAIN-BUDDY\r\n\r\n"
                                                           "Thank you for your participate.\r\n");
}

// explanation is the user's text, and appended is what must follow the fixed heading.
struct ExplanationCase
{
    const char* name;
    const char* explanation;
    const char* appended; // after the report
};

class ExplanationTest : public ::testing::TestWithParam<ExplanationCase>
{};

// In the output, the heading and a blank line come first, then the text with line endings turned
// into CRLF, then CRLF CRLF. For example, "a\r\nb\rc\r\n" gives "a\r\nb\r\nc\r\n\r\n": the lone CR
// becomes CRLF, and the text's trailing line end is not doubled.
TEST_P(ExplanationTest, FollowsTheHeadingAndAnEmptyLine)
{
    const std::string report = false_positive_text("x");
    EXPECT_EQ(with_explanation(report, GetParam().explanation),
              report + "\r\nYour explanations below\r\n\r\n" + GetParam().appended);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ExplanationTest,
    ::testing::Values(ExplanationCase{"Empty", "", "\r\n\r\n"}, ExplanationCase{"OneLine", "mine", "mine\r\n\r\n"},
                      ExplanationCase{"LfLines", "we wrote it\nit is signed", "we wrote it\r\nit is signed\r\n\r\n"},
                      ExplanationCase{"CrLfAndCr", "a\r\nb\rc\r\n", "a\r\nb\r\nc\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Constructing a WorkFolder on an existing folder empties it. Its destruction removes the folder
// together with everything written inside it.
TEST(WorkFolder, ReplacesAnOldFolderAndLeavesNothingBehind)
{
    testsupport::TempDir home;
    const auto folder = home.path() / std::string(kFalsePositiveFolderName);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "left over.txt") << "old";
    {
        WorkFolder work(folder);
        EXPECT_TRUE(work.problem().empty());
        EXPECT_FALSE(std::filesystem::exists(folder / "left over.txt"));
        ASSERT_TRUE(write_text_file(work.path() / std::string(kFalsePositiveFileName), "report"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// The store fixture provides session() and the m_home folder.
class ParticipationFileTest : public store::test::StoreTest
{};

// Two rows with different domains and computers go in. The XML must carry only the threat columns,
// with IDs 1 and 2. No domain or computer value or column name may appear.
TEST_F(ParticipationFileTest, ListsEveryThreatWithoutDomainOrComputer)
{
    ASSERT_TRUE(
        session().append(store::FoundMalwareRow{"CORPDOMAIN", "FINANCE-PC7", "Trojan.Qhost", "TROJAN", "4"}).ok());
    ASSERT_TRUE(session().append(store::FoundMalwareRow{"LABNET", "RECEPTION", "Adware.Gator", "ADWARE", "2"}).ok());
    const auto file = m_home.path() / "out.xml";
    const auto outcome = write_participation_file(session(), file);
    ASSERT_TRUE(outcome.status.ok()) << outcome.status;
    EXPECT_EQ(outcome.rows, 2u);
    std::ifstream in(file);
    const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const char* expected : {"<column>ID</column>", "<column>Name</column>", "<column>Type</column>",
                                 "Trojan.Qhost", "TROJAN", "Adware.Gator", "ADWARE", ">1<", ">2<"}) {
        EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\n" << xml;
    }
    for (const char* leaked : {"CORPDOMAIN", "FINANCE-PC7", "LABNET", "RECEPTION", "Domain", "Machine"}) {
        EXPECT_EQ(xml.find(leaked), std::string::npos) << leaked << "\n" << xml;
    }
}

// a[15] is the first character of the third group in the braced form: index 0 is the brace, 1 to 8
// the first group and 9 a dash, 10 to 13 the second group and 14 a dash. The rejected strings
// include an empty brace pair, a last group one digit short and a path.
TEST(Guid, HasTheRegistryFormAndIsNewEachTime)
{
    const std::string a = CreateGUID();
    const std::string b = CreateGUID();
    EXPECT_TRUE(is_guid_text(a)) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a[15], '4') << "version 4";
    for (const char* bad : {"", ".txt", "{}", "{8F0C6E12-1C5B-4A0D-9F1E-2B7C4D5E6F7}", "../../etc/passwd"}) {
        EXPECT_FALSE(is_guid_text(bad)) << bad;
    }
}

} // namespace
} // namespace tarvolo::feedback::test
