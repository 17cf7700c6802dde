// Which items the front app's menus leave out: the nearest item past the
// bar's left end does not fit between the menus and the items shown, so it
// and those packed beyond it are not shown; items behind a closed divider,
// items drawn at the edge and a bar with room are not the menus'.
#include <gtest/gtest.h>

#include "Orvelline/census/FrontMenus.hpp"

namespace {

using platform::Rect;

// Items on a bar whose strip runs from y 6 to 30; the menus from x 14 to 300.
Rect at(double x, double w = 22) { return {x, 6, w, 24}; }
const Rect kMenus{14, 0, 286, 37};

TEST(FrontMenus, TheItemsPastTheEndAreLeftOutOnlyWhenTheMenusLeaveThemNoRoom) {
    struct Case {
        const char* name;
        std::vector<Rect> frames;
        std::optional<Rect> menus;
        std::vector<bool> leftOut;
    } cases[] = {
        {"a full bar: the two past the end are left out, the one far out is the curtain's",
         {at(310), at(340), at(-24), at(-52), at(-9000)}, kMenus, {false, false, true, true, false}},
        {"room for the nearest one past the end: macOS would show it, so it is not the menus'",
         {at(400), at(-24)}, kMenus, {false, false}},
        {"a narrow nearest item that fits leaves the wider one beyond it to something else",
         {at(350), at(-10, 8), at(-60, 40)}, kMenus, {false, false, false}},
        {"packed on from the bar's end up to a closed divider: beyond it is the curtain's",
         {at(310), at(-24), at(-52), {-10060, 6, 10000, 24}, at(-10088)}, kMenus, {false, true, true, false, false}},
        {"nothing near the bar's end: an item far out is not the menus' doing",
         {at(310), at(-5000)}, kMenus, {false, false}},
        {"an item drawn at the bar's left edge is over the menus, not left out",
         {at(310), at(2)}, kMenus, {false, false}},
        {"an item on another strip (a second row, a parked item) is not judged",
         {at(310), {-24, 900, 22, 24}}, kMenus, {false, false}},
        {"no item shown at all: the whole bar is room",
         {at(-24)}, kMenus, {false}},
        {"the menus could not be read: nothing is claimed",
         {at(310), at(-24)}, std::nullopt, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orv::FrontMenus::leftOut(c.frames, c.menus), c.leftOut);
    }
}

} // namespace
