// Which items the front app's menus leave out: the nearest item past the
// bar's left end, packed at its gap left of the items shown, does not fit
// beside the menus, so it and those packed beyond it are not shown; items
// behind a closed divider, items drawn at the edge and a bar with room are
// not the menus'. Then the same judgement against the simulated Mac's own
// layout.
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Orvelline/census/FrontMenus.hpp"
#include "platform/windowserver/MenusRoom.hpp"
#include "tests/census/BarTestSupport.hpp"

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
        {"room for the nearest one but for the gap packing keeps before it",
         {at(350), at(-24), at(-58)}, kMenus, {false, true, true}},
        {"the same gap and a few points more: it fits, so it is not the menus'",
         {at(356), at(-24), at(-58)}, kMenus, {false, false, false}},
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

namespace {

using orvtest::BarTest;
using platform::ws::ItemState;

// The same judgement on the simulated Mac: the window server lays the bar out
// beside the front app's menus, and the product, reading the bar and the menus
// through Accessibility alone, names the same items left out.
class FrontMenusOnTheMac : public BarTest {
protected:
    static std::optional<uint64_t> serialOf(const std::string& bundle, const std::string& autosave = "Item-0") {
        for (const auto& it : server().bar().items)
            if (it.bundleId == bundle && it.autosave == autosave) return it.serial;
        return std::nullopt;
    }
    static std::string key(const platform::ws::ItemInfo& it) { return it.appName + "/" + it.autosave; }
    // The items the menus keep off the bar: shown with the menus' room off,
    // off screen with it on.
    static std::set<std::string> macLeftOut() {
        std::map<std::string, ItemState> without;
        EXPECT_EQ(server().setKnob("menusTakeRoom", "off"), "");
        for (const auto& it : server().bar().items) without[key(it)] = it.state;
        EXPECT_EQ(server().setKnob("menusTakeRoom", "on"), "");
        std::set<std::string> out;
        for (const auto& it : server().bar().items) {
            const auto was = without[key(it)];
            if (it.state == ItemState::OffScreen && (was == ItemState::OnBar || was == ItemState::DeadZone))
                out.insert(key(it));
        }
        return out;
    }
    // The product's judgement from the census and the menus it reads.
    static std::set<std::string> productLeftOut() {
        const auto items = orv::Census::menuBarItems();
        std::vector<platform::Rect> frames;
        for (const auto& i : items) frames.push_back(i.frame);
        const auto menus = orv::FrontMenus::read();
        EXPECT_TRUE(menus);
        const auto out = orv::FrontMenus::leftOut(frames, menus);
        std::map<std::pair<int, double>, std::string> byPlace; // the census names no autosave: match by pid and x
        for (const auto& it : server().bar().items) byPlace[{it.pid, it.axFrame.minX()}] = key(it);
        std::set<std::string> named;
        for (size_t i = 0; i < items.size(); ++i)
            if (out[i]) named.insert(byPlace[{items[i].pid, items[i].frame.minX()}]);
        return named;
    }
};

TEST_F(FrontMenusOnTheMac, TheProductNamesTheItemsTheMacLeavesOutBesideTheMenus) {
    // Without Kestrelo's second item, Example VPN's right edge sits at x 451
    // and Prandel (35 wide) is packed 12 points left of Example VPN: an
    // Example VPN `length` wide puts Prandel's left edge at 451 - length - 47.
    struct Case {
        const char* name;
        bool productInFront; // else Finder, whose menus end at x 352.4
        double roomPast;     // how far Prandel's packed left edge lies right of the menus' room
        std::set<std::string> leftOut;
    } cases[] = {
        {"Prandel fits by half a point", false, 0.5, {"Zelbrow/Item-0", "Ombrel Desktop/Item-0", "ChatGPTHelper/Item-0"}},
        {"Prandel misses by half a point", false, -0.5,
         {"Prandel/Item-0", "Zelbrow/Item-0", "Ombrel Desktop/Item-0", "ChatGPTHelper/Item-0"}},
        {"Prandel would fit but for the gap before it", false, -8,
         {"Prandel/Item-0", "Zelbrow/Item-0", "Ombrel Desktop/Item-0", "ChatGPTHelper/Item-0"}},
        {"the product's shorter menus leave Prandel room", true, 0.5,
         {"Zelbrow/Item-0", "Ombrel Desktop/Item-0", "ChatGPTHelper/Item-0"}},
        {"the product's shorter menus, Prandel just short", true, -0.5,
         {"Prandel/Item-0", "Zelbrow/Item-0", "Ombrel Desktop/Item-0", "ChatGPTHelper/Item-0"}},
    };
    ASSERT_TRUE(joinAsProduct());
    ASSERT_TRUE(server().setMainMenu(platform::host::pid(), {{0, "Orvelline"}, {0, "Edit"}, {0, "Window"}, {0, "Help"}}));
    const auto kestrelo = serialOf("com.zentrova.kestrelo", "Item-1");
    const auto vpn = serialOf("com.example.vpn");
    ASSERT_TRUE(kestrelo && vpn);
    ASSERT_TRUE(server().setItemVisible(*kestrelo, false));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server().activate(c.productInFront ? platform::host::pid() : *pidOf("com.apple.finder")));
        const auto menus = orv::FrontMenus::read();
        ASSERT_TRUE(menus);
        const double room = menus->maxX() + platform::ws::MenusRoom::margin;
        platform::ws::ItemChanges length;
        length.length = 451 - 47 - (room + c.roomPast);
        ASSERT_TRUE(server().updateItem(*vpn, length));
        const auto mac = macLeftOut();
        EXPECT_EQ(mac, c.leftOut) << "the simulated Mac";
        EXPECT_EQ(productLeftOut(), mac) << "the product";
    }

    // A closed divider packed beyond them leaves with them, but it and what
    // lies behind it are the curtain's, on either side.
    const auto divider = makeOwnItem("orvelline.hide.separator", "Orvelline divider", 10000);
    ASSERT_TRUE(divider);
    const auto mac = macLeftOut();
    EXPECT_EQ(mac, cases[1].leftOut);
    EXPECT_EQ(productLeftOut(), mac);
    ASSERT_TRUE(server().removeItem(*divider));
}

} // namespace
