// The Menu Bar Items pane's sentences that follow from counts and names:
// the hero line, imported ids as app names, module labels, the arrangement
// status and the behind-the-curtain card.
#include <string>
#include <vector>

#include "Orvelline/settings/panes/IconsPaneText.hpp"
#include "tests/settings/SettingsTestSupport.hpp"

namespace Text = orv::IconsPaneText;

namespace {

class IconsPaneText : public orvtest::SettingsKitTest {};

TEST_F(IconsPaneText, TheHeroLineSaysWhatIsLeftToDo) {
    struct Case {
        bool granted;
        int pending, offscreen;
        bool madeRoom;
        std::string line;
    };
    const Case cases[] = {
        {true, 0, 0, false, "Every icon is where you put it."},
        {true, 1, 2, false, "1 drag left · 2 off-screen · Tidy walks them one at a time"},
        {true, 3, 0, false, "3 drags left · Tidy walks them one at a time"},
        {true, 0, 2, false, "2 off-screen (macOS ran out of room) · everything else is where you put it"},
        {false, 4, 1, false, "Your menu bar, once Orvelline is allowed to read it."},
        // Icons that stand behind the curtain for the logo are not where the person put them.
        {true, 0, 0, true, "Orvelline moved icons behind the curtain to make room for its button."},
        {true, 0, 2, true, "2 off-screen (macOS ran out of room) · icons moved behind the curtain for Orvelline's button"},
        {true, 3, 0, true, "3 drags left · Tidy walks them one at a time"},
        {false, 0, 0, true, "Your menu bar, once Orvelline is allowed to read it."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::heroLine(c.granted, c.pending, c.offscreen, c.madeRoom), c.line)
            << c.pending << " " << c.offscreen << " " << c.madeRoom;
}

TEST_F(IconsPaneText, AModuleLabelComesFromTheDetailsLastPart) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"app not installed", ""},
        {"com.vendor.Item-3", ""},
        {"0a1b2c3d-0000-1111-2222-333344445555", ""}, // a bare identifier
        {"cpuGraph", "(CPU Graph)"},
        {"com.vendor.batteryModule", "(Battery Module)"},
        {"wifiRamGpu", "(WIFI RAM GPU)"},
        {"Sync", "(Sync)"},
    };
    for (const auto& [detail, label] : cases) EXPECT_EQ(Text::moduleName(detail), label) << detail;
}

TEST_F(IconsPaneText, ANameListNamesEachAppOnceAndCountsWhatItLeavesOut) {
    EXPECT_EQ(Text::nameList({}, 6), "nothing");
    // An installed app's item is its name alone: its bundle identifier is no module.
    EXPECT_EQ(Text::nameList({"com.getdropbox.dropbox-Item-0", "com.getdropbox.dropbox"}, 6), "Dropbox");
    EXPECT_EQ(Text::nameList({"com.getdropbox.dropbox--Sync"}, 6), "Dropbox (Sync)");
    // The app's own items by its name and theirs, never by its bundle identifier.
    EXPECT_EQ(Text::nameList({"com.zentrova.orvelline#orvellineclock", "com.zentrova.orvelline#weather",
                              "com.zentrova.orvelline#item-0"},
                             6),
              "Orvelline (Clock), Orvelline (Weather), Orvelline");
    std::vector<std::string> eight;
    for (char c = 'a'; c < 'i'; ++c) eight.push_back(std::string("com.nosuch.") + c);
    eight.push_back("com.nosuch.a"); // repeated: listed once
    EXPECT_EQ(Text::nameList(eight, 6),
              "com.nosuch.a, com.nosuch.b, com.nosuch.c, com.nosuch.d, com.nosuch.e, com.nosuch.f, and 2 more");
    EXPECT_EQ(Text::nameList(eight, 0).find("more"), std::string::npos) << "no limit lists them all";
}

TEST_F(IconsPaneText, TheArrangementStatusTellsADragFromABurst) {
    EXPECT_EQ(Text::arrangementStatus(0, true), "Your bar matches the saved arrangement.");
    EXPECT_EQ(Text::arrangementStatus(0, false), "");
    EXPECT_EQ(Text::arrangementStatus(1, true), "1 icon has moved since the last save.");
    EXPECT_EQ(Text::arrangementStatus(3, true), "3 icons have moved since the last save.");
    EXPECT_EQ(Text::arrangementStatus(4, true), "4 icons moved at once, so your saved order was kept.");
}

TEST_F(IconsPaneText, TheBehindTheCurtainCardIsSingularOrPlural) {
    EXPECT_EQ(Text::plannedHiddenTitle(1), "Your arrangement shows 1 icon that is behind the curtain");
    EXPECT_EQ(Text::plannedHiddenTitle(3), "Your arrangement shows 3 icons that are behind the curtain");
    EXPECT_EQ(Text::plannedHiddenNote({"Dropbox"}),
              "Dropbox is on the main stage in your arrangement, but sits behind the curtain right now, so a "
              "collapse hides it.");
    EXPECT_EQ(Text::plannedHiddenNote({"A", "B", "C"}),
              "A, B and C are on the main stage in your arrangement, but sit behind the curtain right now, so a "
              "collapse hides them.");
}

} // namespace
