// The segmented control's select-one tracking and the shared colour panel.
#include <gtest/gtest.h>

#include "platform/ui/ColorPanel.hpp"
#include "platform/ui/SegmentedControl.hpp"
#include "tests/platform/ui/UiTestSupport.hpp"

namespace {

using namespace platform::ui;
using platform::Color;

class ChoiceControls : public uitest::UiTest {
protected:
    void TearDown() override {
        auto& panel = ColorPanel::shared();
        panel.close();
        panel.action = nullptr;
        panel.showsAlpha = true;
        uitest::UiTest::TearDown();
    }
};

TEST_F(ChoiceControls, APressedSegmentIsTheOnlyOneSelectedAndSendsTheAction) {
    SegmentedControl control({{0, 0}, {200, 26}}, {"Two lines", "One line"});
    std::vector<int> sent;
    control.action = [&](Control& c) { sent.push_back(static_cast<SegmentedControl&>(c).selectedSegment()); };
    EXPECT_EQ(control.selectedSegment(), -1);
    EXPECT_EQ(control.segmentAt({150, 10}), 1);
    EXPECT_EQ(control.segmentAt({250, 10}), -1);
    control.pressSegment(1);
    control.pressSegment(0);
    control.pressSegment(5); // outside the row: nothing
    EXPECT_EQ(sent, (std::vector<int>{1, 0}));
    EXPECT_EQ(control.accessibilityValue(), "Two lines");
    control.setEnabled(false);
    control.pressSegment(1);
    EXPECT_EQ(control.selectedSegment(), 0) << "a disabled control keeps its choice";
    control.setSelectedSegment(7);
    EXPECT_EQ(control.selectedSegment(), -1);
}

TEST_F(ChoiceControls, APickedColourIsShownAndSentOpaqueWithoutAlpha) {
    auto& panel = ColorPanel::shared();
    std::vector<double> alphas;
    panel.action = [&](ColorPanel& p) { alphas.push_back(p.color().srgbComponents()->a); };
    panel.setTitle("Mac name color");
    panel.setColor(Color::srgb(0, 0, 1));
    EXPECT_TRUE(alphas.empty()) << "setting the colour sends nothing";
    panel.makeKeyAndOrderFront();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.window()->title(), "Mac name color");
    panel.showsAlpha = false;
    panel.pick(Color::srgb(1, 0, 0, 0.5));
    panel.showsAlpha = true;
    panel.pick(Color::srgb(1, 0, 0, 0.5));
    EXPECT_EQ(alphas, (std::vector<double>{1, 0.5}));
    panel.close();
    EXPECT_FALSE(panel.isVisible());
}

} // namespace
