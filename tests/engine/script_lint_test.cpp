#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/script_lint.h"
#include "lint_cases.h"

namespace tarvolo::engine {
namespace {

using testing_cases::LintCase;

std::vector<std::string> texts(const std::vector<LintProblem>& problems)
{
    std::vector<std::string> out;
    for (const LintProblem& problem : problems) {
        out.push_back(std::string(severity_name(problem.severity)) + ": " + problem.text());
    }
    return out;
}

class ScriptLint : public testing::TestWithParam<LintCase>
{};

TEST_P(ScriptLint, FindsExactlyTheKnownProblems)
{
    const LintCase& c = GetParam();
    std::vector<std::string> expected;
    for (const std::string& problem : c.problems) {
        const std::size_t colon = problem.find(": ");
        expected.push_back(problem.substr(0, colon + 2) + "TVD.Trojan.Sample: " + problem.substr(colon + 2));
    }
    EXPECT_EQ(texts(lint_definition("TVD.Trojan.Sample", c.exists_list, c.action_list)), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptLint, testing::ValuesIn(testing_cases::lint_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptLint, ProblemsNameTheirPlace)
{
    const auto problems = lint_definition("TVD.Worm.X", "[EXISTS_FILE]=%win%\\x.exe", "[FILE_DEL]=%win%\\y.exe");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].definition, "TVD.Worm.X");
    EXPECT_EQ(problems[0].field, ScriptField::ActionList);
    EXPECT_EQ(problems[0].line, 1u);
    std::ostringstream out;
    out << problems[0];
    EXPECT_EQ(out.str(),
              "TVD.Worm.X: ActionList line 1: [FILE_DEL] '%win%\\y.exe' is not tested by an [EXISTS_FILE] line");
    EXPECT_EQ(problems[0].severity, LintSeverity::Warning);
}

TEST(ScriptLint, EveryTagOfBothGrammarsIsKnown)
{
    // A detection line for each registry root and a removal line for each registry action: the
    // lint reads every tag the engine reads. HKUS keys name the user's SID first.
    const std::pair<const char*, const char*> roots[] = {{"HKCU", "\\Software\\Bad"},
                                                         {"HKLM", "\\Software\\Bad"},
                                                         {"HKCR", "\\Software\\Bad"},
                                                         {"HKUS", "\\S-1-5-21-7\\Software\\Bad"}};
    for (const auto& [root, key] : roots) {
        const std::string r(root);
        const std::string k(key);
        const std::string exists = "[EXISTS_REGKEY_" + r + "]=" + k + "\r\n[EXISTS_REGKEYVALUE_" + r + "]=" + k +
                                   "[VALUE]=a\r\n[EXISTS_REGSTRINGDATA_" + r + "]=" + k +
                                   "[VALUE]=b[DATA]=x\r\n[EXISTS_REGVALUEWITHREGDATA_" + r + "]=" + k +
                                   "[VALUE]=c[DATA]=x*";
        const std::string actions = "[" + r + "_KEY_VALUE]=" + k + "[VALUE]=a\r\n[" + r + "_ADD-S_VALUE]=" + k +
                                    "[VALUE]=b[DATA]=y\r\n[" + r + "_ADD-EXPAND_VALUE]=" + k +
                                    "[VALUE]=b[DATA]=y\r\n[" + r + "_ADD-I_VALUE]=" + k + "[VALUE]=b[DATA]=1\r\n[" + r +
                                    "_REGVALUEWITHREGDATA_DEL]=" + k + "[VALUE]=c[DATA]=x*\r\n[" + r +
                                    "_ADD-KEY]=" + k + "\r\n[" + r + "_KEY]=" + k;
        EXPECT_EQ(texts(lint_definition("TVD.Trojan.Roots", exists, actions)), std::vector<std::string>{}) << root;
    }
}

} // namespace
} // namespace tarvolo::engine
