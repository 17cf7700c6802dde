// What a full bar does: macOS 27's overflow button opens the agent's menu of
// the items that did not fit; before 27, the strandOverflow knob stacks them
// at the display's left edge.
#include <unistd.h>

#include "platform/accessibility/Accessibility.hpp"
#include "platform/capture/Capture.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;
using ws::ItemState;

namespace {

ws::Point mid(const Rect& r) { return {r.midX(), r.midY()}; }

class Overflow : public SimMacTest {
protected:
    std::vector<ws::WindowInfo> menus() {
        std::vector<ws::WindowInfo> out;
        for (auto& w : server().windows())
            if (w.layer == ws::kPopUpMenuWindowLayer) out.push_back(w);
        return out;
    }
    ws::DeliveryResult click(ws::Point at, uint64_t flags = 0) {
        ws::InputEvent down{1, at};
        down.flags = flags;
        auto r = server().deliver(down);
        ws::InputEvent up{2, at};
        up.flags = flags;
        server().deliver(up);
        return r;
    }
};

TEST_F(Overflow, PressingShowHiddenOpensTheAgentsMenuOfTheOverflowedItems) {
    ASSERT_TRUE(server().applyPreset("macos27"));
    auto bar = server().bar();
    ASSERT_TRUE(bar.overflowButton);
    size_t overflowed = 0;
    for (auto& i : bar.items) overflowed += i.state == ItemState::Overflow;
    ASSERT_GT(overflowed, 0u);
    const int agent = server().state()->agentPid;

    // By Accessibility: the button under the bar's middle.
    ax::Element button;
    ASSERT_EQ(ax::copyElementAtPosition(ax::Element::systemWide(), float(bar.overflowButton->midX()),
                                        float(bar.top + bar.height / 2), button),
              ax::Error::Success);
    ASSERT_EQ(ax::performAction(button, "AXPress"), ax::Error::Success);
    auto shown = menus();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].ownerPid, agent);
    EXPECT_EQ(shown[0].title, ws::kOverflowButtonTitle);
    EXPECT_DOUBLE_EQ(shown[0].bounds.minX(), bar.overflowButton->minX());
    EXPECT_DOUBLE_EQ(shown[0].bounds.minY(), bar.top + bar.height);
    EXPECT_DOUBLE_EQ(shown[0].bounds.height(), 10 + 22 * double(overflowed));
    auto log = server().pressLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().autosave, ws::kOverflowButtonTitle);
    EXPECT_EQ(log.back().ownerPid, agent);
    EXPECT_EQ(log.back().serial, 0u);
    // The items stay in the overflow.
    EXPECT_EQ(item("com.anthropic.claudefordesktop")->state, ItemState::Overflow);
    // The menu draws a row of text per item: ink in every row, none below the last.
    auto picture = capture::renderWindow(shown[0].number, 2);
    ASSERT_TRUE(picture.value) << picture.error;
    auto px = picture.value->pixels();
    auto inkInRow = [&](int row) {
        int ink = 0;
        for (int y = (5 + 22 * row) * 2; y < (5 + 22 * (row + 1)) * 2 && y < px.height; ++y)
            for (int x = 0; x < px.width; ++x) ink += px.at(x, y)[3] > 128 && px.at(x, y)[0] < 100;
        return ink;
    };
    for (size_t row = 0; row < overflowed; ++row) EXPECT_GT(inkInRow(int(row)), 20) << "row " << row;

    // Escape closes it, as any item menu; a person's click opens it again.
    server().deliver(ws::InputEvent{10, {}, 0, 0, 0, ws::Route::Person, 53});
    EXPECT_TRUE(menus().empty());
    click(mid(*bar.overflowButton));
    EXPECT_EQ(menus().size(), 1u);
    // A click elsewhere closes it; a Command-click on the button opens nothing.
    click({1000, 500});
    EXPECT_TRUE(menus().empty());
    click(mid(*bar.overflowButton), 0x100000);
    EXPECT_TRUE(menus().empty());
}

TEST_F(Overflow, WithoutTheButtonThereIsNothingToPress) {
    EXPECT_FALSE(server().bar().overflowButton);
    EXPECT_FALSE(server().pressOverflowButton(getpid()));
    EXPECT_TRUE(menus().empty());
}

TEST_F(Overflow, StrandedItemsStackAtTheLeftEdgeTheFirstStrandedInFront) {
    ASSERT_TRUE(server().applyPreset("crowded"));
    ASSERT_EQ(server().setKnob("strandOverflow", "on"), "");
    auto bar = server().bar();
    std::vector<ws::ItemInfo> stranded;
    for (auto& i : bar.items)
        if (i.axFrame.minX() == bar.display.minX() + 2) stranded.push_back(i);
    ASSERT_GT(stranded.size(), 1u);
    for (auto& i : stranded) {
        EXPECT_EQ(i.state, ItemState::OnBar) << i.appName;
        EXPECT_DOUBLE_EQ(i.window.minX(), bar.display.minX()) << i.appName;
        EXPECT_TRUE(i.drawn) << i.appName;
    }
    // Bar order: the first to strand has the smallest seat of them.
    for (size_t k = 1; k < stranded.size(); ++k) EXPECT_LT(stranded[k - 1].carried, stranded[k].carried);
    // It lies in front: a press on the pile reaches it, and the window list has it first.
    const ws::Point pile{bar.display.minX() + 2.5, bar.top + bar.height / 2};
    for (auto& i : bar.items)
        if (i.axFrame.minX() != bar.display.minX() + 2) {
            ASSERT_FALSE(i.axFrame.contains(pile)) << i.appName;
        }
    auto r = server().deliver(ws::InputEvent{1, pile});
    server().deliver(ws::InputEvent{2, pile});
    ASSERT_TRUE(r.pressed);
    EXPECT_EQ(*r.pressed, stranded.front().serial);
    std::vector<uint32_t> order;
    for (auto& w : server().windows())
        for (auto& i : stranded)
            if (w.number == i.windowId) order.push_back(w.number);
    ASSERT_EQ(order.size(), stranded.size());
    EXPECT_EQ(order.front(), stranded.front().windowId);
}

} // namespace
