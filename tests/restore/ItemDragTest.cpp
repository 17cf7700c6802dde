// Synthetic item drags: the drop target, the drag's path, the person taking
// over, the idle gate and the futility memory.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/restore/RestoreTestSupport.hpp"

using namespace orv;
namespace ev = platform::events;

namespace {

TEST(ItemDragRules, DropTargets) {
    const std::vector<ItemDrag::Neighbour> both = {{10, 500}, {30, 400}};
    EXPECT_EQ(ItemDrag::targetX(20, both, std::nullopt), 450);
    EXPECT_EQ(ItemDrag::targetX(20, {{30, 400}}, std::nullopt), 440);
    EXPECT_EQ(ItemDrag::targetX(20, {{10, 500}}, std::nullopt), 480);
    EXPECT_EQ(ItemDrag::targetX(20, {}, 300.0), 280);
    EXPECT_FALSE(ItemDrag::targetX(20, {}, std::nullopt));
    EXPECT_EQ(ItemDrag::targetX(20, {{10, 500}, {10, 600}}, std::nullopt), 480) << "the first of equals decides";
    EXPECT_EQ(ItemDrag::targetX(20, {{20, 900}, {10, 500}}, std::nullopt), 480) << "an equal value is ignored";
}

TEST(ItemDragRules, PathAndIntervention) {
    EXPECT_EQ(ItemDrag::dragSteps({500, 12}, 600), 12);
    EXPECT_EQ(ItemDrag::dragSteps({1000, 12}, 400), 30);
    EXPECT_EQ(ItemDrag::dragStart(platform::Rect({-10, 0}, {24, 24})).x, 4);
    EXPECT_EQ(ItemDrag::dragStart(platform::Rect({100, 0}, {24, 24})).x, 112);
    // The drag's own first move does not count; a move 0.5 s in does.
    EXPECT_FALSE(ItemDrag::personIntervened(0.5, 0.5, 100, 100));
    EXPECT_TRUE(ItemDrag::personIntervened(0.5, 0.0, 100, 100));
    EXPECT_TRUE(ItemDrag::personIntervened(0.5, 100, 0.1, 100));
    EXPECT_TRUE(ItemDrag::personIntervened(0.5, 100, 100, 0.2));
}

TEST(ItemDragRules, IdleGateAndReadableBar) {
    EXPECT_FALSE(ItemDrag::mayPostSyntheticInput(false, 299.9, ItemDrag::idleFloor));
    EXPECT_TRUE(ItemDrag::mayPostSyntheticInput(false, 300.0, ItemDrag::idleFloor));
    EXPECT_TRUE(ItemDrag::mayPostSyntheticInput(true, 0, ItemDrag::idleFloor));
    EXPECT_TRUE(ItemDrag::barReadable(4, 0));
    EXPECT_FALSE(ItemDrag::barReadable(5, 0));
    EXPECT_TRUE(ItemDrag::barReadable(12, 1));
    EXPECT_EQ(ItemDrag::futileAfter({"a", "b"}, {"b", "c"}, {"d"}), (std::set<std::string>{"b", "d"}));
}

class ItemDragOnTheMac : public orvtest::PositionsTest {
protected:
    void TearDown() override {
        ItemDrag::fastRouteExecutor = nullptr;
        orvtest::PositionsTest::TearDown();
    }
    // Dropbox's drag 200 pt to the left once the idle gate is open, its fast
    // route's job kept in held_ instead of run, nothing posted yet.
    std::optional<ItemDrag::Run> dropboxRunWithTheFastRouteHeld() {
        platform::Clock::advance(ItemDrag::idleFloor + 10);
        const auto items = Census::menuBarItems();
        const auto* dropbox = orvtest::findItem(items, "Dropbox");
        if (!dropbox) return std::nullopt;
        ItemDrag::fastRouteExecutor = [this](std::function<void()> job) { held_.push_back(std::move(job)); };
        ev::clearPostLog();
        return ItemDrag::Run({dropbox->frame, "com.getdropbox.dropbox", dropbox->label}, dropbox->x() - 200);
    }
    std::vector<std::function<void()>> held_;
};

// The fast route (a walk and an item move, with their waits) runs away from
// the main thread: until it answers, each step hands back a pause at once,
// with nothing posted by the caller's thread, and the app's own move counts
// as under way; its answer then ends the run.
TEST_F(ItemDragOnTheMac, TheFastRouteRunsAwayFromTheMainThreadWhileTheRunAnswersPauses) {
    auto made = dropboxRunWithTheFastRouteHeld();
    ASSERT_TRUE(made) << "no Dropbox item on the bar";
    ItemDrag::Run& run = *made;
    auto& held = held_;
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const auto pause = run.step();
        ASSERT_TRUE(pause);
        EXPECT_GT(*pause, 0) << "a real pause: the loop turns";
        EXPECT_TRUE(HandMoves::ownMoveUnderWay());
    }
    ASSERT_EQ(held.size(), 1u) << "one job, handed over once";
    EXPECT_TRUE(ev::postLog().empty()) << "nothing posted before the job ran";
    std::thread worker(held.front());
    worker.join();
    while (const auto pause = run.step()) platform::Clock::advance(*pause);
    EXPECT_EQ(run.result(), ItemDrag::DragResult::landedFast);
    EXPECT_FALSE(HandMoves::ownMoveUnderWay());
    EXPECT_FALSE(ev::postLog().empty()) << "the job's move posted the drag";
}

// A fast route that never answers does not hold the run, nor the pass that
// steps it, for ever: the run gives up on it, lets go of the app's own move
// and has posted nothing.
TEST_F(ItemDragOnTheMac, AFastRouteThatNeverAnswersIsGivenUp) {
    auto made = dropboxRunWithTheFastRouteHeld();
    ASSERT_TRUE(made) << "no Dropbox item on the bar";
    ItemDrag::Run& run = *made;
    auto& held = held_;
    const double start = platform::Clock::uptime();
    int steps = 0;
    while (const auto pause = run.step()) {
        ASSERT_LT(++steps, 10'000) << "the run never ended";
        platform::Clock::advance(*pause);
    }
    EXPECT_EQ(run.result(), ItemDrag::DragResult::lost);
    EXPECT_GE(platform::Clock::uptime() - start, ItemDrag::fastRouteLimit);
    EXPECT_LT(platform::Clock::uptime() - start, ItemDrag::fastRouteLimit + 1);
    EXPECT_FALSE(HandMoves::ownMoveUnderWay());
    EXPECT_TRUE(ev::postLog().empty());
    EXPECT_EQ(held.size(), 1u);
}

// A drop at the screen's left edge, where stranded items sit, gives the item
// nowhere to go: the run is one Command-drag, with no fast route before it.
TEST_F(ItemDragOnTheMac, ADropAtTheEdgeIsOneCommandDrag) {
    for (const auto& [x, edge] : std::vector<std::pair<double, bool>>{{-5, true}, {2, true}, {2.5, false}, {300, false}})
        EXPECT_EQ(ItemDrag::dropsAtEdge(x), edge) << x;
    platform::Clock::advance(ItemDrag::idleFloor + 10);
    const auto items = Census::menuBarItems();
    const auto* dropbox = orvtest::findItem(items, "Dropbox");
    ASSERT_TRUE(dropbox);
    int jobs = 0;
    ItemDrag::fastRouteExecutor = [&](std::function<void()>) { ++jobs; };
    ev::clearPostLog();
    ItemDrag::Run run({dropbox->frame, "com.getdropbox.dropbox", dropbox->label}, -5, false,
                      ItemDrag::Way::commandDragOnly);
    while (const auto pause = run.step()) platform::Clock::advance(*pause);
    EXPECT_EQ(run.result(), ItemDrag::DragResult::posted);
    EXPECT_EQ(jobs, 0) << "no fast route";
    int presses = 0, lifts = 0;
    for (const auto& r : ev::postLog()) {
        presses += r.event.type == ev::EventType::LeftMouseDown;
        lifts += r.lifted;
    }
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(lifts, 1);
}

TEST_F(ItemDragOnTheMac, APersonsInputResetsTheIdleTime) {
    platform::Clock::advance(400);
    EXPECT_GE(ItemDrag::secondsSinceLastInput(), ItemDrag::idleFloor);
    for (bool down : {true, false}) ev::personEvent(ev::Event::keyboard(nullptr, 49, down));
    EXPECT_LT(ItemDrag::secondsSinceLastInput(), 1);
    EXPECT_FALSE(ItemDrag::mayPostSyntheticInput(false, ItemDrag::secondsSinceLastInput(), ItemDrag::idleFloor));
}

TEST_F(ItemDragOnTheMac, ALostItemIsNotDraggedFromItsOldPlace) {
    ev::clearPostLog();
    // Seen once, but the item is not on the bar any more: nothing is posted.
    const auto r = ItemDrag::drag({platform::Rect({5, 0}, {36, 24}), "com.example.gone", "Gone"}, 800);
    EXPECT_EQ(r, ItemDrag::DragResult::lost);
    EXPECT_TRUE(ev::postLog().empty());
}

TEST_F(ItemDragOnTheMac, TheFutilityMemory) {
    const std::string path = ItemDrag::futileStore();
    EXPECT_EQ(path, SUPPORT_DIR + "/drag-futility.json");
    EXPECT_TRUE(ItemDrag::dragProvenFutile().empty());
    const double t = platform::Clock::wall();
    const auto file = [&] { return nlohmann::json::parse(platform::fs::readFile(path).value_or("")); };
    ItemDrag::recordDragOutcome({"b", "a", "z"}, {"b", "a"});
    EXPECT_EQ(file(), (nlohmann::json{{"a", t}, {"b", t}}));
    EXPECT_FALSE(ItemDrag::mayDrag("a", ItemDrag::dragProvenFutile()));
    EXPECT_TRUE(ItemDrag::mayDrag("z", ItemDrag::dragProvenFutile()));
    // Identifiers only enter: a later outcome without them keeps them.
    ItemDrag::recordDragOutcome({"a"}, {});
    EXPECT_EQ(file(), (nlohmann::json{{"a", t}, {"b", t}}));
    EXPECT_EQ(ItemDrag::futileLoads(), 1) << "the file is read once";

    // Read once per process: a change on disk is not seen by this process.
    ASSERT_TRUE(platform::fs::writeOwnFile(path, R"({"q":1})").ok);
    EXPECT_EQ(ItemDrag::dragProvenFutile(), (std::set<std::string>{"a", "b"}));

    // A damaged file reads empty and is kept aside, not overwritten.
    ItemDrag::resetFutileForTests();
    ASSERT_TRUE(platform::fs::writeOwnFile(path, R"({"a":"x"})").ok);
    EXPECT_TRUE(ItemDrag::dragProvenFutile().empty());
    ItemDrag::recordDragOutcome({"c"}, {"c"});
    EXPECT_EQ(file(), (nlohmann::json{{"c", t}}));
    int aside = 0;
    for (const auto& n : platform::fs::listNames(SUPPORT_DIR)) aside += n.rfind("drag-futility.json.damaged-", 0) == 0;
    EXPECT_EQ(aside, 1);
}

// A proof grows stale: a week after it an app's items may be dragged again;
// a list of identifiers alone (the file's older form) reads as proven now;
// the person's request or a new setup forgets them all.
TEST_F(ItemDragOnTheMac, FutilityExpiresAndIsForgotten) {
    const std::string path = ItemDrag::futileStore();
    const double now = platform::Clock::wall();
    ASSERT_TRUE(platform::fs::writeOwnFile(path, nlohmann::json{{"old", now - ItemDrag::futileLifetime}, {"new", now - 60}}.dump()).ok);
    EXPECT_EQ(ItemDrag::loadFutile(), std::set<std::string>{"new"});
    ASSERT_TRUE(platform::fs::writeOwnFile(path, R"(["a","b"])").ok);
    EXPECT_EQ(ItemDrag::loadFutile(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(ItemDrag::dragProvenFutile(), (std::set<std::string>{"a", "b"}));
    platform::Clock::advance(ItemDrag::futileLifetime - 1);
    EXPECT_EQ(ItemDrag::loadFutile(), (std::set<std::string>{"a", "b"})) << "an older list reads as proven when read";

    ItemDrag::forgetFutile("a test");
    EXPECT_TRUE(ItemDrag::dragProvenFutile().empty());
    EXPECT_FALSE(platform::fs::exists(path));
    EXPECT_NE(eventLogText().find("drag.futility.forgotten"), std::string::npos);
}

// A pass writes the futility memory behind: this process reads it at once,
// and a forgetting after it lands after it, so the file stays forgotten.
TEST_F(ItemDragOnTheMac, AFutilityWrittenBehindIsForgottenInTurn) {
    const std::string path = ItemDrag::futileStore();
    {
        const StoredFile::WritesBehind behind;
        ItemDrag::recordDragOutcome({"a", "b"}, {"a"});
    }
    EXPECT_EQ(ItemDrag::loadFutile(), std::set<std::string>{"a"});
    ItemDrag::forgetFutile("a test");
    EXPECT_TRUE(ItemDrag::dragProvenFutile().empty());
    platform::fs::WriteBehind::drain();
    EXPECT_FALSE(platform::fs::exists(path));
    EXPECT_TRUE(ItemDrag::loadFutile().empty());
}

// The app's own drag is not the person's input: the idle time runs on from
// before it; the person's input after it counts at once.
TEST_F(ItemDragOnTheMac, TheAppsOwnDragIsNotThePersonsInput) {
    platform::Clock::advance(ItemDrag::idleFloor + 10);
    const auto items = Census::menuBarItems();
    const auto* dropbox = orvtest::findItem(items, "Dropbox");
    ASSERT_TRUE(dropbox);
    ev::clearPostLog();
    const auto r = ItemDrag::drag({dropbox->frame, "com.getdropbox.dropbox", dropbox->label}, dropbox->x() - 200);
    ASSERT_NE(r, ItemDrag::DragResult::lost);
    ASSERT_FALSE(ev::postLog().empty()) << "the drag posted its events";
    EXPECT_GE(ItemDrag::secondsSinceLastInput(), ItemDrag::idleFloor + 10);
    platform::Clock::advance(1);
    for (bool down : {true, false}) ev::personEvent(ev::Event::keyboard(nullptr, 49, down));
    EXPECT_LT(ItemDrag::secondsSinceLastInput(), 1);
}

// A drag made a step at a time posts its events across its steps, each
// answering a pause, so that its caller can let the run loop turn between
// them; the person's input in such a pause abandons it.
TEST_F(ItemDragOnTheMac, ADragMadeAStepAtATimeGivesWayBetweenItsSteps) {
    platform::Clock::advance(ItemDrag::idleFloor + 10);
    struct Case {
        const char* name;
        bool personTypes;
        ItemDrag::DragResult want;
    } cases[] = {
        {"left alone", false, ItemDrag::DragResult::posted},
        {"the person types meanwhile", true, ItemDrag::DragResult::abandoned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto items = Census::menuBarItems();
        const auto* dropbox = orvtest::findItem(items, "Dropbox");
        ASSERT_TRUE(dropbox);
        // Seen 15 points off where it sits: the fast route finds nothing
        // there, the drag starts from where the item is found again.
        const platform::Rect seen = dropbox->frame.offsetBy(15, 0);
        ev::clearPostLog();
        ItemDrag::Run run({seen, "com.getdropbox.dropbox", dropbox->label}, dropbox->x() - 200);
        std::vector<size_t> postedAfter; // events posted by the end of each step
        while (const auto pause = run.step()) {
            postedAfter.push_back(ev::postLog().size());
            platform::Clock::advance(*pause);
            if (c.personTypes && postedAfter.size() == 6) ev::personEvent(ev::Event::keyboard(nullptr, 49, true));
        }
        EXPECT_EQ(run.result(), c.want);
        ASSERT_GE(postedAfter.size(), 6u) << "the drag took steps";
        EXPECT_LT(postedAfter[1], postedAfter.back()) << "events were posted across the steps";
        EXPECT_FALSE(run.step()) << "an ended drag stays ended";
        platform::Clock::advance(1);
    }
}

} // namespace
