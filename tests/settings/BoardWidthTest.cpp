// The width a board gets inside a Settings pane: the closed window's default,
// the open window's content width, and the same answers through the hook
// the libraries below the settings window use; and the colour count that
// tells a drawn picture from a blank one.
#include <string>
#include <vector>

#include "Orvelline/settings/SettingsSelfTest.hpp"
#include "tests/settings/SettingsTestSupport.hpp"

using orv::SettingsWindowController;
namespace ui = platform::ui;

namespace {

class BoardWidth : public orvtest::SettingsKitTest {};

TEST_F(BoardWidth, FollowsTheOpenSettingsWindowElseTheDefaultSize) {
    struct Case {
        std::string what;
        double contentWidth; // 0: no window
        bool shown;
        double width;
        std::string source;
    };
    const std::vector<Case> cases{
        {"no window", 0, false, 727, "the default Settings size"},
        {"a window not on screen", 1200, false, 727, "the default Settings size"},
        {"the default window open", 960, true, 727, "the open Settings window"},
        {"a wide window open", 1200, true, 1200 - 177 - 56, "the open Settings window"},
        {"the narrowest window open", 720, true, 720 - 177 - 56, "the open Settings window"},
    };
    auto& controller = SettingsWindowController::shared();
    for (const Case& c : cases) {
        if (controller.window) controller.window->orderOut();
        controller.window = nullptr;
        if (c.contentWidth > 0) {
            controller.window = ui::Window::make({100, 100, c.contentWidth, 600});
            if (c.shown) controller.window->orderFront();
        }
        const auto direct = controller.boardWidth();
        EXPECT_EQ(direct.width, c.width) << c.what;
        EXPECT_EQ(direct.source, c.source) << c.what;
        const auto hooked = orv::SettingsKit::boardWidth();
        EXPECT_EQ(hooked.width, c.width) << c.what;
        EXPECT_EQ(hooked.source, c.source) << c.what;
    }
}

TEST_F(BoardWidth, UnwiredTheBoardGetsTheClosedWindowsWidth) {
    auto& controller = SettingsWindowController::shared();
    controller.window = ui::Window::make({100, 100, 1200, 600});
    controller.window->orderFront();
    orv::SettingsKit::hooks.boardWidth = nullptr;
    const auto answer = orv::SettingsKit::boardWidth();
    EXPECT_EQ(answer.width, 727);
    EXPECT_EQ(answer.source, "the default Settings size");
}

TEST(DistinctColors, CountsEveryThirdPixelToTwoDecimals) {
    struct Case {
        std::string what;
        int width, height;
        std::vector<std::pair<std::pair<int, int>, std::array<uint8_t, 4>>> paint; // pixel, colour
        int colours;
    };
    const std::array<uint8_t, 4> black{0, 0, 0, 255};
    const std::vector<Case> cases{
        {"all transparent", 9, 9, {}, 1},
        {"one colour over transparency", 9, 9, {{{0, 0}, black}, {{3, 0}, black}}, 2},
        {"only (0, 0) of a 2x2 is sampled", 2, 2, {{{1, 1}, black}, {{1, 0}, black}}, 1},
        {"a pixel off the sampled grid is not seen", 7, 7, {{{4, 4}, black}}, 1},
        {"two sampled colours", 7, 7, {{{3, 3}, black}, {{6, 6}, {255, 0, 0, 255}}}, 3},
        {"bytes that print alike are one colour", 4, 1, {{{0, 0}, {0, 0, 0, 255}}, {{3, 0}, {1, 0, 0, 255}}}, 1},
        {"bytes that print apart are two", 4, 1, {{{0, 0}, {0, 0, 0, 255}}, {{3, 0}, {2, 0, 0, 255}}}, 2},
    };
    for (const Case& c : cases) {
        platform::PixelData px{c.width, c.height, std::vector<uint8_t>(size_t(c.width * c.height * 4), 0)};
        for (const auto& [at, colour] : c.paint)
            std::copy(colour.begin(), colour.end(), px.rgba.begin() + (at.second * c.width + at.first) * 4);
        auto bitmap = platform::Bitmap::fromPixels(px);
        ASSERT_TRUE(bitmap) << c.what;
        EXPECT_EQ(orv::SettingsSelfTest::distinctColors(*bitmap), c.colours) << c.what;
    }
}

} // namespace
