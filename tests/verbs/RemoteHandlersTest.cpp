// The app's side of the remote verbs that this build answers: the divider
// applier behind place-divider, reseat, and the collapse read-back, on the
// simulated Mac and the virtual clock.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/fs/Fs.hpp"
#include "Orvelline/census/DividerPlanner.hpp"

#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/verbs/RemoteCollapse.hpp"
#include "Orvelline/verbs/RemoteReseat.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "Orvelline/boards/DividerApplier.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;

namespace {

struct Answer {
    int replies = 0;
    std::string summary;
    bool landed = false;
    std::optional<bool> attempted;
    RemoteVerb::Reply reply() {
        return [this](const std::string& s, bool l, std::optional<bool> a) {
            ++replies;
            summary = s;
            landed = l;
            attempted = a;
        };
    }
};

IconPlan plan(std::vector<std::string> show, std::vector<std::string> hide) {
    IconPlan p;
    p.show = std::move(show);
    p.hide = std::move(hide);
    return p;
}

class RemoteHandlers : public orvtest::BarTest {
protected:
    std::optional<uint64_t> divider;
    std::vector<bool> syncHideSaw; // the curtain's state at each apply

    void SetUp() override {
        BarTest::SetUp();
        RemoteVerb::resetForTests();
        SettingsBridge::syncHide = [this] { syncHideSaw.push_back(Curtain::collapsed()); };
    }
    void TearDown() override {
        SettingsBridge::syncHide = nullptr;
        SettingsBridge::rebuildHide = nullptr;
        SettingsBridge::rebuildOwnItems = nullptr;
        RemoteVerb::resetForTests();
        DividerApplier::forgetWaiting();
        BarTest::TearDown();
    }
    // The app's own clock, logo and divider on the default bar.
    void ownBar() {
        ASSERT_TRUE(joinAsProduct());
        OwnItems::seedPositions();
        ASSERT_TRUE(makeOwnItem("orvelline.clock", "Clock"));
        ASSERT_TRUE(makeOwnItem("orvelline.logo", "Orvelline"));
        divider = makeOwnItem(OwnItems::separatorName, Curtain::dividerLabel, 8);
        ASSERT_TRUE(divider);
        // Far left: an anchor on the other side of the divider's gap.
        ASSERT_TRUE(makeOwnItem(OwnItems::separator2Name, Curtain::alwaysHiddenDividerLabel, 8));
    }
    // The curtain's rebuild: the divider is made again and takes its stored
    // seat (the teardown's dropped seat is put back first, as the app does).
    void reseatDivider() {
        OwnItems::rebuildPreservingSeats([&] { (void)server().removeItem(*divider); },
                                         [&] { divider = makeOwnItem(OwnItems::separatorName, Curtain::dividerLabel, 8); });
    }
    static std::optional<double> dividerX() {
        for (const auto& p : Census::placed())
            if (p.ours && p.isMainDivider()) return p.x;
        return std::nullopt;
    }
    static DividerApplier::Outcome applyNow() {
        std::optional<DividerApplier::Outcome> got;
        DividerApplier::apply([&](DividerApplier::Outcome o) { got = o; });
        // The bar is walked off the main thread before and after the settle.
        landWalks();
        platform::Clock::advance(DividerApplier::settleSeconds);
        landWalks();
        EXPECT_TRUE(got);
        return got.value_or(DividerApplier::Outcome{});
    }
};

TEST(DividerApplierVerdict, LandsWithinThirtyPointsAndNeverGuesses) {
    using O = DividerApplier::Outcome;
    EXPECT_EQ(DividerApplier::verdict(529, 500, 0),
              (O{true, true, "The divider is placed and every icon is on the side you asked for."}));
    EXPECT_EQ(DividerApplier::verdict(471, 500, 2),
              (O{true, true, "The divider is placed. 2 icons still need one Command-drag each."}));
    EXPECT_EQ(DividerApplier::verdict(530, 500, 1).landed, false);
    EXPECT_EQ(DividerApplier::verdict(530, 500, 1).summary,
              "macOS did not move the divider to the requested spot (it sits at x 530, the plan wants x 500), so "
              "Orvelline put its stored position back as it was. Command-drag the divider yourself and it stays "
              "where you put it.");
    const auto unread = DividerApplier::verdict(std::nullopt, 500.7, 0);
    EXPECT_TRUE(unread.attempted);
    EXPECT_FALSE(unread.landed);
    EXPECT_EQ(unread.summary.rfind("NOT MEASURED: the divider could not be read on the bar after its stored "
                                   "position was changed to aim at x 500,",
                                   0),
              0u)
        << unread.summary;
    // A reading no bar can give is said to be one, never printed through an integer overflow.
    for (const double absurd : {1e300, -1e20})
        EXPECT_NE(DividerApplier::verdict(absurd, 500, 0).summary.find("it sits at x out of range"), std::string::npos)
            << absurd;
    // Nor is a position that is not a number taken for a landing.
    const auto nan = DividerApplier::verdict(std::nan(""), 500, 0);
    EXPECT_FALSE(nan.landed);
    EXPECT_EQ(nan.summary.rfind("NOT MEASURED", 0), 0u) << nan.summary;
}

TEST_F(RemoteHandlers, ApplierWithoutTheGrantReadsAndChangesNothing) {
    ownBar();
    revokeAccessibility();
    Permissions::invalidate();
    const auto before = SeatStore::separatorPosition();
    const auto o = applyNow();
    EXPECT_EQ(o, (DividerApplier::Outcome{false, false, DividerApplier::noGrantSentence}));
    EXPECT_EQ(SeatStore::separatorPosition(), before);
    EXPECT_TRUE(syncHideSaw.empty());
}

TEST_F(RemoteHandlers, ApplierWithoutTheCurtainsRebuildRefusesBeforeTouchingAnything) {
    ownBar();
    ASSERT_TRUE(plan({"com.apple.controlcenter"}, {"com.getdropbox.dropbox", "com.nordvpn.macos"}).save(false));
    const auto before = SeatStore::separatorPosition();
    const auto o = applyNow();
    EXPECT_EQ(o, (DividerApplier::Outcome{false, false, DividerApplier::noRebuildSentence}));
    EXPECT_EQ(SeatStore::separatorPosition(), before);
    EXPECT_TRUE(syncHideSaw.empty());
}

TEST_F(RemoteHandlers, ApplierRefusalPassesThePlannersSentenceAndClosesTheCurtainAgain) {
    ownBar();
    SettingsBridge::rebuildHide = [] {};
    ASSERT_TRUE(Curtain::collapsed()); // unset reads as collapsed
    const auto o = applyNow();
    EXPECT_EQ(o, (DividerApplier::Outcome{false, false, "No arrangement imported yet, so there is nothing to aim for."}));
    EXPECT_EQ(syncHideSaw, (std::vector<bool>{false, true})); // opened to read, closed again
    EXPECT_TRUE(Curtain::collapsed());
}

// The running app keeps a damaged plan aside, and its answer says the plan
// is damaged rather than never imported.
TEST_F(RemoteHandlers, ApplierNamesADamagedPlan) {
    ownBar();
    SettingsBridge::rebuildHide = [] {};
    ASSERT_TRUE(platform::fs::writeAtomic(IconPlan::path(), "{\"show\": [1, 2"));
    const auto o = applyNow();
    EXPECT_EQ(o, (DividerApplier::Outcome{false, false, DividerPlanner::damagedPlanRefusal}));
    EXPECT_FALSE(platform::fs::exists(IconPlan::path()));
}

TEST_F(RemoteHandlers, ApplierStoresTheTargetRebuildsAndReadsBackAfterTheSettle) {
    ownBar();
    ASSERT_TRUE(plan({"com.apple.controlcenter"}, {"com.getdropbox.dropbox", "com.nordvpn.macos"}).save(false));
    int rebuilds = 0;
    SettingsBridge::rebuildHide = [&] {
        ++rebuilds;
        reseatDivider();
    };
    std::optional<DividerApplier::Outcome> got;
    DividerApplier::apply([&](DividerApplier::Outcome o) { got = o; });
    landWalks(); // the bar read off the main thread
    EXPECT_FALSE(got); // nothing is said before the bar settled
    EXPECT_EQ(rebuilds, 1);
    platform::Clock::advance(DividerApplier::settleSeconds);
    landWalks(); // and read back
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (DividerApplier::Outcome{true, true, "The divider is placed and every icon is on the side you asked for."}))
        << got->summary;
    EXPECT_TRUE(Curtain::collapsed());
}

// A placement nobody asked for (a display change) never opens the curtain:
// behind a closed one it waits for the next opening and runs then; with the
// curtain open it runs at once, and the curtain is never touched.
TEST_F(RemoteHandlers, AnUnaskedPlacementWaitsForTheCurtainToOpen) {
    ownBar();
    ASSERT_TRUE(plan({"com.apple.controlcenter"}, {"com.getdropbox.dropbox", "com.nordvpn.macos"}).save(false));
    int rebuilds = 0;
    SettingsBridge::rebuildHide = [&] {
        ++rebuilds;
        reseatDivider();
    };
    Curtain::setCollapsed(true);
    const auto changes = Curtain::changeCount();
    DividerApplier::applyUnasked();
    landWalks();
    platform::Clock::advance(DividerApplier::settleSeconds);
    landWalks();
    EXPECT_TRUE(DividerApplier::waitsForOpen());
    EXPECT_EQ(rebuilds, 0);
    EXPECT_TRUE(syncHideSaw.empty()) << "the curtain was opened for a change nobody asked for";
    EXPECT_EQ(Curtain::changeCount(), changes);
    DividerApplier::curtainOpened(); // still closed: nothing yet
    platform::MainLoop::runFor(0.01);
    EXPECT_EQ(rebuilds, 0);

    Curtain::setCollapsed(false, StageCause::toggle);
    DividerApplier::curtainOpened();
    platform::MainLoop::runFor(0.01);
    landWalks();
    platform::Clock::advance(DividerApplier::settleSeconds);
    landWalks();
    EXPECT_FALSE(DividerApplier::waitsForOpen());
    EXPECT_EQ(rebuilds, 1) << "the placement ran once the person opened the curtain";
    EXPECT_TRUE(syncHideSaw.empty());

    // Open already: at once, the curtain left as it is.
    DividerApplier::applyUnasked();
    landWalks();
    platform::Clock::advance(DividerApplier::settleSeconds);
    landWalks();
    EXPECT_FALSE(DividerApplier::waitsForOpen());
    EXPECT_FALSE(Curtain::collapsed());
    EXPECT_TRUE(syncHideSaw.empty());
    DividerApplier::forgetWaiting();
}

// The app's own items sit together beside the divider; the target lies far
// left of them, among other applications' items.
TEST_F(RemoteHandlers, ApplierOnTheDefaultLayoutReachesPastTheOwnItems) {
    // It lays out more items than fit beside the front app's menus.
    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
    ASSERT_TRUE(joinAsProduct());
    OwnItems::seedPositions();
    ASSERT_TRUE(makeOwnItem("orvelline.logo", "Orvelline"));
    divider = makeOwnItem(OwnItems::separatorName, Curtain::dividerLabel, 8);
    ASSERT_TRUE(divider);
    const IconPlan wanted = plan({"com.zentrova.prandel", "com.example.vpn"},
                                 {"com.zentrova.zelbrow", "com.zentrova.ombreldesktop"});
    ASSERT_TRUE(wanted.save(false));
    SettingsBridge::rebuildHide = [&] { reseatDivider(); };
    const size_t wrongBefore = DividerPlanner::misplacedAt(Census::placed(), wanted, *dividerX()).size();
    ASSERT_GT(wrongBefore, 0u) << "the plan asks for the divider elsewhere";
    const auto o = applyNow();
    EXPECT_TRUE(o.landed) << o.summary;
    EXPECT_EQ(DividerPlanner::misplacedAt(Census::placed(), wanted, *dividerX()).size(), 0u) << o.summary;
    EXPECT_EQ(o.summary, "The divider is placed and every icon is on the side you asked for.");
    // With no other application's stored place to reach it, it says so plainly, counting the icons wrong now.
    EXPECT_EQ(DividerApplier::unreachableSentence(120, 3),
              "Orvelline cannot place the divider at x 120 by itself: no item whose stored place it can read sits on "
              "the far side of that spot. Command-drag the divider there yourself. 3 icons are on the wrong side of "
              "it now.");
}

TEST_F(RemoteHandlers, ApplierPutsAnUnhonouredSeatBackAndSaysSo) {
    ownBar();
    ASSERT_TRUE(plan({"com.apple.controlcenter"}, {"com.getdropbox.dropbox", "com.nordvpn.macos"}).save(false));
    const auto before = SeatStore::separatorPosition();
    int rebuilds = 0;
    SettingsBridge::rebuildHide = [&] {
        // The system seats the first rebuild somewhere else entirely.
        if (++rebuilds == 1) SeatStore::setSeparatorPosition(5);
        reseatDivider();
    };
    const auto o = applyNow();
    EXPECT_TRUE(o.attempted);
    EXPECT_FALSE(o.landed);
    EXPECT_NE(o.summary.find("so Orvelline put its stored position back as it was"), std::string::npos) << o.summary;
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(SeatStore::separatorPosition(), before);
}

TEST_F(RemoteHandlers, ApplierWithTheDividerGoneIsNotMeasured) {
    ownBar();
    ASSERT_TRUE(plan({"com.apple.controlcenter"}, {"com.getdropbox.dropbox", "com.nordvpn.macos"}).save(false));
    SettingsBridge::rebuildHide = [&] { (void)server().removeItem(*divider); };
    const auto o = applyNow();
    EXPECT_EQ(o.summary.rfind("NOT MEASURED: ", 0), 0u) << o.summary;
    EXPECT_FALSE(o.landed);
    EXPECT_TRUE(o.attempted);
}

TEST_F(RemoteHandlers, ApplierRunsOneAtATimeAndLeavesAPlacedDividerAlone) {
    ownBar();
    ASSERT_TRUE(plan({"com.apple.controlcenter"}, {"com.getdropbox.dropbox", "com.nordvpn.macos"}).save(false));
    int rebuilds = 0;
    SettingsBridge::rebuildHide = [&] {
        ++rebuilds;
        reseatDivider();
    };
    // A second request while the first is under way waits its turn, then
    // finds the divider placed: nothing stored, nothing rebuilt.
    std::vector<DividerApplier::Outcome> got;
    DividerApplier::apply([&](DividerApplier::Outcome o) { got.push_back(o); });
    DividerApplier::apply([&](DividerApplier::Outcome o) { got.push_back(o); });
    landWalks();
    EXPECT_EQ(rebuilds, 1);
    platform::Clock::advance(DividerApplier::settleSeconds);
    landWalks(); // the first's read-back, which starts the second
    landWalks(); // the second's reading
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (DividerApplier::Outcome{true, true, "The divider is placed and every icon is on the side you asked for."}));
    EXPECT_EQ(got[1], (DividerApplier::Outcome{false, true, "The divider is placed and every icon is on the side you asked for."}));
    EXPECT_EQ(rebuilds, 1);

    // Asked again and again, the seat does not creep.
    const auto seat = SeatStore::separatorPosition();
    const auto x = dividerX();
    for (int i = 0; i < 4; ++i) {
        const auto o = applyNow();
        EXPECT_TRUE(o.landed);
        EXPECT_FALSE(o.attempted);
    }
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(SeatStore::separatorPosition(), seat);
    EXPECT_EQ(dividerX(), x);
    EXPECT_TRUE(Curtain::collapsed());
    EXPECT_NE(eventLogText().find("by divider placement"), std::string::npos) << "the stage change names its cause";
}

TEST_F(RemoteHandlers, ApplierPutsBackOnlyWhatNobodyChangedMeanwhile) {
    ownBar();
    ASSERT_TRUE(plan({"com.apple.controlcenter"}, {"com.getdropbox.dropbox", "com.nordvpn.macos"}).save(false));
    int rebuilds = 0;
    SettingsBridge::rebuildHide = [&] {
        // The system seats the rebuild somewhere else entirely.
        if (++rebuilds == 1) SeatStore::setSeparatorPosition(5);
        reseatDivider();
    };
    // The person expands the curtain and Command-drags the divider while the
    // placement waits for the bar to settle.
    std::optional<DividerApplier::Outcome> got;
    DividerApplier::apply([&](DividerApplier::Outcome o) { got = o; });
    landWalks();
    Curtain::setCollapsed(false);
    SeatStore::setSeparatorPosition(777);
    platform::Clock::advance(DividerApplier::settleSeconds);
    landWalks();
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->landed);
    EXPECT_FALSE(Curtain::collapsed()) << "the person's expand is kept";
    EXPECT_EQ(SeatStore::separatorPosition(), std::optional<double>(777)) << "the person's seat is kept";
    EXPECT_EQ(rebuilds, 1);
}

TEST_F(RemoteHandlers, ApplierOnMacOS27ReappliesTheConcealmentInstead) {
    ASSERT_TRUE(server().applyPreset("macos27"));
    ownBar();
    ASSERT_TRUE(plan({"com.apple.controlcenter"}, {"com.getdropbox.dropbox", "com.nordvpn.macos"}).save(false));
    SettingsBridge::rebuildHide = [] { ADD_FAILURE() << "nothing is rebuilt"; };
    const auto seat = SeatStore::separatorPosition();
    const auto o = applyNow();
    EXPECT_EQ(o, (DividerApplier::Outcome{false, true, DividerApplier::macOS27Sentence}));
    EXPECT_EQ(SeatStore::separatorPosition(), seat);
    EXPECT_TRUE(syncHideSaw.empty());
}

TEST_F(RemoteHandlers, PlaceDividerVerbRepliesWithTheApplierOutcome) {
    ownBar();
    SettingsBridge::rebuildHide = [] {};
    DividerApplier::armVerb();
    auto handler = RemoteVerb::handlerFor(RemoteVerb::requestName());
    ASSERT_TRUE(handler);
    Answer a;
    handler(platform::Notification{}, a.reply());
    landWalks();
    EXPECT_EQ(a.replies, 1);
    EXPECT_EQ(a.summary, "No arrangement imported yet, so there is nothing to aim for.");
    EXPECT_FALSE(a.landed);
    EXPECT_EQ(a.attempted, std::optional<bool>(false));
}

TEST(RemoteReseatReport, OffTheBarMeansOffEveryBarOrAtXTwoOrLess) {
    auto own = [](const char* label, double x, bool onBar = true) {
        return PlacedItem("com.zentrova.orvelline", "Orvelline", label, "", x, 22, 0, true, onBar);
    };
    const PlacedItem other("com.getdropbox.dropbox", "Dropbox", "Dropbox", "", -500, 22, 0, false, true);

    auto none = RemoteReseat::report({other});
    EXPECT_FALSE(none.measured);
    EXPECT_FALSE(none.landed);
    EXPECT_EQ(none.text.rfind("NOT MEASURED: Reseat ran, but the census cannot read the bar", 0), 0u);
    // From macOS 27 only the logo takes room: a bar read without it is a logo not on the bar.
    auto gone = RemoteReseat::report({other}, true);
    EXPECT_TRUE(gone.measured);
    EXPECT_FALSE(gone.landed);
    EXPECT_EQ(gone.text.rfind("Reseat ran, but the Orvelline logo is not on the bar", 0), 0u) << gone.text;
    EXPECT_EQ(RemoteReseat::report({}, true).text.rfind("NOT MEASURED: ", 0), 0u) << "nothing read at all";

    auto all = RemoteReseat::report({other, own("Clock", 2.5), own("Weather", 900)});
    EXPECT_TRUE(all.landed);
    EXPECT_EQ(all.text, "Reseat ran: all 2 Orvelline items are on the visible bar.");

    // The toggle that takes no room and the divider a collapse stretched off
    // screen are where they should be: neither is reported off the bar.
    auto toggle = PlacedItem("com.zentrova.orvelline", "Orvelline", "Orvelline hide toggle", "orvelline.hide.toggle",
                             173, 0, 0, true, false);
    auto divider = PlacedItem("com.zentrova.orvelline", "Orvelline", "Orvelline divider", "orvelline.hide.separator",
                              -9827, 10000, 0, true, false);
    auto collapsed = RemoteReseat::report({toggle, divider, own("Weather", 900)});
    EXPECT_TRUE(collapsed.landed) << collapsed.text;
    EXPECT_EQ(collapsed.text, "Reseat ran: all 1 Orvelline items are on the visible bar.");

    auto some = RemoteReseat::report({own("Clock", 2), own("Weather", 900), own("Battery", 400, false)});
    EXPECT_FALSE(some.landed);
    EXPECT_TRUE(some.measured);
    EXPECT_EQ(some.text.rfind("Reseat ran: 1 of 3 Orvelline items are visible; still off the bar: Clock (x 2), "
                              "Battery (x 400). A divider seat is user-placed",
                              0),
              0u)
        << some.text;

    // An x no bar can hold is not on the visible bar, and reads as out of range.
    for (double absurd : {1e300, -1e300, std::nan("")}) {
        auto odd = RemoteReseat::report({own("Clock", absurd), own("Weather", 900)});
        EXPECT_FALSE(odd.landed) << absurd;
        EXPECT_NE(odd.text.find("still off the bar: Clock (x out of range)"), std::string::npos) << odd.text;
    }
}

TEST_F(RemoteHandlers, ReseatWithoutTheOwnItemRebuildRefusesAndChangesNothing) {
    ownBar();
    RemoteReseat::armVerb();
    const auto seats = OwnItems::currentSeats();
    Answer a;
    RemoteVerb::handlerFor(RemoteVerb::reseatName())(platform::Notification{}, a.reply());
    EXPECT_EQ(a.replies, 1);
    EXPECT_NE(a.summary.find("not available in this build"), std::string::npos);
    EXPECT_FALSE(a.landed);
    EXPECT_EQ(a.attempted, std::optional<bool>(false));
    EXPECT_EQ(OwnItems::currentSeats(), seats);
}

TEST_F(RemoteHandlers, ReseatRebuildsWaitsAndReadsTheOwnItemsBack) {
    ownBar();
    int rebuilds = 0;
    SettingsBridge::rebuildOwnItems = [&] { ++rebuilds; };
    RemoteReseat::armVerb();
    Answer a;
    const int mainWalks = Census::walksOnMainThread;
    RemoteVerb::handlerFor(RemoteVerb::reseatName())(platform::Notification{}, a.reply());
    EXPECT_EQ(rebuilds, 0) << "the bar is read before the rebuild";
    landWalks();
    platform::Clock::advance(0.1);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(a.replies, 0); // still settling
    platform::Clock::advance(RemoteReseat::settleSeconds);
    landWalks();
    ASSERT_EQ(a.replies, 1);
    EXPECT_EQ(Census::walksOnMainThread, mainWalks) << "every reading was made off the main thread";
    EXPECT_EQ(a.attempted, std::optional<bool>(true));
    EXPECT_EQ(a.summary.rfind("Reseat ran: ", 0), 0u) << a.summary;
    // The divider sits left of the bar's other items or on it; the verdict follows what was read.
    EXPECT_EQ(a.landed, a.summary.find("still off the bar") == std::string::npos) << a.summary;
}

TEST(RemoteCollapseReadBack, TheDividerIsSeenWhereTheAskedStatePutsIt) {
    const int self = platform::host::pid();
    auto divider = [&](double x, double width) {
        BarItem b;
        b.pid = self;
        b.label = "Orvelline divider, renamed"; // found by its autosave name, never its label
        b.identifier = OwnItems::separatorName;
        b.frame = platform::Rect{x, 0, width, 24};
        return b;
    };
    const double closedLength = Curtain::collapsedLength, openLength = Curtain::expandedLength;
    BarItem hidden;
    hidden.pid = self + 1;
    hidden.label = "Dropbox";
    hidden.frame = platform::Rect{-300, 0, 22, 24};

    EXPECT_EQ(RemoteCollapse::dividerPlace(std::nullopt), "not readable in the census");
    EXPECT_EQ(RemoteCollapse::dividerPlace(platform::Rect{-1, 0, 8, 24}), "on the bar at x -1");
    EXPECT_EQ(RemoteCollapse::dividerPlace(platform::Rect{-1.5, 0, 8, 24}),
              "narrow, pushed off-screen by a crowded bar (x -1)");
    EXPECT_EQ(RemoteCollapse::dividerPlace(platform::Rect{-9000, 0, closedLength, 24}),
              "extended off-screen (x -9000)");

    auto closed = RemoteCollapse::readBack(false, true, {divider(-9000, closedLength), hidden});
    EXPECT_TRUE(closed.landed);
    EXPECT_EQ(closed.summary, "Collapse off -> on. The divider is extended off-screen (x -9000); 1 third-party "
                              "items now sit off-screen.");
    // Landed by the divider's length and place; on a crowded bar the open
    // divider sits off screen too, and a collapse not yet applied is no landing.
    struct Case {
        bool asked;
        double x, width;
        bool landed;
    } cases[] = {
        {true, 600, openLength, false},   {false, 600, openLength, true},
        {false, -9000, closedLength, false}, {true, -212, openLength, false},
        {false, -212, openLength, true},  {true, 600, closedLength, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteCollapse::readBack(!c.asked, c.asked, {divider(c.x, c.width)}).landed, c.landed)
            << c.asked << " " << c.x << " " << c.width;
    EXPECT_EQ(RemoteCollapse::readBack(true, false, {divider(-212, openLength)}).summary,
              "Collapse on -> off. The divider is narrow, pushed off-screen by a crowded bar (x -212); 0 "
              "third-party items now sit off-screen.");

    // A left edge or length no bar can hold is no reading, and never printed through an overflow.
    for (double absurd : {-1e300, 1e300, std::nan("")}) {
        for (const auto& item : {divider(absurd, closedLength), divider(-9000, absurd)}) {
            auto r = RemoteCollapse::readBack(false, true, {item});
            EXPECT_FALSE(r.landed) << absurd;
            EXPECT_EQ(r.summary.rfind("NOT MEASURED: ", 0), 0u) << r.summary;
        }
    }
    EXPECT_EQ(RemoteCollapse::dividerPlace(platform::Rect{-1e300, 0, 8, 24}),
              "narrow, pushed off-screen by a crowded bar (x out of range)");

    // Our label on an item of no autosave name, or our autosave name in another process: no divider.
    BarItem lookalike = divider(600, openLength);
    lookalike.label = Curtain::dividerLabel;
    lookalike.identifier.clear();
    BarItem foreign = divider(600, openLength);
    foreign.pid = self + 1;
    EXPECT_FALSE(RemoteCollapse::dividerFrame({lookalike, foreign}));

    auto unread = RemoteCollapse::readBack(true, true, {hidden});
    EXPECT_FALSE(unread.landed);
    EXPECT_EQ(unread.summary, "NOT MEASURED: Collapse on -> on. The divider is not readable in the census; 1 "
                              "third-party items now sit off-screen.");
}

// From macOS 27 the divider takes no room: the read-back judges by the
// concealment and the census, never by the divider's x.
TEST_F(RemoteHandlers, OnMacOS27TheReadBackJudgesTheConcealment) {
    std::optional<platform::ws::AppInfo> other;
    for (const auto& a : server().runningApps())
        if (a.bundleId && a.pid != platform::host::pid()) {
            other = a;
            break;
        }
    ASSERT_TRUE(other);
    BarItem item;
    item.pid = other->pid;
    item.label = "Thing";
    item.frame = platform::Rect{600, 0, 22, 24};
    RemoteCollapse::Concealment done;
    done.allHidden = true;
    done.appliedAt = 100;
    done.concealed = {*other->bundleId, "com.example.b"};
    done.concealedItems = 11;
    struct Case {
        const char* what;
        bool asked;
        RemoteCollapse::Concealment now;
        std::vector<BarItem> census;
        bool landed;
        const char* begins;
    };
    auto with = [&](auto change) {
        RemoteCollapse::Concealment c = done;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"concealed, none of theirs on the bar", true, done, {}, true,
         "Collapse off -> on. The concealment hides the icons left of the button; 11 items of 2 apps concealed."},
        {"an item of a concealed app still read", true, done, {item}, false, "Collapse off -> on. The concealment"},
        {"the open level was applied", true, with([](auto& c) { c.allHidden = false; }), {}, false,
         "Collapse off -> on. The concealment shows Row 1"},
        {"an expand that shows Row 1", false,
         with([](auto& c) {
             c.allHidden = false;
             c.concealed.clear();
             c.concealedItems = 0;
         }),
         {item}, true, "Collapse off -> off. The concealment shows Row 1; 0 items of 0 apps concealed."},
        {"still waiting for the agent", true, with([](auto& c) { c.inFlight = true; }), {}, false,
         "NOT MEASURED: Collapse off -> on. The concealment has not been applied yet"},
        {"the agent refused", true, with([](auto& c) { c.lastError = "MenuBarAgent refused: busy"; }), {}, false,
         "Collapse off -> on. The concealment failed open (MenuBarAgent refused: busy)"},
        {"hiding off", true, with([](auto& c) { c.hidingOn = false; }), {}, false,
         "Collapse off -> on. Hiding is off"},
    };
    for (const auto& c : cases) {
        const auto r = RemoteCollapse::readBack27(false, c.asked, c.now, c.census);
        EXPECT_EQ(r.landed, c.landed) << c.what << ": " << r.summary;
        EXPECT_EQ(r.summary.rfind(c.begins, 0), 0u) << c.what << ": " << r.summary;
        EXPECT_EQ(r.summary.find("divider"), std::string::npos) << r.summary;
    }
}

// With a stand-in curtain that sets the divider's length as the real one
// does, the verb answers as soon as the bar reads back the asked state; a
// divider that never moves is answered as not landed at the settle limit.
TEST_F(RemoteHandlers, CollapseVerbAnswersOnceTheBarReadsBackTheAskedState) {
    ownBar();
    for (const bool moves : {true, false}) {
        bool collapsed = false, quiet = false;
        std::vector<bool> quietDuringSet;
        RemoteCollapse::armVerb({[&] { return collapsed; },
                                 [&](bool c) {
                                     collapsed = c;
                                     quietDuringSet.push_back(quiet);
                                     platform::ws::ItemChanges ch{};
                                     ch.length = c && moves ? Curtain::collapsedLength : Curtain::expandedLength;
                                     ASSERT_TRUE(server().updateItem(*divider, ch));
                                 },
                                 [&] { return quiet; }, [&](bool q) { quiet = q; }});
        platform::Notification request;
        request.userInfo["collapsed"] = true;
        Answer a;
        const double start = platform::Clock::uptime();
        RemoteVerb::handlerFor(RemoteVerb::collapseName())(request, a.reply());
        EXPECT_EQ(quietDuringSet, std::vector<bool>{true});
        EXPECT_FALSE(quiet);
        double answeredAfter = -1;
        while (a.replies == 0 && platform::Clock::uptime() - start < 10) {
            platform::Clock::advance(0.01);
            if (a.replies) answeredAfter = platform::Clock::uptime() - start;
        }
        ASSERT_EQ(a.replies, 1) << moves;
        EXPECT_EQ(a.landed, moves) << a.summary;
        if (moves) {
            EXPECT_LT(answeredAfter, 0.1) << "answered from the first read that shows it";
            EXPECT_EQ(a.summary.rfind("Collapse off -> on. The divider is extended off-screen (x ", 0), 0u) << a.summary;
        } else {
            // The last read starts at the limit and takes its own (virtual) time.
            EXPECT_GE(answeredAfter, RemoteCollapse::settleSeconds);
            EXPECT_LT(answeredAfter, RemoteCollapse::settleSeconds + 0.5);
            EXPECT_EQ(a.summary.rfind("Collapse off -> on. The divider is on the bar at x ", 0), 0u) << a.summary;
        }
    }
}

} // namespace
