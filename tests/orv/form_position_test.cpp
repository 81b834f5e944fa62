// Window position memory: the registry entry round trip and keeping a place on the desktop.
#include "orv/form_position.h"
#include "orv_test_support.h"

namespace tarvolo::orv::test {
namespace {

TEST(FormPosition, KeyNeedsARoot)
{
    EXPECT_EQ(form_key("Software\\Tarvolo 4", "Tarvolo", "TMainForm"),
              "Software\\Tarvolo 4\\Tarvolo\\Forms\\TMainForm");
    EXPECT_EQ(form_key("", "Tarvolo", "TMainForm"), "");
}

struct FitCase
{
    const char* name;
    FormPosition saved;
    FormPosition want;
};

class FitToDesktop : public ::testing::TestWithParam<FitCase>
{};

TEST_P(FitToDesktop, KeepsThePlaceOnTheDesktop)
{
    const Rect desktop{0, 0, 1280, 1024};
    const auto fitted = fit_to_desktop(GetParam().saved, desktop);
    EXPECT_EQ(fitted.left, GetParam().want.left);
    EXPECT_EQ(fitted.top, GetParam().want.top);
    EXPECT_EQ(fitted.width, GetParam().want.width);
    EXPECT_EQ(fitted.height, GetParam().want.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitToDesktop,
    ::testing::Values(
        FitCase{"Inside", {WindowState::Normal, 10, 20, 800, 600}, {WindowState::Normal, 10, 20, 800, 600}},
        FitCase{"OffTheLeftTop", {WindowState::Normal, -300, -50, 800, 600}, {WindowState::Normal, 0, 0, 800, 600}},
        FitCase{"OffTheRightBottom",
                {WindowState::Normal, 1500, 2000, 800, 600},
                {WindowState::Normal, 1180, 924, 800, 600}},
        FitCase{"Oversized", {WindowState::Normal, 0, 0, 3000, 2000}, {WindowState::Normal, 0, 0, 1280, 1024}}),
    [](const auto& info) { return std::string(info.param.name); });

class FormPositionStore : public OrvLabTest
{};

TEST_F(FormPositionStore, RoundTripsAndAMaximisedWindowWritesOnlyItsState)
{
    auto& registry = open().registry();
    const std::string key = form_key("Software\\Tarvolo 4", "Tarvolo", "TMainForm");
    EXPECT_FALSE(load_form_position(registry, key).has_value());

    ASSERT_TRUE(save_form_position(registry, key, {WindowState::Normal, -8, 12, 640, 480}));
    auto loaded = load_form_position(registry, key);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->left, -8);
    EXPECT_EQ(loaded->width, 640);

    ASSERT_TRUE(save_form_position(registry, key, {WindowState::Maximized, 0, 0, 1, 1}));
    loaded = load_form_position(registry, key);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->state, WindowState::Maximized);
    EXPECT_EQ(loaded->width, 640); // the normal size stays for the next restore
}

} // namespace
} // namespace tarvolo::orv::test
