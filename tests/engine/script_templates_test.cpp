#include <string>

#include <gtest/gtest.h>

#include "engine/script_lint.h"
#include "engine/script_templates.h"

namespace tarvolo::engine {
namespace {

TEST(ScriptTemplates, ListsHoldTheirEntriesInOrder)
{
    ASSERT_EQ(custom_removal_templates().size(), 36u);
    ASSERT_EQ(definition_removal_templates().size(), 38u);
    ASSERT_EQ(detection_templates().size(), 21u);
    EXPECT_EQ(custom_removal_templates()[0], R"([FILE_DEL]=%winsys%\<<file name>>)");
    EXPECT_TRUE(custom_removal_templates()[6].starts_with("[HKLM_KEY]="));
    EXPECT_TRUE(custom_removal_templates()[35].starts_with("[DEL_SERVICE]="));
    EXPECT_EQ(definition_removal_templates()[33], "[REGISTRY_HKCU]");
    EXPECT_TRUE(definition_removal_templates()[35].starts_with("[REBOOT]="));
    EXPECT_TRUE(detection_templates()[20].starts_with("[EXISTS_MD5_FILE]="));
}

// An untouched template never passes into the store, whichever script it lands in; filled in, the
// same line is judged on its own merits.
TEST(ScriptTemplates, TheLintRefusesEveryUntouchedTemplate)
{
    const std::string detection = R"([EXISTS_FILE]=%win%\bad.exe)";
    for (const std::string& line : definition_removal_templates()) {
        if (!find_placeholder(line)) {
            continue; // the registry list markers have nothing to fill in
        }
        const auto problems = lint_definition("T", detection, append_template_line("[FILE_DEL]=%win%\\bad.exe", line));
        EXPECT_TRUE(has_errors(problems)) << line;
    }
    for (const std::string& line : detection_templates()) {
        ASSERT_TRUE(find_placeholder(line)) << line;
        EXPECT_TRUE(has_errors(lint_definition("T", line, ""))) << line;
    }
    const auto filled = lint_definition("T", detection, R"([FILE_DEL]=%win%\bad.exe)");
    EXPECT_FALSE(has_errors(filled));
}

TEST(ScriptTemplates, ChoosingATemplateTwiceAddsTwoLines)
{
    std::string script;
    for (int i = 0; i < 2; ++i) {
        script = append_template_line(script, custom_removal_templates()[4]);
    }
    EXPECT_EQ(script, "[KILL_PROCESS]=<<Notepad.exe>>\r\n[KILL_PROCESS]=<<Notepad.exe>>");
    EXPECT_EQ(append_template_line("A\r\n", "B"), "A\r\nB");
}

} // namespace
} // namespace tarvolo::engine
