// The census walk over the simulated Mac: what it reads, its budget and
// per-element timeouts (virtual time), the gate, and the off-main walk.
#include <algorithm>
#include <set>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/CensusAwait.hpp"
#include "Orvelline/census/CensusServices.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Task.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;
using orvtest::findItem;

namespace {

class CensusWalk : public orvtest::BarTest {};

// A task that reads the bar through the awaitable and notes when it resumed.
platform::Task readFresh(std::vector<std::string>* order, size_t* items) {
    order->push_back("asked");
    const std::vector<BarItem> walked = co_await Census::freshItems();
    *items = walked.size();
    order->push_back("resumed");
}

TEST_F(CensusWalk, ReadsTheDefaultBarWithLabelsFramesAndOrder) {
    Census::Walk w = Census::walk(Census::walkBudget);
    ASSERT_FALSE(w.truncated);
    EXPECT_EQ(w.phantoms, 0);
    EXPECT_TRUE(w.onMainThread);

    const BarItem* dropbox = findItem(w.items, "Dropbox");
    ASSERT_NE(dropbox, nullptr);
    EXPECT_EQ(dropbox->label, "Dropbox");
    EXPECT_DOUBLE_EQ(dropbox->frame.minX(), 1196);
    EXPECT_DOUBLE_EQ(dropbox->frame.width(), 36);
    EXPECT_DOUBLE_EQ(dropbox->frame.minY(), 6); // the notched bar centres 24-point frames
    EXPECT_EQ(dropbox->pid, *pidOf("com.getdropbox.dropbox"));

    // An empty description falls back to the title; neither falls back to the app.
    const BarItem* quenlow = findItem(w.items, "Quenlow Performance");
    ASSERT_NE(quenlow, nullptr);
    EXPECT_EQ(quenlow->label, "CPU 12% MEM 61%");
    const BarItem* helper = findItem(w.items, "ChatGPTHelper");
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->label, "ChatGPTHelper");
    EXPECT_EQ(helper->identifier, "Item-0");
    EXPECT_EQ(findItem(w.items, "NordVPN")->identifier, "nordMenuBarItem");

    // Running-application order, then each extras bar's creation order.
    const auto kestrelo = std::count_if(w.items.begin(), w.items.end(), [](auto& i) { return i.app == "Kestrelo"; });
    EXPECT_EQ(kestrelo, 2);
    auto firstCC = std::find_if(w.items.begin(), w.items.end(), [](auto& i) { return i.app == "Control Center"; });
    ASSERT_NE(firstCC, w.items.end());
    EXPECT_EQ(firstCC->identifier, "com.apple.menuextra.clock");

    // The Web Content XPC process and the background tool without a bundle id
    // are never queried; Legacy Tool is queried and yields nothing.
    EXPECT_EQ(findItem(w.items, "Safari Web Content"), nullptr);
    EXPECT_EQ(findItem(w.items, "Legacy Tool"), nullptr);
    const int apps = int(server().runningApps().size());
    EXPECT_EQ(w.visited, apps - 2);
    EXPECT_LE(w.slowest.size(), 3u);
}

TEST_F(CensusWalk, NegativeBudgetReadsNothingAndCountsEveryAppSkipped) {
    Census::Walk w = Census::walk(-1);
    EXPECT_TRUE(w.truncated);
    EXPECT_EQ(w.visited, 0);
    EXPECT_TRUE(w.items.empty());
    EXPECT_EQ(w.skipped, int(server().runningApps().size()));
}

TEST_F(CensusWalk, EveryElementGivesUpAfterAFifthOfTheDefaultTimeout) {
    // Dropbox answers for the app and its extras bar, then falls silent: each
    // of the five reads of its one child gives up after 0.1 s (not the
    // platform's default of six seconds), and the child with no position is
    // dropped as a phantom.
    ASSERT_TRUE(server().setAxLatency("com.getdropbox.dropbox", {0.001, 0.001, 1.0}));
    Census::Walk w = Census::walk(Census::walkBudget);
    EXPECT_EQ(findItem(w.items, "Dropbox"), nullptr);
    EXPECT_EQ(w.phantoms, 1);
    ASSERT_FALSE(w.slowest.empty());
    EXPECT_EQ(w.slowest.front().name, "Dropbox");
    EXPECT_NEAR(w.slowest.front().ms, 502, 0.5);

    // Silent from the first request: the app element gives up after 0.1 s.
    ASSERT_TRUE(server().setAxLatency("com.getdropbox.dropbox", {1.0}));
    w = Census::walk(Census::walkBudget);
    EXPECT_EQ(findItem(w.items, "Dropbox"), nullptr);
    EXPECT_EQ(w.phantoms, 0);
    EXPECT_EQ(w.slowest.front().name, "Dropbox");
    EXPECT_NEAR(w.slowest.front().ms, 100, 0.5);
}

TEST_F(CensusWalk, TheBudgetIsCheckedBeforeEachAppAndStopsTheWalk) {
    // Three silent apps early in the list use 0.3 s of a 0.25 s budget.
    std::vector<std::string> silent;
    for (const auto& a : server().runningApps()) {
        if (!a.bundleId || Census::neverOwnsStatusItem(a.bundlePath, a.bundleId)) continue;
        silent.push_back(*a.bundleId);
        if (silent.size() == 3) break;
    }
    for (const auto& key : silent) {
        ASSERT_TRUE(server().setAxLatency(key, {1.0}));
    }
    Census::Walk w = Census::walk(0.25);
    EXPECT_TRUE(w.truncated);
    EXPECT_GT(w.skipped, 0);
    EXPECT_GE(w.ms, 300);
    EXPECT_LT(w.ms, 400) << "the app being read when the deadline passed is finished, no more";
    // A slow walk names its slowest apps in the event log.
    const std::string log = eventLogText();
    EXPECT_NE(log.find("census.slow"), std::string::npos);
    EXPECT_NE(log.find("(stopped at the budget, " + std::to_string(w.skipped) + " unread)"), std::string::npos);
}

TEST_F(CensusWalk, OnlyAWalkAboveTheSlowThresholdIsLogged) {
    // Dropbox's seven requests (app, extras bar, five reads of its item) are
    // given a latency that brings the whole walk to 140 ms, then to 160 ms.
    ASSERT_TRUE(server().setAxLatency("com.getdropbox.dropbox", {0}));
    const double others = Census::walk(Census::walkBudget).ms;
    ASSERT_LT(others, 100);
    ASSERT_TRUE(server().setAxLatency("com.getdropbox.dropbox", {(140 - others) / 7 / 1000}));
    Census::Walk w = Census::walk(Census::walkBudget);
    EXPECT_NEAR(w.ms, 140, 0.01);
    EXPECT_EQ(eventLogText().find("census.slow"), std::string::npos);

    ASSERT_TRUE(server().setAxLatency("com.getdropbox.dropbox", {(160 - others) / 7 / 1000}));
    w = Census::walk(Census::walkBudget);
    EXPECT_NEAR(w.ms, 160, 0.01);
    const std::string log = eventLogText();
    EXPECT_NE(log.find("census.slow  the menu-bar walk took 159 ms over " + std::to_string(w.visited) +
                       " apps; slowest: Dropbox "),
              std::string::npos)
        << log;
}

TEST_F(CensusWalk, AChildNotYetLaidOutIsDroppedAsAPhantom) {
    ASSERT_EQ(server().setKnob("layoutLag", "5"), "");
    ASSERT_TRUE(makeOwnLogo());
    Census::Walk w = Census::walk(Census::walkBudget);
    EXPECT_EQ(w.phantoms, 1);
    for (const auto& i : w.items) {
        EXPECT_NE(i.x(), 0);
    }
    Census::land(w);
    EXPECT_EQ(Census::lastWalkPhantoms, 1);
}

TEST_F(CensusWalk, HiddenItemsAreOtherProcessesLeftOfMinusOne) {
    auto item = [](int pid, double x) {
        BarItem b;
        b.pid = pid;
        b.frame = platform::Rect(x, 6, 20, 24);
        return b;
    };
    const int self = platform::host::pid();
    std::vector<BarItem> items = {item(11, -1200), item(self, -1200), item(12, -1), item(13, -0.5), item(14, -1.01)};
    auto hidden = Census::hiddenItems(items);
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(hidden[0].pid, 11);
    EXPECT_EQ(hidden[1].pid, 14);
    EXPECT_TRUE(items[0].isOffscreen());
    EXPECT_FALSE(items[2].isOffscreen());
}

TEST_F(CensusWalk, WithoutTheGrantNothingIsReadAndNothingClaimsSuccess) {
    revokeAccessibility();
    EXPECT_FALSE(Census::mayWalk());
    EXPECT_TRUE(Census::menuBarItems().empty());
    EXPECT_FALSE(Census::lastWalkRefusedForeign);
    Census::Walk w = Census::walk(Census::walkBudget);
    EXPECT_TRUE(w.items.empty());
    EXPECT_EQ(w.visited, 0);
    EXPECT_FALSE(w.truncated);

    bool called = false;
    Census::walkOffMain([&](std::optional<Census::Walk> result) {
        called = true;
        EXPECT_FALSE(result.has_value());
    });
    EXPECT_TRUE(called);
}

// A task's reading is walked off the main thread: the task waits, the loop
// runs what was queued meanwhile, then the task resumes with the items.
// Without the grant it resumes with none.
TEST_F(CensusWalk, ATaskReadsTheBarOffTheMainThreadAndResumesWithIt) {
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted ? "granted" : "not granted");
        if (!granted) revokeAccessibility();
        std::vector<std::string> order;
        size_t items = 99;
        readFresh(&order, &items);
        platform::MainLoop::runOnce(platform::Clock::uptime() + 1); // the task starts
        platform::MainLoop::post([&] { order.push_back("meanwhile"); });
        for (int i = 0; i < 200 && order.size() < 3; ++i) platform::MainLoop::runFor(0.01);
        if (granted) {
            // The walk runs on a real thread, so the task's resumption and the
            // block posted meanwhile may land in either order; neither waits
            // for the other.
            ASSERT_EQ(order.size(), 3u);
            EXPECT_EQ(order.front(), "asked");
            EXPECT_EQ(std::set<std::string>(order.begin() + 1, order.end()),
                      (std::set<std::string>{"meanwhile", "resumed"}));
            EXPECT_GT(items, 0u);
            EXPECT_EQ(Census::lastWalkMs > 0, true) << "the walk was landed";
        } else {
            EXPECT_EQ(order.size(), 3u) << "resumed";
            EXPECT_EQ(items, 0u);
        }
    }
}

TEST_F(CensusWalk, TheInstalledCopyUnderATerminalIsRefusedAndFlagged) {
    // This process answers for itself in the grant records, and a terminal is
    // responsible for it.
    platform::privacy::setIdentityForTests(std::nullopt);
    const std::string own = platform::privacy::ownClient();
    platform::privacy::grant(platform::privacy::Service::Accessibility, own);
    ASSERT_TRUE(platform::privacy::setResponsibleOverride(platform::host::pid(), std::string("com.apple.Terminal")));
    EXPECT_FALSE(Census::selfIsResponsible());

    // A build copy started the same way still walks.
    EXPECT_FALSE(Census::menuBarItems().empty());
    EXPECT_FALSE(Census::lastWalkRefusedForeign);

    BarPositions::setExecutablePathForTests(platform::fs::home() + "/Applications/Orvelline.app/Contents/MacOS/orvelline");
    EXPECT_TRUE(Census::menuBarItems().empty());
    EXPECT_TRUE(Census::lastWalkRefusedForeign);
    BarPositions::setExecutablePathForTests(std::nullopt);
    EXPECT_FALSE(Census::menuBarItems().empty());
    EXPECT_TRUE(Census::lastWalkRefusedForeign) << "the flag is never cleared";
    platform::privacy::setResponsibleOverride(platform::host::pid(), std::nullopt);
}

TEST_F(CensusWalk, OverlappingOffMainRequestsShareOneWalkAndALaterOneWalksAgain) {
    std::vector<std::optional<Census::Walk>> got;
    Census::walkOffMain([&](std::optional<Census::Walk> w) { got.push_back(std::move(w)); });
    Census::walkOffMain([&](std::optional<Census::Walk> w) { got.push_back(std::move(w)); });
    platform::MainLoop::runFor(1);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_TRUE(got[0] && got[1]);
    EXPECT_FALSE(got[0]->onMainThread);
    EXPECT_FALSE(got[0]->items.empty());
    EXPECT_EQ(got[0]->ms, got[1]->ms);
    EXPECT_EQ(got[0]->items.size(), got[1]->items.size());
    EXPECT_EQ(Census::lastWalkMs, got[0]->ms) << "the shared walk is landed";

    // After it landed, a new request walks again and sees the world as it is now.
    ASSERT_TRUE(server().setAxLatency("com.getdropbox.dropbox", {1.0}));
    std::optional<Census::Walk> third;
    Census::walkOffMain([&](std::optional<Census::Walk> w) { third = std::move(w); });
    platform::MainLoop::runFor(1);
    ASSERT_TRUE(third);
    EXPECT_EQ(findItem(third->items, "Dropbox"), nullptr);
    EXPECT_NEAR(third->ms - got[0]->ms, 100 - 35, 0.5) << "Dropbox now costs its 0.1 s timeout instead of 35 ms";
}

TEST_F(CensusWalk, AWalkOverTakenByANewerGenerationIsDropped) {
    Census::WalkGeneration generation;
    int olderCalls = 0, newerCalls = 0;
    generation.menuBarItemsOffMain([&](std::vector<BarItem>) { ++olderCalls; });
    generation.menuBarItemsOffMain([&](std::vector<BarItem> items) {
        ++newerCalls;
        EXPECT_FALSE(items.empty());
    });
    platform::MainLoop::runFor(1);
    EXPECT_EQ(olderCalls, 0);
    EXPECT_EQ(newerCalls, 1);
    EXPECT_EQ(generation.dropped(), 1);

    // A generation object that is gone receives nothing and breaks nothing.
    auto gone = std::make_unique<Census::WalkGeneration>();
    bool called = false;
    gone->walkOffMain([&](std::optional<Census::Walk>) { called = true; });
    gone.reset();
    platform::MainLoop::runFor(1);
    EXPECT_FALSE(called);
}

TEST_F(CensusWalk, OwnItemsAreReadWithThisProcessAndTheirNamesPassedOn) {
    ASSERT_TRUE(makeOwnLogo());
    const int self = platform::host::pid();

    // What the walk reports of the app's own items, recorded in place of the
    // service the app wires there.
    struct Recorder {
        decltype(CensusServices::ownItemsFound) saved = CensusServices::ownItemsFound;
        std::vector<std::vector<std::string>> reports;
        Recorder() {
            CensusServices::ownItemsFound = [this](const std::vector<std::string>& ids) { reports.push_back(ids); };
        }
        ~Recorder() { CensusServices::ownItemsFound = saved; }
    } recorder;

    auto items = Census::menuBarItems();
    auto own = std::find_if(items.begin(), items.end(), [&](auto& i) { return i.pid == self; });
    ASSERT_NE(own, items.end());
    EXPECT_EQ(own->label, "Orvelline");
    ASSERT_FALSE(recorder.reports.empty());
    EXPECT_EQ(recorder.reports.back(), std::vector<std::string>{"orvelline.logo"});
    EXPECT_TRUE(Census::hiddenItems(items).size() <= items.size());

    auto placed = Census::placed(items);
    ASSERT_EQ(placed.size(), items.size());
    auto ours = std::count_if(placed.begin(), placed.end(), [](const PlacedItem& p) { return p.ours; });
    EXPECT_EQ(ours, 1);
}

} // namespace
