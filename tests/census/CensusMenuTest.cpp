// The "Menu Bar Items" submenu and its permission window.
#include <algorithm>
#include <set>

#include "Orvelline/census/CensusMenu.hpp"
#include "Orvelline/census/CensusServices.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;
namespace ui = platform::ui;

namespace {

class CensusMenuTest : public orvtest::BarTest {
protected:
    std::shared_ptr<CensusMenu> menu = CensusMenu::make();
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& item : menu->submenu->items()) out.push_back(item->isSeparator() ? "-" : item->title);
        return out;
    }
};

TEST_F(CensusMenuTest, GroupsTheBarByAppAndPressesTheRealItem) {
    const auto census = Census::walk(Census::walkBudget); // the test's own reading, on its thread
    const int mainWalks = Census::walksOnMainThread;
    menu->submenu->update();
    EXPECT_EQ(titles(), std::vector<std::string>{CensusMenu::readingRow}) << "no reading yet";
    landWalks();
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";
    auto rows = titles();
    ASSERT_GT(rows.size(), 4u);
    EXPECT_EQ(rows[1], "-");
    std::set<std::string> apps;
    for (const auto& i : census.items) apps.insert(i.app);
    EXPECT_EQ(rows[0], CensusMenu::header(census.items.size(), apps.size(), false, 0));
    EXPECT_FALSE(menu->submenu->item(0)->isEnabled());

    // One item: "App: label" (a label that fell back to the app reads it twice).
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Dropbox: Dropbox"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "ChatGPTHelper: ChatGPTHelper"), rows.end());
    // Several: one row with a submenu in walk order; groups in name order.
    auto kestrelo = menu->submenu->itemWithTitle("Kestrelo");
    ASSERT_TRUE(kestrelo && kestrelo->hasSubmenu());
    EXPECT_EQ(kestrelo->submenu()->numberOfItems(), 2u);
    EXPECT_TRUE(std::is_sorted(rows.begin() + 2, rows.end()));

    auto dropbox = menu->submenu->itemWithTitle("Dropbox: Dropbox");
    ASSERT_TRUE(dropbox->perform());
    auto presses = server().pressLog();
    ASSERT_FALSE(presses.empty());
    EXPECT_EQ(presses.back().ownerPid, *pidOf("com.getdropbox.dropbox"));
    EXPECT_EQ(presses.back().callerPid, platform::host::pid());

    // Each opening shows the last reading at once and fills in a fresh one.
    ASSERT_TRUE(server().quitApp("com.getdropbox.dropbox"));
    menu->submenu->update();
    EXPECT_EQ(titles(), rows);
    landWalks();
    EXPECT_EQ(menu->submenu->itemWithTitle("Dropbox: Dropbox"), nullptr) << "the fresh reading replaced it";
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks);
}

TEST_F(CensusMenuTest, HeaderCountsAppsThatDidNotAnswer) {
    EXPECT_EQ(CensusMenu::header(12, 5, false, 0), "12 items across 5 apps");
    EXPECT_EQ(CensusMenu::header(12, 5, true, 3), "12 items across 5 apps (3 apps did not answer in time)");
}

TEST_F(CensusMenuTest, WithoutTheGrantItOffersThePermissionWindow) {
    revokeAccessibility();
    menu->submenu->update();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Turn on the icon overlay",
                                                  "Orvelline can list and open every hidden icon once enabled"}));
    EXPECT_FALSE(menu->submenu->item(1)->isEnabled());
    ASSERT_TRUE(menu->submenu->item(0)->perform());
    auto window = menu->permWindow;
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), "Orvelline");
    menu->openPermissionWindow();
    EXPECT_EQ(menu->permWindow, window) << "the same window, made once";
    ASSERT_TRUE(menu->permStatus.lock());
    EXPECT_EQ(menu->permStatus.lock()->text(), "Status: not yet granted");

    // The button asks for the grant and polls every 2 s until it is seen. The
    // ask goes through the permission library's prompt, whose tool-run rule
    // depends on how this binary was started: count the ask itself.
    int asks = 0;
    const auto realAsk = CensusServices::requestAccessibilityPrompt;
    CensusServices::requestAccessibilityPrompt = [&asks] { ++asks; };
    menu->grant();
    CensusServices::requestAccessibilityPrompt = realAsk;
    EXPECT_EQ(asks, 1);
    EXPECT_NE(menu->verifyTimer, 0u);
    platform::Clock::advance(2.1);
    EXPECT_NE(menu->verifyTimer, 0u);
    platform::privacy::grant(platform::privacy::Service::Accessibility, orvtest::kProductId);
    platform::Clock::advance(2.0);
    EXPECT_EQ(menu->verifyTimer, 0u);
    EXPECT_EQ(menu->permStatus.lock()->text(), "Status: granted. The overlay is live.");

    // Closing the window stops a restarted poll at its next tick.
    revokeAccessibility();
    menu->grant();
    window->orderOut();
    platform::Clock::advance(2.1);
    EXPECT_EQ(menu->verifyTimer, 0u);
}

} // namespace
