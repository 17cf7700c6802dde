// The arrangement keeper on the simulated Mac: adoption at launch, learning
// a person's drags, drift, what was not read, own writes, capture and restore.
#include <gtest/gtest.h>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/profiles/ProfileWatcher.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/restore/RestoreTestSupport.hpp"

using namespace orv;

namespace {

class Keeper : public orvtest::PositionsTest {
protected:
    void SetUp() override {
        PositionsTest::SetUp();
        // No child reads of sandboxed apps in these tests: a tool that fails.
        ArrangementKeeper::setEnabled(true);
    }
    void TearDown() override {
        platform::Defaults::standard().remove(ArrangementKeeper::enabledKey);
        PositionsTest::TearDown();
    }
    static ArrangementKeeper& keeper() { return ArrangementKeeper::shared(); }
    static std::string id() { return DisplayProfiles::currentID(); }
    static std::optional<Arrangement> saved() { return Arrangement::load(id()); }
    static std::optional<double> savedValue(const std::string& domain, const std::string& name = "Item-0") {
        if (auto a = saved())
            for (const auto& p : a->positions)
                if (p.domain == domain && p.name == name) return p.value;
        return std::nullopt;
    }
    static void startAndSettle() {
        keeper().sync();
        ASSERT_TRUE(keeper().running());
        ASSERT_TRUE(settle([] { return !keeper().scanInFlight(); }));
    }
    static void pollAndSettle() {
        keeper().poll();
        ASSERT_TRUE(settle([] { return !keeper().scanInFlight(); }));
    }
    static void moveApps(int count, double by = 3) {
        const char* apps[] = {"com.getdropbox.dropbox", "com.apple.Spotlight", "com.apple.weather.menu",
                              "com.kelvaroduvrenne.ostrivane.mac", "com.zentrova.tarrowindrive"};
        for (int i = 0; i < count; ++i) writeSeat(apps[i], "Item-0", *BarPositions::value(apps[i], "Item-0") + by);
    }
};

TEST_F(Keeper, ALentSwitchStoreDecidesWhetherItRuns) {
    // The standard defaults say on; a lent store that says off wins while lent.
    auto* lent = platform::Defaults::suite("orvtest.keeper.switch");
    ASSERT_NE(lent, nullptr);
    lent->set(ArrangementKeeper::enabledKey, platform::Value(false));
    ArrangementKeeper::useSwitchStore(lent);
    keeper().sync();
    keeper().poll();
    EXPECT_FALSE(keeper().running());
    EXPECT_FALSE(keeper().scanInFlight());
    ArrangementKeeper::setEnabled(true);
    EXPECT_EQ(lent->getBool(ArrangementKeeper::enabledKey), true);
    lent->removePersistentDomain("orvtest.keeper.switch");
    platform::Defaults::standard().set(ArrangementKeeper::enabledKey, platform::Value(false));
    ArrangementKeeper::useSwitchStore(nullptr);
    EXPECT_FALSE(ArrangementKeeper::isEnabled());
    platform::Defaults::standard().set(ArrangementKeeper::enabledKey, platform::Value(true));
    startAndSettle();
}

// A keeper that follows its switch starts and stops with it, without a relaunch.
TEST_F(Keeper, FlippingTheSwitchStartsAndStopsAFollowingKeeper) {
    ArrangementKeeper::setEnabled(false);
    keeper().followSwitch();
    keeper().sync();
    ASSERT_FALSE(keeper().running());
    for (bool on : {true, false, true}) {
        ArrangementKeeper::setEnabled(on);
        EXPECT_TRUE(settle([&] { return keeper().running() == on && !keeper().scanInFlight(); })) << on;
    }
}

TEST_F(Keeper, FirstLookAtASetupIsCaptured) {
    ASSERT_FALSE(saved());
    startAndSettle();
    ASSERT_TRUE(saved());
    EXPECT_NE(keeper().note().find(": first look at this display setup."), std::string::npos) << keeper().note();
    EXPECT_EQ(savedValue("com.getdropbox.dropbox"), 930);
    const auto a = saved();
    for (const auto& p : a->positions) EXPECT_FALSE(BarPositions::ownDomains().count(p.domain)) << p.domain;
}

TEST_F(Keeper, WhatMovedWhileTheAppWasClosed) {
    struct Row {
        int moved;
        bool forget;
        bool learned;
        const char* note;
    } rows[] = {
        {0, false, true, "0 moved while Orvelline was closed"},
        {3, false, true, "3 moved while Orvelline was closed"},
        {4, false, false, "4 icons are not where your saved arrangement says"},
        {0, true, false, "1 icons are not where your saved arrangement says"},
    };
    for (const auto& r : rows) {
        ArrangementKeeper::resetSharedForTests();
        (void)keeper().captureNow({ArrangementKeeper::CaptureTrigger::Kind::person, "baseline"});
        const auto before = saved();
        ASSERT_TRUE(before);
        moveApps(r.moved, 7);
        if (r.forget) removeSeat("com.zentrova.varnick", "Item-0");
        startAndSettle();
        EXPECT_NE(keeper().note().find(r.note), std::string::npos) << keeper().note();
        if (r.learned) {
            EXPECT_FALSE(keeper().lastDriftAt());
            if (r.moved) {
                EXPECT_EQ(savedValue("com.getdropbox.dropbox"), 937);
            }
        } else {
            EXPECT_TRUE(keeper().lastDriftAt());
            EXPECT_EQ(saved()->positions, before->positions) << "the saved copy is kept";
            EXPECT_NE(keeper().note().find("KEPT"), std::string::npos);
        }
        if (r.forget) writeSeat("com.zentrova.varnick", "Item-0", 1170);
        moveApps(r.moved, -7);
    }
}

TEST_F(Keeper, APersonsDragsAreLearnedAtTheNextPoll) {
    startAndSettle();
    std::set<std::string> heard;
    bool reordered = false;
    HandMoves::learnedListener = [&](const std::set<std::string>& d, bool r) {
        heard = d;
        reordered = r;
    };
    moveApps(2);
    pollAndSettle();
    EXPECT_NE(keeper().note().find(": 2 moved."), std::string::npos) << keeper().note();
    EXPECT_EQ(savedValue("com.getdropbox.dropbox"), 933);
    EXPECT_EQ(heard, (std::set<std::string>{"com.apple.Spotlight", "com.getdropbox.dropbox"}));
    EXPECT_TRUE(reordered);

    writeSeat("com.example.newcomer", "Item-0", 2000);
    keeper().poll(); // not listed yet: the next full scan finds it
    ASSERT_TRUE(settle([] { return !keeper().scanInFlight(); }));
    for (int i = 0; i < ArrangementKeeper::fullScanEvery && !savedValue("com.example.newcomer"); ++i) pollAndSettle();
    EXPECT_EQ(savedValue("com.example.newcomer"), 2000);
    EXPECT_NE(keeper().note().find(": 1 newly placed."), std::string::npos) << keeper().note();
    EXPECT_FALSE(reordered);
}

TEST_F(Keeper, DriftIsRefusedOnceAndNotLearnedAfterwards) {
    startAndSettle();
    const auto before = saved()->positions;
    moveApps(4, 11);
    pollAndSettle();
    EXPECT_TRUE(keeper().lastDriftAt());
    EXPECT_NE(keeper().note().find("4 icons moved at once"), std::string::npos);
    EXPECT_EQ(saved()->positions, before);
    pollAndSettle();
    EXPECT_EQ(saved()->positions, before) << "the next poll compares with the drifted state and learns nothing";

    // A small change after the drift learns that change only, never the drifted rest.
    writeSeat("com.zentrova.varnick", "Item-0", 1171);
    pollAndSettle();
    EXPECT_EQ(savedValue("com.zentrova.varnick"), 1171);
    EXPECT_EQ(savedValue("com.getdropbox.dropbox"), 930);
    EXPECT_EQ(savedValue("com.apple.Spotlight"), 1010);
    writeSeat("com.zentrova.prandel", "Item-0", 1531);
    pollAndSettle();
    EXPECT_EQ(savedValue("com.zentrova.prandel"), 1531);
    EXPECT_EQ(savedValue("com.getdropbox.dropbox"), 930) << "still kept until the person saves or restores";

    (void)keeper().captureNow({ArrangementKeeper::CaptureTrigger::Kind::person, "saved by the person"});
    EXPECT_FALSE(keeper().driftOutstanding());
    EXPECT_EQ(savedValue("com.getdropbox.dropbox"), 941);
}

// Each display setup has its own copy: a drift seen on one is outstanding
// there only, a setup with no copy starts from the whole reading, and the
// positions another setup left behind are never learned into this one's.
TEST_F(Keeper, EachDisplaySetupKeepsItsOwnCopy) {
    const std::string claude = "com.anthropic.claudefordesktop";
    startAndSettle();
    const std::string laptop = id();
    const auto laptopCopy = saved()->positions;
    ASSERT_TRUE(savedValue(claude));
    const double claudeOnLaptop = *savedValue(claude);
    moveApps(4, 11);
    pollAndSettle();
    ASSERT_TRUE(keeper().driftOutstanding());

    // On the desk, which has no copy yet, the bar is different.
    ASSERT_TRUE(server().applyPreset("desk"));
    const std::string desk = id();
    ASSERT_NE(desk, laptop);
    writeSeat(claude, "Item-0", 280);
    pollAndSettle(); // a new baseline, nothing learned
    EXPECT_EQ(keeper().baselineSetup(), desk);
    EXPECT_FALSE(keeper().driftOutstanding()) << "the laptop's drift is not the desk's";
    EXPECT_FALSE(saved());
    writeSeat("com.zentrova.varnick", "Item-0", 1171);
    pollAndSettle();
    ASSERT_TRUE(saved());
    EXPECT_EQ(saved()->positions.size(), laptopCopy.size()) << "the desk's first copy is the whole reading";
    EXPECT_EQ(savedValue(claude), 280);
    EXPECT_EQ(savedValue("com.zentrova.varnick"), 1171);

    // Back on the laptop the desk's positions are still stored; a drag learns itself only.
    ASSERT_TRUE(server().disconnectDisplay(2));
    ASSERT_EQ(id(), laptop);
    pollAndSettle();
    EXPECT_TRUE(keeper().driftOutstanding()) << "the laptop's drift still stands there";
    writeSeat("com.zentrova.prandel", "Item-0", 1531);
    pollAndSettle();
    EXPECT_EQ(savedValue("com.zentrova.prandel"), 1531);
    EXPECT_EQ(savedValue(claude), claudeOnLaptop);
    EXPECT_EQ(savedValue("com.zentrova.varnick"), 1170);
    EXPECT_EQ(Arrangement::load(desk)->positions.size(), laptopCopy.size()) << "the desk's copy is left alone";
}

// A settled display change puts new seats in: the poll after it takes a new
// baseline, and a reading taken before it is not compared.
TEST_F(Keeper, ASettledSetupChangeOnlyTakesANewBaseline) {
    startAndSettle();
    const auto before = saved()->positions;
    keeper().poll(); // in flight across the change
    moveApps(2);
    platform::NotificationCenter::defaultCenter().post(ProfileWatcher::settled);
    ASSERT_TRUE(settle([] { return !keeper().scanInFlight(); }));
    pollAndSettle();
    EXPECT_EQ(saved()->positions, before);
    moveApps(1);
    pollAndSettle();
    EXPECT_EQ(savedValue("com.getdropbox.dropbox"), 936) << "a drag after the change is learned";
}

// The app's own items moved by the person: once a poll sees them settled,
// the readouts dragged by hand are marked so, the dividers and the logo never.
TEST_F(Keeper, OwnItemsAPersonMovedAreCommittedOnceSettled) {
    const std::string own = "com.zentrova.orvelline";
    writeSeat(own, "orvelline.clock", 100);
    writeSeat(own, "orvelline.logo", 200);
    startAndSettle();
    ASSERT_FALSE(keeper().ownBaseline().empty());
    OwnItems::forgetDragged();
    writeSeat(own, "orvelline.clock", 130);
    writeSeat(own, "orvelline.logo", 230);
    pollAndSettle();
    EXPECT_TRUE(OwnItems::draggedKeys().empty()) << "still moving: nothing committed yet";
    pollAndSettle();
    EXPECT_EQ(OwnItems::draggedKeys(), std::set<std::string>{"orvelline.clock"});
    EXPECT_EQ(savedValue(own, "orvelline.clock"), std::nullopt) << "own positions never enter the arrangement";
    OwnItems::forgetDragged();
}

// Apps with an item on the bar and no stored position anywhere cannot be put
// back by a restore; none are named without Accessibility.
TEST_F(Keeper, UnaddressableAppsHaveNoStoredPosition) {
    const auto listed = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_FALSE(listed(keeper().unaddressableApps(Census::menuBarItems()), "Dropbox"));
    removeSeat("com.getdropbox.dropbox", "Item-0");
    const auto names = keeper().unaddressableApps(Census::menuBarItems());
    EXPECT_TRUE(listed(names, "Dropbox"));
    EXPECT_FALSE(listed(names, "Tarrowin Drive"));
    // A sandboxed app, once it answered by name, is addressable as well.
    EXPECT_TRUE(listed(names, "NordVPN"));
    startAndSettle();
    (void)keeper().captureNow({ArrangementKeeper::CaptureTrigger::Kind::person, "saved"});
    pollAndSettle();
    EXPECT_FALSE(listed(keeper().unaddressableApps(Census::menuBarItems()), "NordVPN"));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    revokeAccessibility();
    Permissions::resetForTests();
    EXPECT_TRUE(keeper().unaddressableApps(Census::menuBarItems()).empty());
    (void)platform::privacy::grant(platform::privacy::Service::Accessibility, orvtest::kProductId);
    Permissions::resetForTests();
}

// Positions written back to where this setup's copy has them (a restore from
// the command line while the app runs) are neither drift nor a person's drags.
TEST_F(Keeper, PositionsPutBackToTheCopyAreNotLearned) {
    startAndSettle();
    auto copy = *saved();
    const char* apps[] = {"com.getdropbox.dropbox", "com.apple.Spotlight", "com.apple.weather.menu",
                          "com.kelvaroduvrenne.ostrivane.mac"};
    for (auto& p : copy.positions)
        for (const char* app : apps)
            if (p.domain == app) p.value += 50;
    copy.save();
    int heard = 0;
    HandMoves::learnedListener = [&](const std::set<std::string>&, bool) { ++heard; };
    for (const auto& p : copy.positions) writeSeat(p.domain, p.name, p.value);
    pollAndSettle();
    EXPECT_FALSE(keeper().driftOutstanding()) << keeper().note();
    EXPECT_FALSE(keeper().lastDriftAt());
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(saved()->positions, copy.positions);
    moveApps(1);
    pollAndSettle();
    EXPECT_EQ(heard, 1) << "a person's drag afterwards is learned";
}

TEST_F(Keeper, ADomainThatWasNotReadIsNotMeasured) {
    startAndSettle();
    ASSERT_EQ(savedValue("com.zentrova.varnick"), 1170);
    // Varnick's file hangs: its read gives nothing for the rest of the run.
    // The fixture's deadline (2 s) stands, so the other apps' plain reads
    // meet it on a loaded machine.
    auto release = std::make_shared<std::atomic<bool>>(false);
    BarPositions::setFileReader([release](const std::string& path) -> std::optional<std::string> {
        if (path.find("com.zentrova.varnick") != std::string::npos)
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return platform::fs::readFile(path);
    });
    writeSeat("com.zentrova.varnick", "Item-0", 1180); // a new stamp: read again, and it hangs
    moveApps(1);
    pollAndSettle();
    EXPECT_FALSE(keeper().lastDriftAt()) << keeper().note();
    EXPECT_EQ(savedValue("com.getdropbox.dropbox"), 933);
    EXPECT_EQ(savedValue("com.zentrova.varnick"), 1170) << "the stalled domain keeps its saved position";
    EXPECT_EQ(BarPositions::Stalled::all(), (std::vector<std::string>{"com.zentrova.varnick"}));
    EXPECT_EQ(keeper().driftCount(), 0);
    *release = true;
}

TEST_F(Keeper, ASandboxedAppThatCannotBeReadIsNotMeasured) {
    startAndSettle();
    // A person's save discovers the running sandboxed app at the next poll.
    (void)keeper().captureNow({ArrangementKeeper::CaptureTrigger::Kind::person, "saved"});
    pollAndSettle();
    moveApps(1);
    pollAndSettle();
    ASSERT_EQ(savedValue("com.nordvpn.macos"), 970) << keeper().note();

    const std::string simmac = std::string(ORV_BINARY_DIR) + "/bin/simmac";
    auto run = [&](const std::string& how) {
        platform::SpawnOptions o;
        o.executable = simmac;
        o.arguments = {"prefs", "container", "com.nordvpn.macos", how};
        return platform::runProcess(o, {60.0, {}, 60.0}).status.succeeded();
    };
    ASSERT_TRUE(run("unreadable"));
    EXPECT_TRUE(BarPositions::readByName({"com.nordvpn.macos"}).positions.empty());
    moveApps(1);
    for (int i = 0; i < ArrangementKeeper::fullScanEvery; ++i) pollAndSettle();
    EXPECT_FALSE(keeper().lastDriftAt()) << keeper().note();
    EXPECT_EQ(savedValue("com.getdropbox.dropbox"), 936);
    EXPECT_EQ(savedValue("com.nordvpn.macos"), 970) << "its saved position is carried, not dropped";
    ASSERT_TRUE(run("readable"));
    EXPECT_EQ(BarPositions::readByName({"com.nordvpn.macos"}).positions.size(), 1u);
}

TEST_F(Keeper, OwnWritesAreNotLearned) {
    startAndSettle();
    keeper().suppressForOwnWrites(20);
    keeper().suppressForOwnWrites(5); // never shortens a running window
    moveApps(2);
    keeper().poll();
    EXPECT_FALSE(keeper().scanInFlight()) << "nothing is read while suppressed";
    platform::Clock::advance(10);
    keeper().poll();
    EXPECT_FALSE(keeper().scanInFlight());
    platform::Clock::advance(11);
    pollAndSettle(); // the first poll after the window only re-reads
    EXPECT_EQ(savedValue("com.getdropbox.dropbox"), 930);
    pollAndSettle();
    EXPECT_EQ(savedValue("com.getdropbox.dropbox"), 930);
}

TEST_F(Keeper, RestoreWritesTheSavedCopyBack) {
    EXPECT_EQ(keeper().restore(false, true), ArrangementKeeper::RestoreResult{});
    EXPECT_EQ(keeper().note(), "Nothing saved for this display setup yet.");

    (void)keeper().captureNow({ArrangementKeeper::CaptureTrigger::Kind::person, "x"});
    const int total = int(saved()->positions.size());
    const int cc = int(Arrangement::plan(saved()->positions).controlCenter.size());
    moveApps(2, 50);
    writeSeat("com.apple.controlcenter", "WiFi", 1100);
    const auto r = keeper().restore(true, true);
    EXPECT_EQ(r.written, total);
    EXPECT_EQ(r.refused, 0);
    EXPECT_TRUE(r.controlCenterRestarted);
    EXPECT_GE(cc, 1);
    EXPECT_EQ(BarPositions::value("com.getdropbox.dropbox", "Item-0"), 930);
    EXPECT_EQ(BarPositions::value("com.apple.controlcenter", "WiFi"), 140);
    EXPECT_EQ(keeper().note(), ArrangementKeeper::sentence(r));
}

TEST(KeeperSentence, Restore) {
    using R = ArrangementKeeper::RestoreResult;
    EXPECT_EQ(ArrangementKeeper::sentence(R{}), "Nothing to put back.");
    EXPECT_EQ(ArrangementKeeper::sentence(R{4, 1, false, 0}), "Put back 4 positions; 1 refused by the app that owns them. ");
    EXPECT_EQ(ArrangementKeeper::sentence(R{1, 0, true, 1}),
              "Put back 1 position. The clock, battery and Wi-Fi are back in place now. The other 1 app will take "
              "their places the next time they start, normally when you next log in. macOS reads a saved position "
              "only when an icon is created.");
    EXPECT_EQ(ArrangementKeeper::carryUnread({{"a", "x", 1}}, {{"a", "x", 9}, {"b", "y", 2}}, {"a"}),
              (std::vector<StoredPosition>{{"a", "x", 1}, {"b", "y", 2}}));
}

} // namespace
