// Realizing the followed layout: the idle clock, the order the bar follows
// and its one-off orders, the relaunch wait, the order pass's end and the
// seat arithmetic beside the button, on virtual time. Without the
// Accessibility grant every bar reading answers nothing at once, so a pass
// runs its whole chain synchronously.
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/restore/LayoutRestore.hpp"
#include "Orvelline/restore/PlanReturn.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/layoutsync/LayoutSyncTestSupport.hpp"

using namespace layouttest;
using LS::OrderSource;

namespace {

const bool forgetRealization = orvtest::forgetBeforeEachTest([] { orv::LayoutSync::resetRealizationForTests(); });

class Realizing : public LayoutSyncTest {
protected:
    void SetUp() override {
        LayoutSyncTest::SetUp();
        LS::resetRealizationForTests();
        orv::LayoutRestore::running = false;
        orv::LayoutRestore::realizeDeferred = false;
    }
    void TearDown() override {
        LS::resetRealizationForTests();
        orv::LayoutRestore::running = false;
        orv::LayoutRestore::realizeDeferred = false;
        LayoutSyncTest::TearDown();
    }
    static LS::Realization& r() { return LS::realization(); }
    static void personTypes() {
        for (bool down : {true, false})
            platform::events::personEvent(platform::events::Event::keyboard(nullptr, 49, down));
    }
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    static constexpr const char* waiting = "waiting for 300s of idle before moving icons";
    // Publishes a layout with a Main Stage order, from this Mac or another.
    void publishOrder(std::vector<std::string> order, bool fromHere, double at = 100) {
        auto l = layout(plan({"a"}, {}), at, fromHere ? LS::deviceID() : "OTHER-MAC", fromHere ? "Here" : "Studio");
        l.mainOrder = std::move(order);
        ASSERT_TRUE(LS::write(l));
    }
};

TEST_F(Realizing, TwoArmsTenSecondsApartLeaveOneTickChain) {
    personTypes();
    LS::armRealize();
    platform::Clock::advance(10);
    LS::armRealize();
    const double armedAt = platform::Clock::uptime();
    EXPECT_EQ(r().realizeDeadline, armedAt + 14400);
    platform::Clock::advance(15); // the first chain's tick: stale
    EXPECT_EQ(r().realizeWaits, 0);
    platform::Clock::advance(10); // 25 s after the second arm
    EXPECT_EQ(r().realizeWaits, 1);
    platform::Clock::advance(60);
    EXPECT_EQ(r().realizeWaits, 2) << "one tick a minute, not two";
    EXPECT_EQ(count(events(), waiting), 1u);
}

TEST_F(Realizing, ArmedAndWaitingItWakesOnceAMinuteAndHoldsOneTimer) {
    // At rest the idle clock is the realization's only cost: one timer, one
    // wake-up a minute, nothing queued beside it.
    personTypes();
    const size_t before = platform::MainLoop::pendingCount();
    LS::armRealize();
    EXPECT_EQ(platform::MainLoop::pendingCount(), before + 1);
    platform::Clock::advance(25);
    ASSERT_EQ(r().realizeWaits, 1);
    for (int minute = 1; minute <= 10; ++minute) {
        personTypes();
        platform::Clock::advance(60);
        EXPECT_EQ(r().realizeWaits, 1 + minute);
        EXPECT_EQ(platform::MainLoop::pendingCount(), before + 1) << "minute " << minute;
    }
    EXPECT_TRUE(r().realizePending);
}

TEST_F(Realizing, TheWaitingSentenceIsWrittenOncePerArm) {
    LS::armRealize();
    for (int minute = 0; minute < 4; ++minute) {
        personTypes();
        platform::Clock::advance(60);
    }
    EXPECT_GE(r().realizeWaits, 3);
    EXPECT_EQ(count(events(), waiting), 1u);
    LS::armRealize();
    personTypes();
    platform::Clock::advance(30);
    EXPECT_EQ(count(events(), waiting), 2u);
    EXPECT_TRUE(r().realizePending);
}

TEST_F(Realizing, IdleOfExactlyTheFloorCountsAsIdle) {
    personTypes();
    platform::Clock::advance(275);
    r().rowReserved = true; // a pass owns the bar: starting only marks a rerun
    LS::armRealize();
    platform::Clock::advance(25);
    EXPECT_FALSE(r().realizePending);
    EXPECT_TRUE(r().rowRerun) << "the tick at 300 s of idle started the realization";
    EXPECT_EQ(count(events(), waiting), 0u);
}

TEST_F(Realizing, GivesUpFourHoursAfterTheArmWhileTheMacStaysInUse) {
    LS::armRealize();
    for (int minute = 0; minute < 241; ++minute) {
        personTypes();
        platform::Clock::advance(60);
    }
    const std::string gaveUp =
        "gave up after 4 hours without an idle minute; the plan is saved and the next adoption or login retries";
    EXPECT_EQ(count(events(), gaveUp), 1u);
    EXPECT_FALSE(r().realizePending);
    const int waits = r().realizeWaits;
    personTypes();
    platform::Clock::advance(600);
    EXPECT_EQ(r().realizeWaits, waits) << "the chain ended";
    LS::armRealize();
    EXPECT_EQ(r().realizeDeadline, platform::Clock::uptime() + 14400) << "a later arm starts a new window";
}

TEST_F(Realizing, WithoutAccessibilityTheRealizationIsDropped) {
    revokeAccessibility();
    LS::armRealize();
    platform::Clock::advance(25);
    EXPECT_FALSE(r().realizePending);
    EXPECT_EQ(count(events(), "skipped: accessibility is off, so icons cannot be moved"), 1u);
}

TEST_F(Realizing, StartingWhileSomethingOwnsTheBarOnlyMarksARerun) {
    r().rowReserved = true;
    LS::realizeNow();
    EXPECT_TRUE(r().rowRerun);
    r() = {};

    r().orderPass = std::make_shared<LS::OrderPass>();
    LS::realizeNow();
    EXPECT_TRUE(r().orderPass->rerun);
    EXPECT_FALSE(r().rowReserved);
    r() = {};

    orv::LayoutRestore::running = true;
    LS::realizeNow();
    EXPECT_TRUE(orv::LayoutRestore::realizeDeferred);
    EXPECT_FALSE(r().rowReserved);
    EXPECT_FALSE(LS::passInFlight());
}

TEST_F(Realizing, OwnReadoutsAloneRunOnlyTheReadoutStepsForThisMacsOwnOrder) {
    revokeAccessibility();
    publishOrder({orv::StageOrder::buttonKey, "com.a", "com.b"}, true);
    r().ownReadoutsPending = true;
    LS::realizeNow();
    EXPECT_FALSE(r().ownReadoutsPending);
    EXPECT_EQ(r().orderPass, nullptr) << "the pass ended with its chain";
    const auto log = events();
    EXPECT_EQ(count(log, "readouts: NOT MEASURED, the Main Stage could not be read"), 1u) << log;
    EXPECT_EQ(count(log, "layout.realize"), 0u) << "rows are left alone: " << log;
}

TEST_F(Realizing, OwnReadoutsWithAFollowingSourceRunTheWholeRealization) {
    revokeAccessibility();
    publishOrder({"com.a", "com.b"}, false);
    r().ownReadoutsPending = true;
    LS::realizeNow();
    EXPECT_FALSE(r().ownReadoutsPending);
    EXPECT_FALSE(LS::passInFlight());
    const auto log = events();
    EXPECT_EQ(count(log, "NOT MEASURED: the bar could not be read"), 1u) << log;
    EXPECT_EQ(count(log, "NOT MEASURED: Orvelline could not read the Main Stage"), 1u) << log;
}

TEST_F(Realizing, TheOrderSourceIsThePendingOrderThenTheSharedLayout) {
    EXPECT_EQ(LS::orderSource(), std::nullopt);
    publishOrder({"com.a", orv::StageOrder::buttonKey}, false);
    auto src = LS::orderSource();
    ASSERT_TRUE(src);
    EXPECT_TRUE(src->follow) << "another Mac's order is followed";
    EXPECT_EQ(src->label, "Studio");
    EXPECT_EQ(src->order, (std::vector<std::string>{orv::StageOrder::buttonKey, "com.a"})) << "button first";

    publishOrder({"com.a", "com.b"}, true, 200);
    src = LS::orderSource();
    ASSERT_TRUE(src);
    EXPECT_FALSE(src->follow) << "this Mac's own order";

    LS::setPendingLocal(OrderSource({"com.x", "com.y"}, "elsewhere", 5, true, "another-setup"));
    EXPECT_EQ(LS::orderSource()->label, "Here") << "a pending order for another setup is skipped";
    EXPECT_TRUE(r().pendingLocal) << "and stays pending";
    LS::setPendingLocal(OrderSource({"com.x", "com.y"}, "a put-back", 5, true));
    EXPECT_EQ(LS::orderSource()->label, "a put-back");
}

TEST_F(Realizing, AOneOffOrderReportsOnceWhetherAPassMetIt) {
    std::vector<std::pair<std::string, bool>> heard;
    const auto done = [&](std::string who) { return [&heard, who](bool landed) { heard.emplace_back(who, landed); }; };

    LS::followOnce({"com.a", "com.b"}, "first", "", done("first"));
    EXPECT_TRUE(r().realizePending);
    LS::followOnce({"com.b", "com.a"}, "second", "", done("second"));
    ASSERT_EQ(heard.size(), 1u) << "the superseded order hears back";
    EXPECT_EQ(heard[0], std::make_pair(std::string("first"), false));

    const double stamp = r().pendingLocal->stamp;
    LS::finishPending(stamp + 1);
    EXPECT_TRUE(r().pendingLocal) << "another stamp changes nothing";
    LS::finishPending(stamp);
    EXPECT_FALSE(r().pendingLocal);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], std::make_pair(std::string("second"), true));

    LS::followOnce({"com.a", "com.b"}, "third", "", done("third"));
    LS::setPendingLocal(std::nullopt); // cleared from outside before any pass
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2], std::make_pair(std::string("third"), false));
    LS::setPendingLocal(std::nullopt);
    EXPECT_EQ(heard.size(), 3u) << "called once";
}

TEST_F(Realizing, TheQuietGatesGiveUpWhileThePersonKeepsTyping) {
    std::optional<bool> waited, until;
    personTypes();
    LS::waitForQuiet(platform::Clock::uptime(), [&](bool q) { waited = q; });
    LS::whenQuiet(platform::Clock::uptime() + 3, [&](bool q) { until = q; });
    for (int i = 0; i < 12 && !waited; ++i) {
        personTypes();
        platform::Clock::advance(0.25);
    }
    EXPECT_EQ(waited, false);
    EXPECT_EQ(until, false);

    waited.reset();
    platform::Clock::advance(2);
    LS::waitForQuiet(platform::Clock::uptime(), [&](bool q) { waited = q; });
    EXPECT_EQ(waited, true) << "quiet now answers at once";
}

TEST_F(Realizing, TheOrderPassEndsWithRetriesOnlyForMovesThatMissed) {
    revokeAccessibility(); // the summary's reading answers nothing
    const auto finish = [&](std::vector<std::string> left, bool interrupted) {
        auto pass = std::make_shared<LS::OrderPass>();
        pass->src = OrderSource({"com.a", "com.b"}, "Studio", 7, true);
        pass->left = std::move(left);
        pass->interrupted = interrupted;
        r().orderPass = pass;
        LS::finishOrderPass();
        EXPECT_EQ(r().orderPass, nullptr);
        return pass;
    };
    finish({"com.a (not on the Main Stage now)"}, false);
    EXPECT_EQ(r().orderRetries.count(7), 0u) << "an item that left the stage is no reason to retry";

    for (int pass = 1; pass <= 3; ++pass) finish({"Dropbox (macOS did not accept the drag.)"}, false);
    EXPECT_EQ(r().orderRetries[7], 3);
    platform::Clock::advance(600);
    EXPECT_TRUE(r().realizePending) << "the retries came due";
    EXPECT_EQ(r().realizeGeneration, 2) << "two retries armed, the third pass scheduled none";

    r() = {};
    LS::followOnce({"com.a", "com.b"}, "put-back", "", [](bool) {});
    const double stamp = r().pendingLocal->stamp;
    auto pass = std::make_shared<LS::OrderPass>();
    pass->src = *r().pendingLocal;
    pass->interrupted = true;
    pass->left = {"com.a (the Mac came back into use)"};
    r().realizePending = false;
    r().orderPass = pass;
    LS::finishOrderPass();
    EXPECT_TRUE(r().realizePending) << "an interrupted pass re-arms";
    EXPECT_TRUE(r().pendingLocal) << "and does not meet its pending order";

    pass = std::make_shared<LS::OrderPass>();
    pass->src = *r().pendingLocal;
    r().orderPass = pass;
    LS::finishOrderPass();
    ASSERT_TRUE(r().pendingLocal) << "a pass whose end could not be read did not meet the order";
    EXPECT_EQ(r().pendingLocal->stamp, stamp);
    const auto log = events();
    EXPECT_NE(log.find("0 icons shared with put-back; moved 0 into put-back's order: ; left 1: com.a (the Mac came "
                       "back into use); still out of order: NOT MEASURED"),
              std::string::npos)
        << log;
}

TEST_F(Realizing, AnOrderIsFollowedOnlyWhenItIsAnotherMacsOrForced) {
    revokeAccessibility();
    publishOrder({"com.a", "com.b"}, true);
    LS::reorderMain();
    EXPECT_EQ(count(events(), "layout.order"), 0u) << "this Mac's own order is not followed";

    LS::forceOrderOnce() = true;
    LS::reorderMain();
    EXPECT_EQ(count(events(), "NOT MEASURED: Orvelline could not read the Main Stage"), 1u) << "a forced pass ran";
    EXPECT_TRUE(LS::forceOrderOnce()) << "and stays forced when the stage could not be read";

    LS::forceOrderOnce() = false;
    publishOrder({orv::StageOrder::buttonKey}, false, 300);
    LS::reorderMain();
    EXPECT_EQ(count(events(), "NOT MEASURED: Orvelline could not read the Main Stage"), 1u) << "one key: no pass";

    publishOrder({"com.a", "com.b"}, false, 400);
    r().rowReserved = true;
    LS::reorderMain();
    EXPECT_TRUE(r().rowRerun) << "a row pass owns the bar";
}

TEST_F(Realizing, ARefusedRowWaitsOnlyWhileItsAppKeepsTheSameProcess) {
    const std::string id = "com.getdropbox.dropbox\x01" "Dropbox";
    const std::string structural = "Dropbox and Wi-Fi are not on the same bar; nothing was moved.";
    const std::string timing = "macOS did not accept the drag. It will take its place at that app's next launch.";
    LS::RelaunchWait::note(id, 41, timing);
    EXPECT_FALSE(LS::RelaunchWait::waiting(id, 41)) << "a timing miss is retried";
    LS::RelaunchWait::note(id, std::nullopt, structural);
    EXPECT_FALSE(LS::RelaunchWait::waiting(id, 41)) << "no pid, nothing remembered";
    LS::RelaunchWait::note(id, 41, structural);
    struct Row {
        const char* what;
        std::optional<int32_t> pid;
        bool waits;
    } rows[] = {{"the same process", 41, true}, {"relaunched", 42, false}, {"quit", std::nullopt, false}};
    for (const auto& row : rows) EXPECT_EQ(LS::RelaunchWait::waiting(id, row.pid), row.waits) << row.what;
    const LS::RelaunchWait::Table empty;
    EXPECT_FALSE(LS::RelaunchWait::waiting(id, 41, &empty));
    LS::RelaunchWait::clear(id);
    EXPECT_FALSE(LS::RelaunchWait::waiting(id, 41)) << "forgotten after it landed";
    EXPECT_EQ(LS::RelaunchWait::pid(""), std::nullopt);
}

TEST_F(Realizing, TheRetrySelfTestPassesAndSaysSoWhenItsControlFails) {
    const std::string kept = "com.kept\x01Kept";
    LS::RelaunchWait::note(kept, 7, "Kept and Orvelline are not on the same bar; nothing was moved.");
    std::vector<std::string> lines;
    const auto out = [&](const std::string& line) { lines.push_back(line); };
    EXPECT_TRUE(LS::RelaunchWait::selfTest(out));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "PASS  a row refused for another bar strip waits while its app keeps the same process");
    EXPECT_EQ(lines[4], "PASS  a row that later lands is forgotten");
    EXPECT_EQ(lines[5], "REALIZE RETRY SELFTEST PASSED");

    lines.clear();
    EXPECT_FALSE(LS::RelaunchWait::selfTest(out, "Drovik and Orvelline are not on the same bar; nothing was moved."));
    EXPECT_EQ(lines.back(), "REALIZE RETRY SELFTEST FAILED");
    EXPECT_EQ(lines[3].rfind("FAIL  control:", 0), 0u) << lines[3];
    EXPECT_TRUE(LS::RelaunchWait::waiting(kept, 7)) << "the process's own table is put back";
    EXPECT_EQ(LS::RelaunchWait::refused().size(), 1u);
}

TEST_F(Realizing, SeatsKeepClearOfTheControlsAndLandBetweenTheirNeighbours) {
    struct Row {
        double x;
        double want;
    } rows[] = {{561, 574}, {530, 530}, {600, 600}};
    for (const auto& row : rows) EXPECT_EQ(LS::clearOfControls(row.x, 575, {573, 547}), row.want) << row.x;
    EXPECT_EQ(LS::clearOfControls(561, std::nullopt, {573, 547}), 561);
    EXPECT_EQ(LS::clearOfControls(561, 575, {}), 561);
    EXPECT_EQ(LS::seatBetween(273, 249), 261);

    orv::SeatStore::setSeat("orvelline.hide.separator", 659);
    orv::SeatStore::setSeat("orvelline.weather", 687);
    EXPECT_FALSE(LS::readoutOnStage("orvelline.weather"));
    orv::SeatStore::setSeat("orvelline.weather", 658);
    EXPECT_TRUE(LS::readoutOnStage("orvelline.weather"));
    EXPECT_FALSE(LS::readoutOnStage("orvelline.battery")) << "an unreadable seat is never on the stage";
}

TEST_F(Realizing, RoomOnTheMainStageLeavesTheButtonClearOfTheFloor) {
    const double floor = orv::PlanReturn::floorX();
    const auto button = [&](double left, double width) { return platform::Rect{left, 0, width, 24}; };
    EXPECT_TRUE(orv::PlanReturn::hasRoom(28, button(floor + 36, 24)));
    EXPECT_FALSE(orv::PlanReturn::hasRoom(28, button(floor + 35, 24)));
    EXPECT_FALSE(orv::PlanReturn::hasRoom(28, button(floor + 400, 0))) << "a button of no width";
    EXPECT_FALSE(orv::PlanReturn::hasRoom(28, std::nullopt));
    // An item of no measured width counts 28 against the room.
    EXPECT_EQ(LS::widthAgainstRoom(0), 28);
    EXPECT_EQ(LS::widthAgainstRoom(17), 17);
    EXPECT_TRUE(orv::PlanReturn::hasRoom(0, button(floor + 35, 24)));
    EXPECT_FALSE(orv::PlanReturn::hasRoom(LS::widthAgainstRoom(0), button(floor + 35, 24)));
}

TEST_F(Realizing, TheWatchdogDropsAStuckRowPassAndArmsTheNextIdleMinute) {
    bool heard = false;
    const auto stuck = [&] {
        r().rowReserved = true;
        r().rowGeneration += 1;
        r().rowPass = std::make_shared<LS::RowPass>();
        r().rowPass->then = [&](std::vector<std::string>, std::vector<std::string>) { heard = true; };
        LS::armRowWatchdog();
    };
    stuck();
    platform::Clock::advance(64);
    LS::armRowWatchdog(); // a step made progress: the clock starts again
    platform::Clock::advance(64);
    EXPECT_TRUE(r().rowReserved) << "65 s without progress have not passed yet";
    platform::Clock::advance(1.5);
    EXPECT_FALSE(r().rowReserved);
    EXPECT_EQ(r().rowPass, nullptr);
    EXPECT_FALSE(heard) << "a dropped pass never answers";
    EXPECT_TRUE(r().realizePending) << "the next idle minute retries";
    EXPECT_EQ(count(events(), "a row step made no progress for 65 s; the pass ended and the next idle minute retries"),
              1u);

    // A pass that ended in time is left alone by its watchdog.
    heard = false;
    LS::resetRealizationForTests();
    stuck();
    LS::rowFinish();
    platform::Clock::advance(70);
    EXPECT_TRUE(heard);
    EXPECT_EQ(count(events(), "a row step made no progress"), 1u);
}

} // namespace
