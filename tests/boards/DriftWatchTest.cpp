// The drift watch and the hand-move learner on the simulated Mac in virtual
// time: flips, coalesced and spaced checks, a planned Main Stage icon that a
// person drags behind the curtain (in a new process, and back), items that
// come and go, and learning a person's drag into the plan.
#include <gtest/gtest.h>

#include "Orvelline/boards/DriftWatch.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/boards/LiveBarFixture.hpp"

using namespace orv;
using K = PlanSide;
using platform::Clock;
namespace ev = platform::events;

namespace {

TEST(DriftFlips, OnlyRowChangesCountAndSplitIntoMovesAndPresence) {
    const DriftSnapshot was = {{"a", {K::keep, 10, 100}}, {"b", {K::keep, 11, 200}}, {"c", {K::hide, 12, 50}},
                               {"d", {K::keep, 13, 300}}};
    const DriftSnapshot now = {{"a", {K::keep, 99, 140}}, {"b", {K::hide, 11, 20}}, {"d", {K::alwaysHide, 13, 10}},
                               {"e", {K::keep, 14, 400}}};
    const std::vector<DriftFlip> want = {{"b", K::keep, K::hide}, {"c", K::hide, std::nullopt},
                                         {"d", K::keep, K::alwaysHide}, {"e", std::nullopt, K::keep}};
    const auto got = DriftWatch::flips(was, now);
    EXPECT_EQ(got, want) << "a new pid or x alone is no flip; ordered by identity";
    const auto [moves, presence] = DriftWatch::split(got);
    EXPECT_EQ(moves, (std::vector<DriftFlip>{want[0], want[2]}));
    EXPECT_EQ(presence, (std::vector<DriftFlip>{want[1], want[3]}));
    EXPECT_TRUE(DriftWatch::flips(now, now).empty());
}

TEST(HandMoveWindow, FifteenSecondsEitherSideAreTheAppsOwn) {
    const std::pair<double, bool> cases[] = {{0, false}, {10, false}, {-10, false}, {15, false},
                                             {15.01, true}, {-20, true}, {20, true}};
    for (const auto& [gap, hand] : cases) EXPECT_EQ(HandMoves::isHandMove(1000 + gap, 1000), hand) << gap;
}

class Drift : public orvtest::LiveBar {
protected:
    int restoresArmed = 0;
    std::string armedFor;
    std::function<void(const std::string&)> armWas;
    std::string bundle; // a planned Main Stage app with one item
    std::string app;

    void SetUp() override {
        LiveBar::SetUp();
        DriftWatch::resetForTests();
        armWas = BarServices::armRestoreAfterDrift;
        BarServices::armRestoreAfterDrift = [this](const std::string& reason) {
            ++restoresArmed;
            armedFor = reason;
        };
        toStage("Dropbox");
        app = "Dropbox";
        bundle = placedOf(app).bundle;
        ASSERT_GT(placedOf(app).x, *mainDividerX());
        IconPlan plan;
        plan.show = {bundle};
        ASSERT_TRUE(plan.save(false));
    }
    void TearDown() override {
        BarServices::armRestoreAfterDrift = armWas;
        DriftWatch::resetForTests();
        LiveBar::TearDown();
    }
    // A person's Command-drag of the app's item to x.
    void personDrag(double toX) const {
        const auto p = placedOf(app);
        const platform::Point from{p.x + p.width / 2, p.y + 10};
        const platform::Point to{toX, from.y};
        auto send = [](ev::EventType type, platform::Point at) {
            auto e = ev::Event::mouse(nullptr, type, at);
            e.flags = ev::kFlagCommand;
            ev::personEvent(e);
        };
        send(ev::EventType::LeftMouseDown, from);
        for (int i = 1; i <= 8; ++i)
            send(ev::EventType::LeftMouseDragged, {from.x + (to.x - from.x) * i / 8, from.y});
        send(ev::EventType::LeftMouseUp, to);
    }
    // A check, its bar read off the main thread landed.
    static void checkNow(const char* trigger) {
        DriftWatch::check(trigger);
        landWalks();
    }
    void intoRow1() const { personDrag(*mainDividerX() - 40); }
    void ontoStage() const { personDrag(*mainDividerX() + 14); }
    std::string last(const std::string& id) const {
        const std::string text = eventLogText();
        const size_t at = text.rfind(id + " ");
        if (at == std::string::npos) return "";
        return text.substr(at, text.find('\n', at) - at);
    }
    static int count(const std::string& id) {
        const std::string text = eventLogText();
        int n = 0;
        for (size_t at = text.find(id + " "); at != std::string::npos; at = text.find(id + " ", at + 1)) ++n;
        return n;
    }
    static int pidOfApp(const std::string& bundleId) { return pidOf(bundleId).value_or(0); }
};

TEST_F(Drift, CoalescedReasonsMakeOneSpacedCheckThatLogsTheFlipAndArmsARestore) {
    const double start = Clock::uptime();
    checkNow("first");
    EXPECT_NE(last("drift.baseline").find("1 planned Main Stage icons, all on the Main Stage; divider x "),
              std::string::npos)
        << last("drift.baseline");
    const int pid = pidOfApp(bundle);

    Clock::advance(10);
    intoRow1();
    for (const char* r : {"A launched", "B launched", "C quit"}) DriftWatch::soon(r, 3);
    Clock::advance(start + 29.9 - Clock::uptime());
    EXPECT_TRUE(DriftWatch::checkScheduled()) << "30 s after the last check started, not 3 s after asking";
    EXPECT_EQ(count("drift.flip"), 0);
    Clock::advance(0.1);
    landWalks();
    EXPECT_FALSE(DriftWatch::checkScheduled());
    EXPECT_EQ(count("drift.flip"), 1);
    const std::string flip = last("drift.flip");
    EXPECT_NE(flip.find(app), std::string::npos) << flip;
    EXPECT_NE(flip.find(" Main Stage -> Row 1 (x "), std::string::npos) << flip;
    EXPECT_NE(flip.find(", same process); divider x "), std::string::npos) << flip;
    EXPECT_NE(flip.find("; trigger: A launched, B launched, C quit; "), std::string::npos) << flip;
    EXPECT_EQ(restoresArmed, 1);
    EXPECT_EQ(armedFor, app) << "the pass is armed naming the item that slid behind the curtain";
    EXPECT_EQ(DriftWatch::lastSnapshot()->begin()->second.pid, pid);
}

TEST_F(Drift, ANewProcessBehindTheCurtainIsNamedAndGoingBackArmsNothing) {
    checkNow("first");
    const int before = pidOfApp(bundle);
    intoRow1(); // the seat follows the drag, so the relaunch comes up in Row 1
    ASSERT_TRUE(server().relaunch(bundle));
    const int after = pidOfApp(bundle);
    ASSERT_NE(before, after);
    checkNow("poll");
    const std::string flip = last("drift.flip");
    EXPECT_NE(flip.find(", NEW PROCESS " + std::to_string(before) + " -> " + std::to_string(after) + ")"),
              std::string::npos)
        << flip;
    EXPECT_EQ(restoresArmed, 1);

    ontoStage();
    checkNow("poll");
    EXPECT_EQ(count("drift.flip"), 2);
    EXPECT_NE(last("drift.flip").find(" Row 1 -> Main Stage (x "), std::string::npos) << last("drift.flip");
    EXPECT_EQ(restoresArmed, 1) << "coming back to the Main Stage arms nothing";

    // A change of place within the Main Stage is no drift.
    personDrag(placedOf(app).x + placedOf(app).width + 30);
    checkNow("poll");
    EXPECT_EQ(count("drift.flip"), 2);
    EXPECT_EQ(count("drift.presence"), 0);
}

TEST_F(Drift, AnItemThatGoesAndComesBackIsPresenceNotAMove) {
    checkNow("first");
    ASSERT_TRUE(server().quitApp(bundle));
    checkNow("poll");
    EXPECT_NE(last("drift.presence").find(app + " gone; divider x "), std::string::npos) << last("drift.presence");
    ASSERT_TRUE(server().launch(bundle));
    checkNow("poll");
    EXPECT_NE(last("drift.presence").find(app + " back; "), std::string::npos) << last("drift.presence");
    EXPECT_EQ(count("drift.flip"), 0);
    EXPECT_EQ(restoresArmed, 0);
}

TEST_F(Drift, LaunchesAskForACheckAndCollapsesToo) {
    DriftWatch::arm();
    EXPECT_TRUE(DriftWatch::isArmed());
    EXPECT_TRUE(DriftWatch::checkScheduled()) << "the first check follows arming";
    Clock::advance(3);
    landWalks();
    EXPECT_EQ(count("drift.baseline"), 1);
    // Regular applications are announced when they launch and quit.
    ASSERT_TRUE(server().launch("com.apple.Safari"));
    platform::MainLoop::runFor(0.1);
    EXPECT_TRUE(DriftWatch::checkScheduled()) << "a launch asks for a check";
    ASSERT_TRUE(server().quitApp("com.apple.Safari"));
    platform::MainLoop::runFor(0.1);
    intoRow1();
    Clock::advance(30);
    landWalks();
    const std::string flip = last("drift.flip");
    EXPECT_NE(flip.find("; trigger: Safari launched, com.apple.Safari quit"), std::string::npos) << flip;

    DriftWatch::arm(); // a second arming changes nothing
    ontoStage();
    Clock::advance(DriftWatch::pollSeconds);
    landWalks();
    EXPECT_EQ(count("drift.flip"), 2);
    EXPECT_NE(last("drift.flip").find("; trigger: poll; "), std::string::npos) << last("drift.flip");

    Curtain::driftCheck = &DriftWatch::soon;
    Curtain::setCollapsed(true, StageCause::toggle);
    platform::MainLoop::runFor(0.1);
    Curtain::driftCheck = nullptr;
    EXPECT_TRUE(DriftWatch::checkScheduled()) << "a collapse asks for a check";
}

class HandMoveLearner : public Drift {};

TEST_F(HandMoveLearner, APersonsDragIsLearnedIntoThePlanButNotTheAppsOwnMove) {
    intoRow1();
    const double t = Clock::wall();
    HandMoves::lastSyntheticMoveAt = t - 10;
    HandMoves::record({bundle}, t, false);
    EXPECT_EQ(last("plan.handMove.skipped"), "plan.handMove.skipped  our own move, not a hand's");
    EXPECT_EQ(PlanIndex(IconPlan::load(), false).side(placedOf(app)), K::keep);

    HandMoves::lastSyntheticMoveAt = t - 20;
    const int mainWalks = Census::walksOnMainThread;
    HandMoves::learn({bundle, "com.kestrelo.app"}, false);
    Clock::advance(HandMoves::settleSeconds);
    landWalks();
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";
    EXPECT_EQ(PlanIndex(IconPlan::load(), false).side(placedOf(app)), K::hide);
    EXPECT_NE(last("plan.handMove").find(app + ": Main Stage -> Row 1"), std::string::npos) << last("plan.handMove");
}

TEST_F(HandMoveLearner, APersonsDragOfTheDividerIsTheirWordOnEveryItemItPassed) {
    // The divider dragged right past Dropbox, which the plan keeps shown.
    const auto divider = [] {
        for (const auto& p : Census::placed())
            if (p.ours && p.isTheDivider()) return p;
        return PlacedItem{};
    };
    const auto dragDivider = [&] {
        const auto d = divider();
        const auto p = placedOf(app);
        const platform::Point from{d.x + d.width / 2, d.y + 10};
        const platform::Point to{p.x + p.width + 6, from.y};
        auto send = [](ev::EventType type, platform::Point at) {
            auto e = ev::Event::mouse(nullptr, type, at);
            e.flags = ev::kFlagCommand;
            ev::personEvent(e);
        };
        send(ev::EventType::LeftMouseDown, from);
        for (int i = 1; i <= 8; ++i) send(ev::EventType::LeftMouseDragged, {from.x + (to.x - from.x) * i / 8, from.y});
        send(ev::EventType::LeftMouseUp, to);
    };
    dragDivider();
    ASSERT_LT(placedOf(app).x, *mainDividerX()) << "the drag carried the divider past " << app;

    // Right after the app's own move it is not the person's word.
    HandMoves::lastSyntheticMoveAt = Clock::wall();
    HandMoves::learnDivider();
    Clock::advance(HandMoves::settleSeconds);
    landWalks();
    EXPECT_EQ(last("plan.handMove.skipped"), "plan.handMove.skipped  the divider moved by our own move, not a hand's");
    EXPECT_EQ(PlanIndex(IconPlan::load(), false).side(placedOf(app)), K::keep);

    Clock::advance(2 * HandMoves::ownMoveWindow);
    HandMoves::learnDivider();
    Clock::advance(HandMoves::settleSeconds);
    landWalks();
    EXPECT_EQ(PlanIndex(IconPlan::load(), false).side(placedOf(app)), K::hide);
    EXPECT_NE(last("plan.handMove").find("the divider's drag: " + app + ": Main Stage -> Row 1"), std::string::npos)
        << last("plan.handMove");
    // Unnamed items keep their place's side without an entry of their own.
    for (const auto& p : Census::placed()) {
        if (p.ours || p.bundle == bundle || p.bundle.empty()) continue;
        EXPECT_FALSE(PlanIndex(IconPlan::load(), false).mentions(p.bundle)) << p.app;
    }
}

TEST_F(HandMoveLearner, TheToggleFollowsAHandDraggedDividerOnceTheDropsSeatIsRead) {
    using OwnItems::separatorName;
    using OwnItems::toggleName;
    SeatStore::setSeat(separatorName, 943);
    SeatStore::setSeat(toggleName, 915);
    OwnItems::noteDividerWelds();
    int rebuilds = 0;
    const auto rebuildWas = SettingsBridge::rebuildHide;
    SettingsBridge::rebuildHide = [&] { ++rebuilds; };
    // The divider's drop, its seat (when it changes) read by the defaults at once.
    const auto learnAfter = [](double seconds, std::optional<double> dropSeat = std::nullopt) {
        HandMoves::learnDivider();
        if (dropSeat) SeatStore::setSeat(OwnItems::separatorName, *dropSeat);
        Clock::advance(HandMoves::settleSeconds);
        Clock::advance(seconds);
        landWalks();
    };

    // A person's drop whose seat reaches the defaults two seconds late.
    HandMoves::learnDivider();
    Clock::advance(HandMoves::settleSeconds);
    EXPECT_EQ(rebuilds, 0) << "nothing moved yet";
    Clock::advance(1);
    SeatStore::setSeat(separatorName, 1030);
    Clock::advance(1);
    landWalks();
    EXPECT_EQ(SeatStore::seat(toggleName), std::optional<double>(1030 - OwnItems::dividerPairGap));
    EXPECT_EQ(rebuilds, 1) << "the toggle is made anew at its seat";

    // A drop where the divider already sat: a few tries, then nothing.
    learnAfter(10);
    EXPECT_EQ(rebuilds, 1);

    // Carried right past its toggle, the divider stays as dropped: the
    // toggle coming back right of it would push it aside.
    learnAfter(10, 990);
    EXPECT_EQ(SeatStore::seat(toggleName), std::optional<double>(1030 - OwnItems::dividerPairGap));
    EXPECT_EQ(rebuilds, 1);
    // Dragged left again, away from its toggle, it takes the toggle along.
    learnAfter(0, 1070);
    EXPECT_EQ(SeatStore::seat(toggleName), std::optional<double>(1070 - OwnItems::dividerPairGap));
    EXPECT_EQ(rebuilds, 2);

    // The app's own move of the divider takes nothing along here.
    HandMoves::lastSyntheticMoveAt = Clock::wall();
    learnAfter(10, 1100);
    EXPECT_EQ(SeatStore::seat(toggleName), std::optional<double>(1070 - OwnItems::dividerPairGap));
    EXPECT_EQ(rebuilds, 2);
    SettingsBridge::rebuildHide = rebuildWas;
}

TEST_F(HandMoveLearner, ADividerDroppedWhereItsTogglesPlaceLiesUnderTheNotchKeepsBothWhereTheyShow) {
    using OwnItems::separatorName;
    using OwnItems::toggleName;
    const auto gap = OwnItems::notchGap();
    ASSERT_TRUE(gap) << "the laptop's bar has its notch";
    int rebuilds = 0;
    const auto rebuildWas = SettingsBridge::rebuildHide;
    SettingsBridge::rebuildHide = [&] { ++rebuilds; };
    const auto dividerItem = [] {
        for (const auto& i : Census::menuBarItems())
            if (i.identifier == separatorName) return i.frame;
        return platform::Rect{};
    };
    // The person's Command-drag of the divider, dropped at x.
    const auto dragDividerTo = [&](double x) {
        const auto d = dividerItem();
        auto send = [](ev::EventType type, platform::Point at) {
            auto e = ev::Event::mouse(nullptr, type, at);
            e.flags = ev::kFlagCommand;
            ev::personEvent(e);
        };
        send(ev::EventType::LeftMouseDown, {d.midX(), d.minY() + 10});
        send(ev::EventType::LeftMouseUp, {x, d.minY() + 10});
        SeatStore::ownDefaults().synchronize();
    };
    // The item whose right half lies just left of the notch: a drop there
    // puts the divider right of it, its toggle's place in the notch.
    std::optional<platform::Rect> besideNotch;
    for (const auto& i : Census::menuBarItems())
        if (i.pid != platform::host::pid() && i.frame.maxX() < gap->minX && i.frame.maxX() > gap->minX - 30)
            besideNotch = i.frame;
    ASSERT_TRUE(besideNotch) << "an item ends just left of the notch";
    SeatStore::setSeat(toggleName, *SeatStore::seat(separatorName) - OwnItems::dividerPairGap);
    OwnItems::noteDividerWelds();
    const double toggleWas = *SeatStore::seat(toggleName);

    dragDividerTo(besideNotch->maxX() - 2);
    const auto dropped = dividerItem();
    ASSERT_LT(dropped.maxX(), gap->minX) << "the divider sits left of the notch";
    const double dropSeat = *SeatStore::seat(separatorName);
    ASSERT_GT(dropSeat, toggleWas + OwnItems::dividerPairGap) << "dragged left, off its toggle";
    HandMoves::learnDivider();
    Clock::advance(HandMoves::settleSeconds);
    landWalks();
    Clock::advance(HandMoves::settleSeconds);
    EXPECT_EQ(SeatStore::seat(toggleName), toggleWas) << "the toggle stays where it shows";
    EXPECT_EQ(SeatStore::seat(separatorName), dropSeat) << "the divider stays where it was dropped";
    EXPECT_EQ(dividerItem().minX(), dropped.minX());
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(count("curtain.toggleStays"), 1);
    EXPECT_NE(last("curtain.toggleStays").find("reaches under the notch"), std::string::npos)
        << last("curtain.toggleStays");

    // The launch's weld and the keeper's repair read the pair by the same
    // rule: neither moves either half.
    EXPECT_TRUE(OwnItems::enforceDividerPairs().empty());
    EXPECT_TRUE(OwnItems::repairDividerPairs({separatorName}).empty());
    EXPECT_EQ(SeatStore::seat(toggleName), toggleWas);
    EXPECT_EQ(SeatStore::seat(separatorName), dropSeat);
    SettingsBridge::rebuildHide = rebuildWas;
}

TEST_F(HandMoveLearner, AnAppWithTwoItemsOrABarWithoutADividerChangesNothing) {
    const IconPlan before = IconPlan::load();
    std::string kestrelo;
    for (const auto& p : Census::placed())
        if (p.app == "Kestrelo") kestrelo = p.bundle;
    ASSERT_FALSE(kestrelo.empty());
    HandMoves::record({kestrelo}, Clock::wall(), true);
    landWalks();
    EXPECT_EQ(IconPlan::load(), before);
    EXPECT_EQ(count("plan.handMove"), 0);

    for (const auto& item : server().bar().items)
        if (item.autosave == OwnItems::separatorName) {
            ASSERT_TRUE(server().removeItem(item.serial));
        }
    HandMoves::record({bundle}, Clock::wall(), false);
    landWalks();
    EXPECT_EQ(last("plan.handMove.skipped"), "plan.handMove.skipped  NOT MEASURED: no divider on the bar");
    EXPECT_EQ(IconPlan::load(), before);
}

} // namespace
