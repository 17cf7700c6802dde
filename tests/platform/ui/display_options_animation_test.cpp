// The accessibility display settings and window fades on the virtual clock.
#include "UiTestSupport.hpp"

#include "platform/runloop/Clock.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/DisplayOptions.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

using DisplayAndFades = uitest::UiTest;

TEST_F(DisplayAndFades, SettingsPostOnlyRealChanges) {
    DisplayOptions::resetForTests();
    int notes = 0;
    auto token = NotificationCenter::workspace().addObserver(note::displayOptionsDidChange, Delivery::PostingThread,
                                                             [&](const Notification&) { ++notes; });
    EXPECT_EQ(DisplayOptions::contrast(), ColorSchemeContrast::Standard);
    DisplayOptions::setIncreaseContrast(true);
    DisplayOptions::setIncreaseContrast(true);
    DisplayOptions::setReduceMotion(true);
    EXPECT_TRUE(DisplayOptions::shouldIncreaseContrast());
    EXPECT_TRUE(DisplayOptions::shouldReduceMotion());
    EXPECT_EQ(DisplayOptions::contrast(), ColorSchemeContrast::Increased);
    EXPECT_EQ(notes, 2);
    NotificationCenter::workspace().removeObserver(token);
    DisplayOptions::resetForTests();
    EXPECT_EQ(colorSchemeOf(Appearance::darkAqua()), ColorScheme::Dark);
    EXPECT_EQ(colorSchemeOf(appearanceFor(ColorScheme::Light)), ColorScheme::Light);
}

TEST_F(DisplayAndFades, FadeRunsOnTheClockAndANewerOneReplacesIt) {
    auto w = Window::make({0, 0, 100, 100});
    w->setAlphaValue(0);
    int done = 0;
    Animation::fadeWindow(w, 1, 0.2, [&] { ++done; });
    Clock::advance(0.1);
    EXPECT_NEAR(w->alphaValue(), 0.5, 0.1);
    Animation::fadeWindow(w, 0, 0.1, [&] { done += 10; }); // the first never reports
    Clock::advance(0.2);
    EXPECT_EQ(w->alphaValue(), 0);
    EXPECT_EQ(done, 10);
    EXPECT_EQ(Animation::runningFades(), 0u);

    Animation::fadeWindow(w, 1, 0.5);
    w.reset(); // a window that goes away ends its fade
    Clock::advance(0.1);
    EXPECT_EQ(Animation::runningFades(), 0u);
}

} // namespace
