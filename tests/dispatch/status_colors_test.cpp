// Colour and weight of the status bars' texts.
#include <gtest/gtest.h>

#include "dispatch/status_colors.h"

namespace tarvolo::dispatch::test {
namespace {

TEST(StatusColors, InformationBarTakesEveryColourAndIsNeverBold)
{
    for (int index = 0; index < 5; ++index) {
        const auto style = information_style(index);
        ASSERT_TRUE(style.has_value()) << index;
        EXPECT_EQ(static_cast<int>(style->color), index);
        EXPECT_FALSE(style->bold);
    }
    EXPECT_FALSE(information_style(5).has_value());
    EXPECT_FALSE(information_style(-1).has_value());
}

TEST(StatusColors, MainMessageSkipsWhiteAndHonoursBold)
{
    EXPECT_TRUE(main_message_style(3, true)->bold);
    EXPECT_EQ(main_message_style(1, false)->color, StatusColor::Red);
    EXPECT_FALSE(main_message_style(4, false).has_value());
    EXPECT_FALSE(main_message_style(9, true).has_value());
}

TEST(StatusColors, MarkupPutsBoldOutsideTheColour)
{
    EXPECT_EQ(status_markup("Ready", {StatusColor::Blue, false}), "<FONT COLOR=\"clBlue\">Ready</FONT>");
    EXPECT_EQ(status_markup("Ready", {StatusColor::Green, true}), "<B><FONT COLOR=\"clGreen\">Ready</FONT></B>");
}

} // namespace
} // namespace tarvolo::dispatch::test
