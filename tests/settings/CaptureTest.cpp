// The view capture: its size and background, the redrawn controls on top,
// the walks that find them, a failed bitmap, a small pane in light and dark
// written as PNG (left in <build>/settings-renders to look at), and the same
// capture through the hook the libraries below the settings window use.
#include <cmath>
#include <string>
#include <vector>

#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/SettingsSelfTest.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Switch.hpp"
#include "tests/settings/SettingsTestSupport.hpp"

using orv::SettingsWindowController;
using platform::Appearance;
using platform::Rect;
namespace ui = platform::ui;

namespace {

class ViewCapture : public orvtest::SettingsKitTest {};

class FakeHostingView : public ui::View {
public:
    using View::View;
};

// An opaque block of one colour.
std::shared_ptr<ui::View> block(Rect frame, platform::Color color) {
    auto v = std::make_shared<ui::View>(frame);
    v->layer().backgroundColor = color;
    return v;
}

std::array<int, 4> expected(const platform::Color& c, const Appearance& look) {
    const auto rgba = c.resolve(look).value();
    return {int(std::lround(rgba.r * 255)), int(std::lround(rgba.g * 255)), int(std::lround(rgba.b * 255)),
            int(std::lround(rgba.a * 255))};
}

bool near(std::array<uint8_t, 4> px, std::array<int, 4> want) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(px[size_t(i)]) - want[size_t(i)]) > 1) return false;
    return true;
}

// The distinct pixels of a rectangle (top-left pixel coordinates).
std::vector<std::array<uint8_t, 4>> area(const platform::PixelData& px, int x0, int y0, int w, int h) {
    std::vector<std::array<uint8_t, 4>> out;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) out.push_back(px.at(x, y));
    return out;
}

TEST_F(ViewCapture, AnEmptyViewIsItsWindowBackgroundAtItsSize) {
    for (const Appearance& look : {Appearance::aqua(), Appearance::darkAqua()}) {
        ui::View view(Rect{0, 0, 400, 300});
        view.setAppearance(look);
        auto bitmap = SettingsWindowController::capture(view, true);
        ASSERT_TRUE(bitmap) << look.name();
        EXPECT_EQ(bitmap->pixelWidth(), 400);
        EXPECT_EQ(bitmap->pixelHeight(), 300);
        EXPECT_EQ(orv::SettingsSelfTest::distinctColors(*bitmap), 1) << look.name();
        EXPECT_TRUE(near(bitmap->pixels().at(200, 150), expected(platform::Color::windowBackground(), look)))
            << look.name();
    }
}

TEST_F(ViewCapture, TheBitmapIsTheViewsWholePointsAndNeverEmpty) {
    struct Case {
        platform::Size points;
        int width, height;
    };
    for (const Case& c : std::vector<Case>{{{0, 0}, 1, 1}, {{10.7, 3.2}, 10, 3}, {{0.4, 20}, 1, 20}}) {
        ui::View view(Rect{{0, 0}, c.points});
        auto bitmap = SettingsWindowController::capture(view, false);
        ASSERT_TRUE(bitmap) << c.points.width << "x" << c.points.height;
        EXPECT_EQ(bitmap->pixelWidth(), c.width);
        EXPECT_EQ(bitmap->pixelHeight(), c.height);
    }
}

TEST_F(ViewCapture, ABitmapThatCannotBeMadeGivesNothing) {
    struct Failing {
        Failing() { platform::Bitmap::injectAllocationFailure(true); }
        ~Failing() { platform::Bitmap::injectAllocationFailure(false); }
    };
    ui::View view(Rect{0, 0, 40, 40});
    {
        Failing failing;
        EXPECT_FALSE(SettingsWindowController::capture(view, true));
    }
    EXPECT_TRUE(SettingsWindowController::capture(view, true));
}

TEST_F(ViewCapture, OverlaysDrawControlsAgainOnTopWhereTheySit) {
    const auto red = platform::Color::srgb(1, 0, 0);
    for (bool flipped : {false, true}) {
        auto root = std::make_shared<ui::View>(Rect{0, 0, 200, 120});
        root->setFlipped(flipped);
        root->setAppearance(Appearance::aqua());
        auto group = std::make_shared<ui::View>(Rect{10, 10, 150, 60});
        auto button = ui::Button::push("Apply");
        button->setFrame({20, 14, 92, 32});
        group->addSubview(button);
        root->addSubview(group);
        root->addSubview(block({0, 0, 200, 120}, red)); // covers everything

        auto bare = SettingsWindowController::capture(*root, false);
        auto over = SettingsWindowController::capture(*root, true);
        ASSERT_TRUE(bare && over);
        const auto own = button->renderBitmap(1.0);
        ASSERT_TRUE(own);
        // The button's place in the root's pixels, top-left origin.
        const int left = 30;
        const int topPx = flipped ? 24 : 120 - (24 + 32);
        const auto mid = own->pixels().at(46, 16);
        EXPECT_TRUE(near(bare->pixels().at(left + 46, topPx + 16), expected(red, Appearance::aqua())))
            << "without overlays the cover hides the button; flipped " << flipped;
        EXPECT_EQ(over->pixels().at(left + 46, topPx + 16), mid) << "flipped " << flipped;
        EXPECT_TRUE(near(over->pixels().at(left - 3, topPx + 16), expected(red, Appearance::aqua())))
            << "nothing is drawn beside it; flipped " << flipped;

        group->setHidden(true);
        auto hidden = SettingsWindowController::capture(*root, true);
        ASSERT_TRUE(hidden);
        EXPECT_EQ(orv::SettingsSelfTest::distinctColors(*hidden), 1) << "a control under a hidden view stays hidden";
    }
}

TEST_F(ViewCapture, ASwitchShowsItsStateThroughTheOverlay) {
    std::vector<std::vector<std::array<uint8_t, 4>>> looks;
    for (bool on : {false, true}) {
        ui::View root(Rect{0, 0, 100, 50});
        root.setAppearance(Appearance::aqua());
        auto toggle = ui::Switch::make(on);
        toggle->setFrame({30, 14, 38, 22});
        root.addSubview(toggle);
        auto bitmap = SettingsWindowController::capture(root, true);
        ASSERT_TRUE(bitmap);
        looks.push_back(area(bitmap->pixels(), 30, 14, 38, 22));
    }
    EXPECT_NE(looks[0], looks[1]);
}

TEST_F(ViewCapture, TheWalksFindHostedViewsAndControlsWithoutDescending) {
    auto root = std::make_shared<ui::View>(Rect{0, 0, 300, 200});
    auto group = std::make_shared<ui::View>();
    auto first = ui::Button::push("First");
    auto toggle = ui::Switch::make(true);
    group->addSubview(first);
    group->addSubview(toggle);
    auto hosting = std::make_shared<FakeHostingView>();
    hosting->addSubview(ui::Button::push("Inside hosted content"));
    auto outer = ui::Button::push("Outer");
    outer->addSubview(ui::Button::push("Nested"));
    root->addSubview(group);
    root->addSubview(hosting);
    root->addSubview(outer);

    EXPECT_EQ(SettingsWindowController::hostingViews(*root), (std::vector<ui::View*>{hosting.get()}));
    EXPECT_EQ(SettingsWindowController::buttons(*root),
              (std::vector<ui::View*>{first.get(), toggle.get(), outer.get()}));
    EXPECT_TRUE(SettingsWindowController::hostingViews(*group).empty());
}

TEST_F(ViewCapture, ASmallPaneDrawsRealContentInLightAndDark) {
    std::vector<int> counts;
    for (const Appearance& look : {Appearance::aqua(), Appearance::darkAqua()}) {
        auto host = std::make_shared<ui::View>(Rect{0, 0, 460, 420});
        host->setAppearance(look);
        orv::PaneFlow flow(*host);
        flow.hero("menubar.rectangle", "Arrangement", "Pick how your bar is sorted.");
        flow.section("Persona");
        flow.card({orv::PaneRow("Keep the clock visible", std::string("It stays right of the divider."),
                                ui::Switch::make(true)),
                   orv::PaneRow::note("A note row: prose across the card, under a separator-free start.")});
        flow.blurb("A paragraph of prose under the card, indented by four points.", 4);
        flow.buttons({{"Apply", {}}}, std::string("Nothing applied yet."));
        EXPECT_LE(flow.used(), 420) << "the host holds every block";

        auto bitmap = SettingsWindowController::capture(*host, true);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->pixelWidth(), 460);
        counts.push_back(orv::SettingsSelfTest::distinctColors(*bitmap));
        EXPECT_GE(counts.back(), 5) << look.name();
        const std::string path = renderPath(std::string("pane-") + (look.isDark() ? "dark" : "light") + ".png");
        ASSERT_TRUE(bitmap->writePNG(path).ok) << path;
        auto back = platform::Bitmap::readPNG(path);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixels(), bitmap->pixels());
    }
}

TEST_F(ViewCapture, TheLowerLibrariesCaptureThroughTheHook) {
    ui::View view(Rect{0, 0, 120, 60});
    view.setAppearance(Appearance::aqua());
    view.addSubview(block({10, 10, 40, 20}, platform::Color::srgb(0, 0, 1)));
    auto direct = SettingsWindowController::capture(view, true);
    auto hooked = orv::SettingsKit::capture(view, true);
    ASSERT_TRUE(direct && hooked);
    EXPECT_EQ(hooked->pixels(), direct->pixels());
    EXPECT_EQ(orv::SettingsKit::distinctColors(*hooked), 2);

    orv::SettingsKit::hooks.capture = nullptr;
    orv::SettingsKit::hooks.distinctColors = nullptr;
    EXPECT_FALSE(orv::SettingsKit::capture(view, true)) << "unwired, no picture";
    EXPECT_EQ(orv::SettingsKit::distinctColors(*direct), 0) << "unwired, a picture counts as blank";
}

} // namespace
