// The wizard window's pure rules: where it steps aside for System Settings,
// how tall the stepper opens, and which panes need the checklist's own screen.
#include <gtest/gtest.h>

#include "Orvelline/wizard/DragCompanion.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"

using namespace orv;
using platform::Rect;
namespace wiz = orv::QVPermissionWizard;

namespace {

bool sameRect(const Rect& a, const Rect& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

TEST(WizardPlacement, StepsAsideLeftElseRightElseStays) {
    const Rect visible{0, 0, 1800, 1100};
    const struct {
        const char* name;
        Rect wizard, settings;
        std::optional<Rect> placed;
    } cases[] = {
        {"left, tops lined up", {600, 300, 580, 460}, {700, 200, 700, 700}, Rect{104, 440, 580, 460}},
        {"right when the left has no room", {100, 300, 580, 460}, {0, 200, 700, 700}, Rect{716, 440, 580, 460}},
        {"no overlap: stays", {0, 0, 580, 460}, {1000, 0, 700, 700}, std::nullopt},
        {"no room on either side: stays", {600, 300, 580, 460}, {300, 0, 1300, 900}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto placed = wiz::sideBySide(c.wizard, c.settings, visible, 16);
        ASSERT_EQ(placed.has_value(), c.placed.has_value()) << c.name;
        if (placed) {
            EXPECT_TRUE(sameRect(*placed, *c.placed)) << c.name << ": " << placed->origin.x << ", " << placed->origin.y;
        }
    }
}

TEST(WizardPlacement, TheStepperHeightFollowsTheStepAndTheScreen) {
    const struct {
        int step, count;
        double visible, height;
    } cases[] = {
        {0, 3, 1000, 860}, {3, 3, 1000, 640}, {-1, 3, 1000, 640}, // a page, the done page, the summary
        {0, 3, 700, 660},  {-1, 3, 700, 640},                     // a page within the screen less 40
        {0, 3, 500, 560},  {-1, 3, 500, 560},                     // never below the floor
    };
    for (const auto& c : cases)
        EXPECT_EQ(wiz::windowHeight(c.step, c.count, c.visible), c.height)
            << "step " << c.step << " of " << c.count << " on " << c.visible;
}

TEST(WizardPlacement, OnlyASwitchOnlyPaneNeedsTheChecklistsOwnScreen) {
    const std::string loginItems = std::string("x-apple.systempreferences:") + wiz::switchOnlyPaneID;
    ASSERT_FALSE(QVDragCompanion::dragCapablePanes().empty());
    const std::string dragPane = *QVDragCompanion::dragCapablePanes().begin();
    EXPECT_TRUE(wiz::checklistNeedsOwnScreen(loginItems, false));
    EXPECT_FALSE(wiz::checklistNeedsOwnScreen(loginItems, true)) << "a manual drag has its own page";
    EXPECT_FALSE(wiz::checklistNeedsOwnScreen(dragPane, false)) << "the drag helper handles it";
    EXPECT_FALSE(wiz::checklistNeedsOwnScreen(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture", false));
}

} // namespace
