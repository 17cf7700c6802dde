// The presence picker: keys, clicks, captions and the readable label colour.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/system/AppPresence.hpp"
#include "Orvelline/system/PresencePicker.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/host/Host.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace ui = platform::ui;

namespace {

class Picker : public ::testing::Test {
protected:
    orvtest::VirtualTime time_;
    void SetUp() override {
        ui::Application::shared().resetForTests();
        AppPresence::shared().appName = "Orvelline";
        picker->setFrame({0, 0, 420, 120});
        picker->layoutSubtreeIfNeeded();
    }
    void TearDown() override { ui::Application::shared().resetForTests(); }
    void press(int keyCode) {
        ASSERT_TRUE(picker->track()->keyDown(ui::Event::key(ui::EventType::KeyDown, keyCode, "")));
    }
    std::shared_ptr<AppPresencePicker> picker = AppPresencePicker::make();
};

TEST_F(Picker, ArrowKeysStepThroughTheChoicesBothWays) {
    EXPECT_TRUE(picker->track()->acceptsFirstResponder());
    press(ui::keycode::rightArrow);
    EXPECT_EQ(AppPresence::shared().choice(), PresenceChoice::dockOnly);
    press(ui::keycode::rightArrow);
    EXPECT_EQ(AppPresence::shared().choice(), PresenceChoice::menuBar) << "wraps around";
    press(ui::keycode::leftArrow);
    EXPECT_EQ(AppPresence::shared().choice(), PresenceChoice::dockOnly);
    EXPECT_EQ(platform::Defaults::standard().getInteger(PresenceRules::key), 1);
    EXPECT_EQ(picker->segment(PresenceChoice::dockOnly)->accessibilityValue(), "1");
    EXPECT_EQ(picker->track()->accessibilityLabel(), "Show in");
}

TEST_F(Picker, AClickMakesTheTrackTheKeyViewAndTheArrowsGoOnFromThere) {
    auto window = ui::Window::make({0, 0, 440, 140});
    window->contentView()->addSubview(picker);
    window->makeKeyAndOrderFront();
    picker->layoutSubtreeIfNeeded();
    AppPresence::shared().set(PresenceChoice::menuBar);
    ASSERT_TRUE(ui::interact::click(*picker->segment(PresenceChoice::dockOnly)));
    EXPECT_EQ(AppPresence::shared().choice(), PresenceChoice::dockOnly);
    EXPECT_EQ(window->firstResponder(), picker->track());
    ui::Application::shared().sendEvent(ui::Event::key(ui::EventType::KeyDown, ui::keycode::leftArrow, "", window));
    EXPECT_EQ(AppPresence::shared().choice(), PresenceChoice::menuBar);
    ui::Application::shared().sendEvent(ui::Event::key(ui::EventType::KeyDown, ui::keycode::rightArrow, "", window));
    EXPECT_EQ(AppPresence::shared().choice(), PresenceChoice::dockOnly);
    // Published to the screen reader as a group of two choices, the chosen one marked.
    EXPECT_EQ(picker->track()->accessibilityRole(), "AXRadioGroup");
    EXPECT_EQ(picker->track()->accessibilityValue(), "Dock only");
    EXPECT_EQ(picker->segment(PresenceChoice::menuBar)->accessibilityRole(), "AXRadioButton");
    window->orderOut();
}

// Holding the keyboard shows: a ring round the track while it is the key
// view of the key window, gone once the keyboard moves on.
TEST_F(Picker, TheTrackShowsAFocusRingWhileItHoldsTheKeyboard) {
    auto window = ui::Window::make({0, 0, 440, 140});
    window->contentView()->addSubview(picker);
    window->makeKeyAndOrderFront();
    picker->layoutSubtreeIfNeeded();
    const auto pixels = [&] {
        auto bitmap = picker->track()->renderBitmap();
        return bitmap ? bitmap->pixels().rgba : std::vector<uint8_t>{};
    };
    const auto resting = pixels();
    ASSERT_FALSE(resting.empty());
    ASSERT_TRUE(window->makeFirstResponder(picker->track()));
    const auto focused = pixels();
    EXPECT_NE(focused, resting) << "a ring while it holds the keyboard";
    ASSERT_TRUE(window->makeFirstResponder(nullptr));
    EXPECT_EQ(pixels(), resting) << "no ring once it let go";
    window->orderOut();
}

TEST_F(Picker, ClickingTheSelectedSegmentChangesNothing) {
    auto& store = platform::Defaults::standard();
    store.remove(PresenceRules::key);
    const auto policy = ui::Application::shared().activationPolicy();
    const auto disables = platform::host::secureEventInputDisables();
    ui::Event click;
    picker->segment(PresenceChoice::menuBar)->mouseDown(click);
    EXPECT_FALSE(store.get(PresenceRules::key));
    EXPECT_EQ(ui::Application::shared().activationPolicy(), policy);
    EXPECT_EQ(platform::host::secureEventInputDisables(), disables);
    picker->segment(PresenceChoice::dockOnly)->mouseDown(click);
    EXPECT_EQ(AppPresence::shared().choice(), PresenceChoice::dockOnly);
}

TEST_F(Picker, TheCaptionSaysWhatTheChoiceDoesAndCanBeLeftOut) {
    EXPECT_EQ(picker->caption(),
              "Orvelline lives in the menu bar. It shows in the Dock and Command-Tab while one of its windows is open.");
    AppPresence::shared().set(PresenceChoice::dockOnly);
    EXPECT_EQ(picker->caption(), "Orvelline stays in the Dock and Command-Tab all the time, with no menu-bar item.");

    AppPresencePicker::Options bare;
    bare.showsCaption = false;
    auto plain = AppPresencePicker::make(bare);
    EXPECT_LT(plain->heightFor(420), picker->heightFor(420));
    EXPECT_EQ(plain->heightFor(420), plain->heightFor(120)) << "no caption to wrap";
    EXPECT_GT(picker->heightFor(120), picker->heightFor(420)) << "the caption wraps in a narrow column";
}

TEST(PresenceContrast, LabelsReadOnBlackWhiteAndColoursWithoutAnSrgbForm) {
    using platform::Color;
    auto same = [](const Color& a, const Color& b) { return a.srgbComponents() == b.srgbComponents(); };
    EXPECT_TRUE(same(PresenceContrast::labelOn(Color::black()), Color::whiteColor()));
    EXPECT_TRUE(same(PresenceContrast::labelOn(Color::whiteColor()), Color::black()));
    EXPECT_TRUE(same(PresenceContrast::labelOn(Color::pattern()), Color::whiteColor()));
    EXPECT_DOUBLE_EQ(PresenceContrast::ratio(1, 0), 21);
    // Both read equally at about 0.179; darker fills get white.
    EXPECT_TRUE(PresenceContrast::whiteWins(0.17));
    EXPECT_FALSE(PresenceContrast::whiteWins(0.19));
    // The older threshold: 0.04 is past it, so it takes the curve.
    EXPECT_NEAR(PresenceContrast::luminance(0.04, 0.04, 0.04), std::pow((0.04 + 0.055) / 1.055, 2.4), 1e-12);
}

TEST_F(Picker, TheSettingsViewIsTheGoldPickerInsetInAHostingView) {
    auto host = appPresencePickerView();
    host->setFrame({0, 0, 400, 84});
    host->layoutSubtreeIfNeeded();
    ASSERT_EQ(host->subviews().size(), 1u);
    auto* inner = dynamic_cast<AppPresencePicker*>(host->subviews().front().get());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->frame(), platform::Rect(4, 0, 392, 84));
    // Heads the choices "Menu bar" and "Dock only" in their order and words.
    EXPECT_EQ(inner->options().label, "Menu bar item or Dock tile");
    ASSERT_TRUE(inner->options().selectedLabel);
    // Left drawn, light and dark, at about the General pane's width, to look at.
    host->setFrame({0, 0, 640, 84});
    host->layoutSubtreeIfNeeded();
    EXPECT_LE(inner->heightFor(632), 84) << "fits the General pane's 84 points";
    host->layer().backgroundColor = platform::Color::windowBackground();
    const std::filesystem::path dir = std::filesystem::path(ORV_BINARY_DIR) / "system-renders";
    std::filesystem::create_directories(dir);
    for (const char* look : {"light", "dark"}) {
        host->setAppearance(std::string(look) == "dark" ? platform::Appearance::darkAqua() : platform::Appearance::aqua());
        EXPECT_TRUE(host->writePNG((dir / (std::string("presence-picker-") + look + ".png")).string()));
    }
}

} // namespace
