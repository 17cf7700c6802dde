// The time scrubber, the hover row and the refusal feedback.
#include "PanelsTestSupport.hpp"

#include "Orvelline/panels/HoverRow.hpp"
#include "Orvelline/panels/CapCentering.hpp"
#include "Orvelline/panels/Refusal.hpp"
#include "Orvelline/panels/TimeScrubber.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/ui/Interaction.hpp"

using namespace platform;
using namespace orv;

namespace {

TEST(TimeScrubberLabels, WholeHoursDropTheMinutes) {
    EXPECT_EQ(TimeScrubber::knobLabel(0), "now");
    EXPECT_EQ(TimeScrubber::knobLabel(180), "+3h");
    EXPECT_EQ(TimeScrubber::knobLabel(-720), "\u221212h");
    EXPECT_EQ(TimeScrubber::knobLabel(-135), "\u22122:15");
    EXPECT_EQ(TimeScrubber::knobLabel(15), "+0:15");
    EXPECT_EQ(TimeScrubber::knobLabel(-90), "\u22121:30");
}

TEST(TimeScrubberOffset, SnapsToQuarterHoursAndReportsOnlyChanges) {
    TimeScrubber s({0, 0, 276, 30}); // travel 240 wide, mid x 138, half 120
    std::vector<int> seen;
    s.onChange = [&](int m) { seen.push_back(m); };
    s.setOffset(138);
    EXPECT_TRUE(seen.empty()) << "the middle is already 0";
    s.setOffset(138 + 20); // one sixth of the half travel: 120 minutes
    s.setOffset(138 + 20.2); // same step
    EXPECT_EQ(seen, (std::vector<int>{120}));
    s.setOffset(138 + 120.0 * 100 / 720); // 100 raw minutes snap to 90
    EXPECT_EQ(s.offsetMinutes(), 90);
    s.setOffset(1000);
    EXPECT_EQ(s.offsetMinutes(), 720);
    s.setOffset(-1000);
    EXPECT_EQ(s.offsetMinutes(), -720);
    s.setOffset(138 - 120.0 * 22 / 720);
    EXPECT_EQ(s.offsetMinutes(), -15) << "-22 truncates toward zero";
}

TEST(TimeScrubberRelease, AlwaysSnapsBackWithOneReport) {
    TimeScrubber s({0, 0, 276, 30});
    std::vector<int> seen;
    s.onChange = [&](int m) { seen.push_back(m); };
    s.mouseUp(ui::Event::mouse(ui::EventType::LeftMouseUp, {0, 0}));
    EXPECT_EQ(seen, (std::vector<int>{0})) << "even without a move";
}

TEST(TimeScrubberKnob, CentredAtNowAndGrowsWithItsLabel) {
    TimeScrubber s({0, 0, 276, 30});
    const Rect now = s.knobRect();
    EXPECT_DOUBLE_EQ(now.midX(), 138);
    EXPECT_DOUBLE_EQ(now.size.height, 18);
    s.setOffset(138 - 120.0 * 135 / 720);
    EXPECT_GT(s.knobRect().size.width, now.size.width);
    for (const auto& look : {Appearance::aqua(), Appearance::darkAqua()}) {
        auto scrubber = std::make_shared<TimeScrubber>(s.frame());
        scrubber->setOffset(138 - 120.0 * 135 / 720);
        auto b = paneltest::onBackground(scrubber)->renderBitmap(2, look);
        ASSERT_TRUE(b);
        paneltest::expectLooksLike(*b, look == Appearance::aqua() ? "scrubber-light" : "scrubber-dark");
    }
}

TEST(MonthGridCapCentre, CentresTheCapitalsNotTheLineBox) {
    const Font f = Font::system(11);
    const double y = CapCentering::originY(50, f.capHeight(), f.descender());
    const double baseline = y - f.descender();
    EXPECT_NEAR(baseline + f.capHeight() / 2, 50, 0.01);
    EXPECT_DOUBLE_EQ(CapCentering::originY(50, 0, 0), 50);
}

class HoverRows : public paneltest::PanelsTest {};

TEST_F(HoverRows, HighlightsWhileThePointerIsInsideEvenWhenInactive) {
    auto window = ui::Window::make({0, 0, 300, 60}, ui::style::borderless);
    auto row = std::make_shared<HoverRow>(Rect{0, 10, 300, 26});
    window->contentView()->addSubview(row);
    window->orderFront();
    ASSERT_FALSE(ui::Application::shared().isActive());
    ASSERT_TRUE(row->tracking());
    ASSERT_TRUE(ui::interact::hover(*row));
    EXPECT_TRUE(row->hovered());
    ui::interact::moveAway();
    EXPECT_FALSE(row->hovered());
    row->setFrameSize({280, 26});
    EXPECT_EQ(row->trackingAreas().size(), 1u) << "the old area is replaced";
}

TEST_F(HoverRows, TheClosureWinsAndAReleasedTargetGetsNothing) {
    auto window = ui::Window::make({0, 0, 300, 60}, ui::style::borderless);
    auto row = std::make_shared<HoverRow>(Rect{0, 10, 300, 26});
    window->contentView()->addSubview(row);
    window->orderFront();
    int closure = 0, sent = 0;
    auto target = std::make_shared<int>(0);
    row->target = target;
    row->action = [&](const std::shared_ptr<void>&, ui::View& sender) {
        EXPECT_EQ(&sender, row.get());
        ++sent;
    };
    row->onClick = [&] { ++closure; };
    ui::interact::click(*row);
    EXPECT_EQ(std::make_pair(closure, sent), std::make_pair(1, 0));
    row->onClick = nullptr;
    ui::interact::click(*row);
    EXPECT_EQ(sent, 1);
    target.reset();
    ui::interact::click(*row);
    EXPECT_EQ(sent, 1);
}

class Refusals : public paneltest::PanelsTest {
protected:
    void TearDown() override {
        platform::Defaults::standard().remove(Refusal::soundKey);
        paneltest::PanelsTest::TearDown();
    }
};

TEST_F(Refusals, TapsAlwaysAndBeepsOnlyWhenAlertSoundsAreOn) {
    Refusal::signal();
    EXPECT_EQ(ui::feedback::recorded(), (std::vector<std::string>{"haptic generic"}));
    platform::Defaults::standard().set(Refusal::soundKey, platform::Value(false));
    Refusal::signal();
    EXPECT_EQ(ui::feedback::beepCount(), 0);
    platform::Defaults::standard().set(Refusal::soundKey, platform::Value(true));
    Refusal::signal();
    EXPECT_EQ(ui::feedback::hapticCount(), 3);
    EXPECT_EQ(ui::feedback::beepCount(), 1);
    const auto beeps = platform::fs::readFile(platform::fs::join(platform::fs::simmacRoot(), "log/beeps.log"));
    ASSERT_TRUE(beeps);
    EXPECT_NE(beeps->find(" beep\n"), std::string::npos) << "recorded where a person can look";
}

} // namespace
