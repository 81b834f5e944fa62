// The clean-exit flag, the database notice and the remembered dialog answers.

#include <gtest/gtest.h>

#include "settings/app_state.h"
#include "settings_fixture.h"

namespace tarvolo::settings::test {
namespace {

struct FlagCase
{
    const char* name;
    // What "ApplicationClosedOK" holds before: nothing, a number, or a text.
    std::optional<std::uint32_t> dword;
    const char* text;
    bool closed_ok;
    std::optional<std::uint32_t> after; // the number afterwards; nullopt: still no value
};

const FlagCase kFlags[] = {
    {"FirstRun", std::nullopt, nullptr, true, 0u},
    {"CleanExit", 1u, nullptr, true, 0u},
    {"Crashed", 0u, nullptr, false, 0u},
    {"OtherNumber", 2u, nullptr, false, 2u},
    {"TextInstead", std::nullopt, "1", false, std::nullopt},
};

class ClosedOkTest : public SettingsTest, public ::testing::WithParamInterface<FlagCase>
{};

TEST_P(ClosedOkTest, ReadsAndResetsTheFlag)
{
    const FlagCase& c = GetParam();
    auto key = subkey("Settings");
    if (c.dword) {
        ASSERT_EQ(key->set_value("ApplicationClosedOK", platform::reg::Dword, platform::reg_dword(*c.dword)), 0u);
    }
    if (c.text != nullptr) {
        ASSERT_EQ(key->set_value("ApplicationClosedOK", platform::reg::Sz, platform::reg_sz(c.text)), 0u);
    }
    EXPECT_EQ(WasApplicationClosedOK(registry()), c.closed_ok);
    platform::RegValue value;
    const auto error = subkey("Settings")->query_value("ApplicationClosedOK", value);
    if (c.after) {
        ASSERT_EQ(error, platform::err::Success);
        EXPECT_EQ(platform::reg_dword_value(value), *c.after);
    } else if (c.text == nullptr) {
        EXPECT_EQ(error, platform::err::FileNotFound);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ClosedOkTest, ::testing::ValuesIn(kFlags),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, WithoutTheSettingsKeyTheLastRunCountsAsUnclean)
{
    EXPECT_FALSE(WasApplicationClosedOK(registry()));
}

TEST_F(SettingsTest, AFirstRunIsNotTakenForACrash)
{
    // Start-up asks about the notice first, which creates the key.
    EXPECT_TRUE(ShowDatabaseNotice(registry()));
    EXPECT_TRUE(WasApplicationClosedOK(registry()));
    EXPECT_TRUE(WriteApplicationExitState(registry()));
    EXPECT_TRUE(WasApplicationClosedOK(registry())) << "clean close, then start";
    EXPECT_FALSE(WasApplicationClosedOK(registry())) << "killed without a clean close";
}

TEST_F(SettingsTest, AFirstRunKilledBeforeItsCleanCloseIsACrashAtTheNextStart)
{
    EXPECT_TRUE(ShowDatabaseNotice(registry()));
    EXPECT_TRUE(WasApplicationClosedOK(registry())) << "the first start";
    EXPECT_FALSE(WasApplicationClosedOK(registry())) << "the next start, without a clean close between";
}

TEST_F(SettingsTest, DatabaseNoticeShowsUntilTurnedOffAndAgainAfterAReset)
{
    EXPECT_TRUE(ShowDatabaseNotice(registry()));
    platform::RegValue value;
    ASSERT_EQ(subkey("Settings")->query_value("ShowDatabaseNotice", value), platform::err::Success);
    EXPECT_EQ(value.type, platform::reg::Dword);
    EXPECT_EQ(platform::reg_dword_value(value), 1u);
    ASSERT_TRUE(SetShowDatabaseNotice(registry(), false));
    EXPECT_FALSE(ShowDatabaseNotice(registry()));
    ASSERT_TRUE(ResetDatabaseNoticeState(registry()));
    EXPECT_TRUE(ShowDatabaseNotice(registry()));
}

TEST_F(SettingsTest, DialogAnswersAreRememberedPerTitleAndReset)
{
    EXPECT_TRUE(DialogIsShown(registry(), "Delete Selected Item"));
    RememberDialogChoice(registry(), "Delete Selected Item", false);
    platform::RegValue value;
    ASSERT_EQ(subkey("Dialogs")->query_value("Delete Selected Item", value), platform::err::Success);
    EXPECT_EQ(platform::reg_dword_value(value), 1u);
    EXPECT_TRUE(DialogIsShown(registry(), "Delete Selected Item"));

    RememberDialogChoice(registry(), "Clear All", true);
    EXPECT_FALSE(DialogIsShown(registry(), "Clear All"));
    ASSERT_TRUE(SetShowDatabaseNotice(registry(), false));

    ASSERT_TRUE(ResetDialogsState(registry()));
    EXPECT_TRUE(DialogIsShown(registry(), "Clear All"));
    EXPECT_TRUE(ShowDatabaseNotice(registry())) << "the notice shows again too";
    EXPECT_TRUE(ResetDialogsState(registry())) << "resetting twice is fine";
}

} // namespace
} // namespace tarvolo::settings::test
