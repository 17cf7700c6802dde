// The logo's look: state, count, hidden counts per level, layout, tooltip,
// image, and the refresh that follows the curtain with the census count.
#include "Orvelline/census/CensusServices.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "tests/curtain/CurtainTestSupport.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
using namespace orv::LogoLook;
using orvtest::CurtainTest;

namespace {

class Logo : public CurtainTest {};

TEST_F(Logo, StateFollowsCurtainCountAndStyle) {
    struct Case {
        bool collapsed, enabled;
        std::optional<int> count, hidden;
        Style style;
        bool strip;
        bool closed;
        std::optional<int> shown;
    };
    const Case cases[] = {
        {true, true, 9, std::nullopt, Style::curtain, false, true, 9},
        {true, true, std::nullopt, std::nullopt, Style::curtain, false, true, std::nullopt}, // unread census
        {true, true, 0, 0, Style::curtain, false, false, std::nullopt},                      // nothing behind it
        {true, true, 0, 2, Style::curtain, false, true, std::nullopt},                       // only Row 2 hidden
        {false, true, 9, 9, Style::curtain, false, false, std::nullopt},
        {true, false, 9, 9, Style::curtain, false, false, std::nullopt},
        {true, true, 9, 9, Style::chevron, true, false, std::nullopt},
        {true, true, 9, 9, Style::curtain, true, true, 9},
    };
    for (auto& c : cases) {
        auto s = state(c.collapsed, c.enabled, c.count, c.hidden, ClosedColor::gold, c.style, c.strip);
        EXPECT_EQ(s.closed, c.closed) << c.collapsed << c.enabled;
        EXPECT_EQ(s.count, c.shown);
        EXPECT_EQ(s.curtain, c.enabled);
    }
    EXPECT_EQ(countText(std::nullopt), std::nullopt);
    EXPECT_EQ(countText(0), std::nullopt);
    EXPECT_EQ(countText(13), "13");
    EXPECT_EQ(countText(140), "99+");
}

TEST_F(Logo, HiddenCountsPerLevelAndWhatAClickReveals) {
    using R = ConcealRow;
    const std::string own = "com.zentrova.orvelline";
    const std::vector<R> rows = {{"a", PlanSide::hide}, {"a", PlanSide::hide}, {"b", PlanSide::hide},
                                 {"c", PlanSide::alwaysHide}, {"d", PlanSide::keep}, {own, PlanSide::hide}};
    EXPECT_EQ(hiddenCount(rows, RevealLevel27::allHidden, true, own), 4);
    EXPECT_EQ(hiddenCount(rows, RevealLevel27::rowOneShown, false, own), 1);
    EXPECT_EQ(hiddenCount(rows, RevealLevel27::allShown, false, own), 0);
    EXPECT_EQ(clickReveals(rows, true, own), 3);
    EXPECT_EQ(clickReveals(rows, false, own), 3);
    EXPECT_EQ(clickReveals({{"a", PlanSide::hide}, {"b", PlanSide::hide}, {"d", PlanSide::keep}}, false, own), 2);
    EXPECT_EQ(hiddenCount({{"d", PlanSide::keep}}, RevealLevel27::allHidden, true, own, {"d", own}), 1)
        << "apps concealed for room count at allHidden, never the app itself";
    EXPECT_TRUE(onButtonsBar(3.5, 3));
    EXPECT_TRUE(onButtonsBar(1203, 1203));
    EXPECT_TRUE(onButtonsBar(0, 900));
    EXPECT_FALSE(onButtonsBar(1068, 3));
}

TEST_F(Logo, TextsLayoutAndImage) {
    EXPECT_EQ(hintText(1), "The curtain is hiding one menu bar icon. Click it to show it.");
    EXPECT_EQ(hintText(12), "The curtain is hiding 12 menu bar icons. Click it to show them.");
    EXPECT_EQ(hintText(0), "The curtain is hiding 0 menu bar icons. Click it to show them.");
    auto closed = [](std::optional<int> n, Style st = Style::curtain) {
        return state(true, true, n, n, ClosedColor::gold, st);
    };
    const State open = state(false, true, 9, 9, ClosedColor::gold);
    const State off = state(true, false, 9, 9, ClosedColor::gold);
    EXPECT_EQ(toolTip(off), "Orvelline: click to open your menu bar");
    EXPECT_EQ(toolTip(open), "Click to close");
    EXPECT_EQ(toolTip(closed(std::nullopt)), "Click to show the hidden items");
    EXPECT_EQ(toolTip(closed(9)), "Click to show nine hidden items");
    EXPECT_EQ(toolTip(closed(13)), "Click to show 13 hidden items");
    EXPECT_EQ(toolTip(closed(1)), "Click to show one hidden item");
    // Where a click opens Row 1 (the laptop), the hover text says so.
    const auto rows = [](State s, bool panelOpen) {
        s.opensRows = true;
        s.rowsOpen = panelOpen;
        return s;
    };
    EXPECT_EQ(toolTip(rows(open, false)), "Click to show Row 1");
    EXPECT_EQ(toolTip(rows(closed(std::nullopt), false)), "Click to show Row 1");
    EXPECT_EQ(toolTip(rows(closed(3), false)), "Click to show three hidden items in Row 1");
    EXPECT_EQ(toolTip(rows(closed(1), false)), "Click to show one hidden item in Row 1");
    EXPECT_EQ(toolTip(rows(closed(3), true)), "Click to close Row 1");
    EXPECT_EQ(toolTip(rows(open, true)), "Click to close Row 1");
    for (Style st : {Style::curtain, Style::chevron}) {
        const double w = layout(state(false, true, 0, 0, ClosedColor::gold, st)).width;
        EXPECT_EQ(layout(closed(9, st)).width, w);
        EXPECT_EQ(layout(closed(13, st)).width, w);
        EXPECT_EQ(layout(closed(std::nullopt, st)).width, w);
        EXPECT_GT(layout(closed(140, st)).width, w);
        EXPECT_EQ(layout(closed(9, st)).markX, 0);
    }
    EXPECT_EQ(layout(off).width, 18);
    EXPECT_EQ(image(off).accessibilityDescription(), "Orvelline");
    EXPECT_EQ(image(open).accessibilityDescription(), "Orvelline, curtain open");
    EXPECT_EQ(image(closed(std::nullopt)).accessibilityDescription(), "Orvelline, icons hidden");
    EXPECT_EQ(image(closed(1)).accessibilityDescription(), "Orvelline, 1 icon hidden");
    EXPECT_EQ(image(closed(13)).accessibilityDescription(), "Orvelline, 13 icons hidden");
    EXPECT_FALSE(image(closed(9)).isTemplate());
    EXPECT_TRUE(image(state(true, true, 9, 9, ClosedColor::black)).isTemplate());
    EXPECT_TRUE(image(state(true, true, 9, 9, ClosedColor::black, Style::chevron)).isTemplate());
    // Open and closed draw differently.
    auto a = image(open).rasterize(), b = image(closed(9)).rasterize();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->pngData(), b->pngData());
    // Stored style and colour values other than the two words read as the defaults.
    defaults().set(styleKey, platform::Value(std::string("Chevron")));
    defaults().set(colorKey, platform::Value(std::string("BLACK")));
    EXPECT_EQ(style(), Style::curtain);
    EXPECT_EQ(closedColor(), ClosedColor::gold);
}

TEST_F(Logo, RefreshDrawsTheCurtainStateWithTheCensusCount) {
    // The laptop's click opens Row 1 unless switched off: here it works the curtain.
    defaults().set(OwnItems::logoOpensRowsKey, platform::Value(false));
    OwnItems::seedPositions();
    auto logo = platform::ui::StatusBar::system().statusItem(platform::ui::StatusItem::variableLength,
                                                             OwnItems::logoName);
    LogoLook::setButton(logo->button());
    LogoLook::quiet = true;
    makeCurtain();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(shown()->closed);
    EXPECT_FALSE(shown()->count) << "no census landed yet";
    platform::MainLoop::runFor(1); // the background walk lands and refreshes
    ASSERT_TRUE(Curtain::censusCache());
    ASSERT_TRUE(shown());
    // Without a saved plan nothing is on a hidden side: the count is not drawn.
    EXPECT_EQ(logo->button()->toolTip(), toolTip(*shown()));
    hide->toggleCollapseFromLogo();
    EXPECT_FALSE(shown()->closed);
    EXPECT_EQ(logo->button()->toolTip(), "Click to close");
    EXPECT_TRUE(CurtainAutoClose::running()) << "an open curtain runs the auto-close tick";
    hide->toggleCollapseFromLogo();
    EXPECT_FALSE(CurtainAutoClose::running());
    platform::ui::StatusBar::system().removeStatusItem(logo);
}

} // namespace

namespace {

TEST_F(Logo, OnTheLaptopAloneTheHoverTextSaysAClickOpensRowOne) {
    // The notched laptop alone: the shell's click opens Row 1 unless the
    // person switched that off, and the hover text follows either way.
    const auto uuidsWere = CensusServices::currentDisplayUUIDs;
    CensusServices::currentDisplayUUIDs = [] { return std::vector<std::string>{"built-in"}; };
    ASSERT_TRUE(OwnItems::isPortableMode());
    OwnItems::seedPositions();
    auto logo = platform::ui::StatusBar::system().statusItem(platform::ui::StatusItem::variableLength,
                                                             OwnItems::logoName);
    LogoLook::setButton(logo->button());
    LogoLook::quiet = true;
    makeCurtain();
    hide->toggleCollapseFromLogo(); // the curtain open
    ASSERT_TRUE(shown());
    EXPECT_FALSE(shown()->closed);
    EXPECT_TRUE(shown()->opensRows);
    EXPECT_EQ(logo->button()->toolTip(), "Click to show Row 1");
    defaults().set(OwnItems::logoOpensRowsKey, platform::Value(false));
    LogoLook::refresh();
    EXPECT_EQ(logo->button()->toolTip(), "Click to close") << "the click closes the curtain again";
    defaults().remove(OwnItems::logoOpensRowsKey);
    CensusServices::currentDisplayUUIDs = nullptr;
    LogoLook::refresh();
    EXPECT_EQ(logo->button()->toolTip(), "Click to close") << "beside a monitor the click is the curtain's";
    CensusServices::currentDisplayUUIDs = uuidsWere;
    platform::ui::StatusBar::system().removeStatusItem(logo);
}

TEST_F(Logo, ARebuiltButtonGetsTheLookAgain) {
    OwnItems::seedPositions();
    auto& bar = platform::ui::StatusBar::system();
    auto first = bar.statusItem(platform::ui::StatusItem::variableLength, OwnItems::logoName);
    LogoLook::setButton(first->button());
    LogoLook::quiet = true;
    makeCurtain();
    ASSERT_TRUE(shown());
    const State drawn = *shown();
    bar.removeStatusItem(first);
    // The rebuild makes a new item with the plain mark, as the shell does.
    auto second = bar.statusItem(platform::ui::StatusItem::variableLength, OwnItems::logoName);
    auto button = second->button();
    button->setImage(image(state(true, false, std::nullopt, std::nullopt, ClosedColor::gold)));
    button->setToolTip("Orvelline");
    LogoLook::setButton(button);
    LogoLook::refresh();
    ASSERT_TRUE(shown());
    EXPECT_EQ(*shown(), drawn) << "the curtain did not change";
    ASSERT_TRUE(button->image());
    EXPECT_EQ(button->image()->accessibilityDescription(), image(drawn).accessibilityDescription());
    EXPECT_EQ(button->toolTip(), toolTip(drawn));
    auto got = button->image()->rasterize(), want = image(drawn).rasterize();
    ASSERT_TRUE(got && want);
    EXPECT_EQ(got->pngData(), want->pngData());
    bar.removeStatusItem(second);
}

} // namespace

namespace {

// The two one-time hints: the closed curtain's count, then the first open;
// held back while quiet, shown once per installation, and the tooltip follows.
TEST_F(Logo, HintsShowOnceAndTheTooltipFollowsTheCount) {
    // The laptop's click opens Row 1 unless switched off: here it works the curtain.
    defaults().set(OwnItems::logoOpensRowsKey, platform::Value(false));
    OwnItems::seedPositions();
    IconPlan plan;
    plan.hide = {"com.getdropbox.dropbox-Dropbox", "com.nordvpn.macos-NordVPN"};
    ASSERT_TRUE(plan.save(false));
    auto logo = platform::ui::StatusBar::system().statusItem(platform::ui::StatusItem::variableLength,
                                                             OwnItems::logoName);
    LogoLook::setButton(logo->button());
    Curtain::CensusCache cache;
    cache.at = platform::Clock::wall();
    cache.items = {PlacedItem("com.getdropbox.dropbox", "Dropbox", "Dropbox", "", 100, 22, 3),
                   PlacedItem("com.nordvpn.macos", "NordVPN", "NordVPN", "", 130, 22, 3)};
    Curtain::setCensusCacheForTests(cache);
    LogoLook::quiet = true;
    makeCurtain();
    auto hints = [] {
        const std::string log = eventLogText();
        int n = 0;
        for (auto at = log.find("logo.hint"); at != std::string::npos; at = log.find("logo.hint", at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(shown() && shown()->count == 2) << "two icons behind the curtain";
    EXPECT_EQ(logo->button()->toolTip(), "Click to show two hidden items");
    EXPECT_EQ(hints(), 0) << "quiet: no hint";
    EXPECT_FALSE(defaults().getBool(hintKey));

    LogoLook::quiet = false;
    platform::defaults::DomainFile file(defaults().filePath()); // another process's view
    {
        // The mark reads back at once; the disk has it after the preferences' writer.
        orvtest::WriteBehindGate gate;
        LogoLook::refresh();
        EXPECT_EQ(hints(), 1);
        EXPECT_NE(eventLogText().find("logo.hint  shown once: 2 icons behind the curtain"), std::string::npos);
        EXPECT_EQ(defaults().getBool(hintKey), true);
        EXPECT_EQ(file.value(hintKey), std::nullopt) << "the refresh did not wait for the disk";
        gate.releaseAndDrain();
    }
    EXPECT_EQ(file.value(hintKey), platform::Value(true));
    LogoLook::refresh();
    EXPECT_EQ(hints(), 1) << "once per installation";

    // A tile's drag opens the curtain and closes it as the item lands: the
    // hint to close it would be spent on a curtain already closed.
    for (const bool collapsed : {false, true}) {
        Curtain::setCollapsed(collapsed, StageCause::tileDrag);
        LogoLook::refresh();
    }
    EXPECT_EQ(hints(), 1) << "no hint for a drag's own opening";

    hide->toggleCollapseFromLogo(); // opened by the person
    EXPECT_EQ(logo->button()->toolTip(), "Click to close");
    EXPECT_EQ(hints(), 2);
    EXPECT_NE(eventLogText().find("logo.hint  shown once: the curtain was opened"), std::string::npos);
    hide->toggleCollapseFromLogo();
    hide->toggleCollapseFromLogo();
    EXPECT_EQ(hints(), 2) << "the open hint is shown once too";
    platform::MainLoop::runFor(8.1); // the hint closes by itself
    platform::ui::StatusBar::system().removeStatusItem(logo);
}

} // namespace
