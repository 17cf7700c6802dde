// The profile watcher on the simulated Mac and the virtual clock: a change
// of screens settles 1 s after the last notice (up to 5 s while a screen
// reads "Unknown Display") and switches the plan and the own items' seats.
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/profiles/OwnSeats.hpp"
#include "Orvelline/profiles/ProfileWatcher.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/profiles/ProfileTestSupport.hpp"
#include "tests/support/RunningAppRole.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
namespace dp = orv::DisplayProfiles;
using platform::Clock;

namespace {

class Watcher : public orvtest::ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        server().startNotices();
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            ProfileWatcher::settled, platform::Delivery::PostingThread, [this](const platform::Notification&) { ++posted; });
        asBeforeToken_ = platform::NotificationCenter::defaultCenter().addObserver(
            ProfileWatcher::settledAsBefore, platform::Delivery::PostingThread,
            [this](const platform::Notification&) { ++asBefore; });
        ProfileServices::armRestoreAfterSetupChange = [this] { ++armed; };
        SettingsBridge::rebuildOwnItems = [this] { ++rebuilt; };
    }
    void TearDown() override {
        if (watcher) watcher->stop();
        platform::NotificationCenter::defaultCenter().removeObserver(token_);
        platform::NotificationCenter::defaultCenter().removeObserver(asBeforeToken_);
        ProfileTest::TearDown();
    }
    void startWatching(std::optional<ProfileWatcher::Screens> screens = std::nullopt) {
        watcher = ProfileWatcher::make(std::move(screens));
        watcher->start();
    }
    static void noHandshake() { ASSERT_EQ(server().setKnob("handshakeSeconds", "0"), ""); }
    // Watching from the laptop alone, then on the desk with `deskPlan` saved
    // there: the two setups' ids.
    std::pair<std::string, std::string> watchLaptopThenDesk(const IconPlan& deskPlan) {
        startWatching();
        Clock::advance(1.1);
        std::pair<std::string, std::string> ids{dp::currentID(), ""};
        EXPECT_TRUE(server().applyPreset("desk"));
        Clock::advance(1.3);
        ids.second = dp::currentID();
        EXPECT_TRUE(deskPlan.save(false));
        return ids;
    }
    static std::string label(const std::string& id) {
        const auto index = dp::labelIndex();
        return index.count(id) ? index.at(id) : "";
    }

    orvtest::RunningAppRole app_;
    std::shared_ptr<ProfileWatcher> watcher;
    int posted = 0, armed = 0, rebuilt = 0, asBefore = 0;

private:
    platform::ObserverToken token_, asBeforeToken_;
};

TEST_F(Watcher, TheSameScreensRecordTheOwnerAndAnnounceNothing) {
    const IconPlan live = plan({"a"}, {"b"});
    ASSERT_TRUE(live.save(false));
    startWatching();
    EXPECT_EQ(dp::stored(dp::currentID()), live) << "the setup in use always has a copy";
    EXPECT_FALSE(platform::fs::exists(dp::liveConfigIDPath()));
    Clock::advance(1.1);
    platform::fs::WriteBehind::drain();
    EXPECT_TRUE(platform::fs::exists(dp::liveConfigIDPath()));
    EXPECT_EQ(dp::liveConfigID(), dp::currentID());
    EXPECT_EQ(label(dp::currentID()), "Built-in Retina Display");
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(asBefore, 0) << "no change was heard of";
    EXPECT_EQ(armed, 0);
    EXPECT_FALSE(watcher->waiting());
}

TEST_F(Watcher, AMonitorBackAndGoneWithinItsHandshakeSettlesAsBefore) {
    ASSERT_TRUE(server().applyPreset("handshake"));
    startWatching();
    Clock::advance(1.1);
    const std::string laptop = watcher->lastID();
    ASSERT_TRUE(server().applyPreset("desk")); // reads "Unknown Display" for 4 s
    Clock::advance(2);
    ASSERT_TRUE(watcher->waiting());
    ASSERT_TRUE(server().disconnectDisplay(2));
    Clock::advance(1.3);
    EXPECT_EQ(watcher->lastID(), laptop);
    EXPECT_EQ(posted, 0) << "no other setup came in";
    EXPECT_EQ(armed, 0);
    EXPECT_EQ(asBefore, 1) << "the bar was laid out anew all the same";
    Clock::advance(10);
    EXPECT_EQ(asBefore, 1) << "once per change heard of";
}

TEST_F(Watcher, ADeskAndBackSwitchesPlansAndSeats) {
    noHandshake();
    const IconPlan laptopPlan = plan({"a", "b"}, {"c"});
    ASSERT_TRUE(laptopPlan.save(false));
    SeatStore::setSeat(OwnItems::logoName, 207);
    startWatching();
    Clock::advance(1.1);
    const std::string laptop = dp::currentID();

    ASSERT_TRUE(server().applyPreset("desk"));
    Clock::advance(1.15);
    EXPECT_EQ(posted, 0) << "a burst settles 1 s after its last notice";
    Clock::advance(0.1);
    const std::string desk = dp::currentID();
    ASSERT_NE(desk, laptop);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(armed, 1);
    EXPECT_EQ(watcher->lastID(), desk);
    EXPECT_EQ(dp::liveConfigID(), desk);
    EXPECT_EQ(dp::stored(laptop), laptopPlan);
    EXPECT_EQ(dp::stored(desk), laptopPlan) << "a new setup starts as a copy of the current plan";
    EXPECT_TRUE(OwnSeats::stored(laptop) && OwnSeats::stored(desk));
    EXPECT_NE(eventLogText().find("from " + laptop + " to " + desk + " \u2014 Built-in Retina Display + DELL U2723QE"),
              std::string::npos);

    // The person arranges the desk.
    const IconPlan deskPlan = plan({"a"}, {"b", "c"});
    ASSERT_TRUE(deskPlan.save(false));
    SeatStore::setSeat(OwnItems::logoName, 500);

    ASSERT_TRUE(server().disconnectDisplay(2));
    Clock::advance(1.3);
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(dp::liveConfigID(), laptop);
    EXPECT_EQ(IconPlan::load(), laptopPlan) << "going back swaps the first plan in";
    EXPECT_EQ(dp::stored(desk), deskPlan) << "the desk's copy holds the plan as it was there";
    EXPECT_EQ(SeatStore::seat(OwnItems::logoName), 207.0) << "the laptop's own seats are back";
    EXPECT_EQ(rebuilt, 1);

    ASSERT_TRUE(server().applyPreset("desk"));
    Clock::advance(1.3);
    EXPECT_EQ(posted, 3);
    EXPECT_EQ(IconPlan::load(), deskPlan);
    EXPECT_EQ(SeatStore::seat(OwnItems::logoName), 500.0);
}

// The watcher starts a few seconds after the launch: a monitor unplugged
// meanwhile is a change from the setup the app launched on, not the setup in
// use, so the laptop's plan comes in and the change is announced.
TEST_F(Watcher, AChangeBeforeTheWatcherStartsIsAChangeFromTheLaunchSetup) {
    noHandshake();
    ASSERT_TRUE(server().applyPreset("desk"));
    const IconPlan deskPlan = plan({"a"}, {"b", "c"});
    ASSERT_TRUE(deskPlan.save(false));
    const std::string desk = dp::currentID();
    watcher = ProfileWatcher::make();
    watcher->noteLaunchSetup();
    ASSERT_TRUE(server().disconnectDisplay(2));
    const std::string laptop = dp::currentID();
    ASSERT_NE(desk, laptop);
    watcher->start();
    Clock::advance(1.3);
    EXPECT_EQ(posted, 1) << eventLogText();
    EXPECT_EQ(watcher->lastID(), laptop);
    EXPECT_EQ(dp::liveConfigID(), laptop);
    EXPECT_EQ(dp::stored(desk), deskPlan) << "the desk keeps the plan it had";
}

// A process ended in the middle of a switch, after the incoming plan was put
// in and before its owner was recorded: the next start completes the switch,
// and the outgoing setup keeps its own plan and seats.
TEST_F(Watcher, ASwitchCutShortIsCompletedAtTheNextStart) {
    noHandshake();
    const IconPlan laptopPlan = plan({"a", "b"}, {"c"}), deskPlan = plan({"a"}, {"b", "c"});
    ASSERT_TRUE(laptopPlan.save(false));
    SeatStore::setSeat(OwnItems::logoName, 207);
    const auto [laptop, desk] = watchLaptopThenDesk(deskPlan);
    SeatStore::setSeat(OwnItems::logoName, 500);

    // Unplugged; the run ends while the laptop's seats go back in.
    struct Ended {};
    SettingsBridge::rebuildOwnItems = [] { throw Ended{}; };
    ASSERT_TRUE(server().disconnectDisplay(2));
    EXPECT_THROW(watcher->settleForSelfTest(), Ended);
    watcher->stop();
    ASSERT_EQ(IconPlan::load(), laptopPlan);
    ASSERT_EQ(dp::liveConfigID(), desk) << "the owner is not recorded yet";
    SettingsBridge::rebuildOwnItems = [this] { ++rebuilt; };

    // The next start, still on the laptop alone.
    startWatching();
    EXPECT_EQ(dp::liveConfigID(), laptop);
    platform::fs::WriteBehind::drain();
    EXPECT_FALSE(platform::fs::exists(ProfileWatcher::switchRecordPath()));
    EXPECT_NE(eventLogText().find("profile.resumed"), std::string::npos);
    Clock::advance(1.3);
    EXPECT_EQ(dp::stored(desk), deskPlan) << "the desk's plan was never filed over";
    EXPECT_EQ(IconPlan::load(), laptopPlan);
    EXPECT_EQ(SeatStore::seat(OwnItems::logoName), 207.0);

    ASSERT_TRUE(server().applyPreset("desk"));
    Clock::advance(1.3);
    EXPECT_EQ(IconPlan::load(), deskPlan);
    EXPECT_EQ(SeatStore::seat(OwnItems::logoName), 500.0);
}

// A switch never waits on the disk: this process reads the incoming plan and
// owner at once, the files have them once the write-behind queue has run,
// and the switch record is gone from the disk only after them.
TEST_F(Watcher, ASwitchLeavesItsFilesToTheWriteBehindQueue) {
    noHandshake();
    const IconPlan laptopPlan = plan({"a", "b"}, {"c"}), deskPlan = plan({"a"}, {"b", "c"});
    ASSERT_TRUE(laptopPlan.save(false));
    const auto [laptop, desk] = watchLaptopThenDesk(deskPlan);
    platform::fs::WriteBehind::drain();
    const auto onDisk = [](const std::string& path) {
        return platform::fs::readFile(path).value_or("");
    };
    const auto planOnDisk = [&] { return IconPlan::decode(onDisk(IconPlan::path())); };

    std::optional<bool> recordWhenOwnerLanded;
    {
        orvtest::WriteBehindGate gate;
        ASSERT_TRUE(server().disconnectDisplay(2));
        Clock::advance(1.3);
        EXPECT_EQ(posted, 2);
        EXPECT_EQ(IconPlan::load(), laptopPlan) << "read back at once";
        EXPECT_EQ(dp::liveConfigID(), laptop);
        EXPECT_EQ(dp::stored(desk), deskPlan);
        EXPECT_EQ(planOnDisk(), deskPlan) << "the switch did not wait for the disk";
        EXPECT_EQ(onDisk(dp::liveConfigIDPath()), desk);
        gate.releaseAndDrain();
    }
    EXPECT_EQ(planOnDisk(), laptopPlan);
    EXPECT_EQ(onDisk(dp::liveConfigIDPath()), laptop);
    EXPECT_EQ(IconPlan::decode(onDisk(dp::profilePath(desk))), deskPlan);
    EXPECT_FALSE(platform::fs::exists(ProfileWatcher::switchRecordPath()));
}

TEST_F(Watcher, AHandshakeIsWaitedOutButNeverPastFiveSeconds) {
    ASSERT_TRUE(server().applyPreset("handshake"));
    startWatching();
    Clock::advance(1.1);
    ASSERT_TRUE(server().applyPreset("desk")); // reads "Unknown Display" for 4 s
    Clock::advance(2);
    EXPECT_TRUE(watcher->waiting());
    EXPECT_TRUE(watcher->unknownSince()) << "the first unknown reading, 1.2 s in";
    // More notices during the wait do not push the settle later.
    platform::NotificationCenter::defaultCenter().post(platform::notices::screenParametersDidChange);
    Clock::advance(0.5);
    platform::NotificationCenter::defaultCenter().post(platform::notices::screenParametersDidChange);
    Clock::advance(3.6); // 6.1 s after the change
    EXPECT_EQ(posted, 0);
    Clock::advance(0.2);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(label(dp::currentID()), "Built-in Retina Display + DELL U2723QE");
    EXPECT_FALSE(watcher->unknownSince());
}

TEST_F(Watcher, AScreenStillUnknownAfterFiveSecondsSettlesAsItReads) {
    const std::vector<std::string> desk = {"UUID-BUILTIN", "UUID-STUDIO-DISPLAY"};
    startWatching(ProfileWatcher::Screens{[desk] { return desk; },
                                          [] { return std::string("Built-in Retina Display + Unknown Display"); }});
    Clock::advance(5.9);
    EXPECT_EQ(posted, 0);
    Clock::advance(0.2);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(watcher->lastID(), deskID);
    EXPECT_EQ(label(deskID), "Built-in Retina Display + Unknown Display");
}

TEST_F(Watcher, AVirtualDisplayOrNoScreenAtAllChangesNothing) {
    for (const char* preset : {"virtual", "headless"}) {
        ASSERT_TRUE(server().reset());
        Clock::advance(1);
        startWatching();
        Clock::advance(1.1);
        const std::string before = watcher->lastID();
        const auto labels = dp::labelIndex();
        ASSERT_TRUE(server().applyPreset(preset));
        Clock::advance(7);
        EXPECT_EQ(watcher->lastID(), before) << preset;
        EXPECT_EQ(dp::labelIndex(), labels) << preset;
        // Listed as the app lists them: a setup's plan may still be on its way to the disk.
        EXPECT_EQ(dp::storedIDs(StoredFile::namesIn(dp::folder())), std::vector<std::string>{before}) << preset;
        EXPECT_EQ(posted, 0) << preset;
        watcher->stop();
    }
}

TEST_F(Watcher, StartingBlindKeepsThePlanEditedMeanwhile) {
    ASSERT_TRUE(server().applyPreset("headless"));
    Clock::advance(1);
    std::vector<std::string> uuids;
    startWatching(ProfileWatcher::Screens{[&uuids] { return uuids; }, [] { return std::string("Built-in Retina Display"); }});
    ASSERT_EQ(watcher->lastID(), "");
    const IconPlan storedPlan = plan({"x"}, {"y"}), edited = plan({"y"}, {"x"});
    dp::stash(storedPlan, laptopID);
    ASSERT_TRUE(edited.save(false));
    Clock::advance(1.1);
    EXPECT_EQ(watcher->lastID(), "") << "a settle with no screen leaves the last setup alone";

    uuids = {"UUID-BUILTIN"};
    watcher->settleForSelfTest();
    EXPECT_EQ(watcher->lastID(), laptopID);
    EXPECT_EQ(IconPlan::load(), storedPlan) << "the setup's stored plan takes over";
    platform::fs::WriteBehind::drain();
    std::vector<std::string> kept;
    for (const auto& n : platform::fs::listNames(dp::folder()))
        if (n.rfind("kept-before-adopt-", 0) == 0) kept.push_back(n);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(IconPlan::decode(*platform::fs::readFile(support(kept[0]))), edited) << "the blind edits are kept";
    EXPECT_EQ(dp::storedIDs(platform::fs::listNames(dp::folder())), std::vector<std::string>{laptopID});
    EXPECT_NE(eventLogText().find(std::string("from none to ") + laptopID + " \u2014 Built-in Retina Display"),
              std::string::npos);
    EXPECT_EQ(posted, 1);
}

TEST_F(Watcher, AReleasedWatcherIgnoresLaterNotices) {
    noHandshake();
    auto& center = platform::NotificationCenter::defaultCenter();
    const size_t observers = center.observerCount(platform::notices::screenParametersDidChange);
    startWatching();
    watcher.reset();
    EXPECT_EQ(center.observerCount(platform::notices::screenParametersDidChange), observers);
    ASSERT_TRUE(server().applyPreset("desk"));
    Clock::advance(2);
    EXPECT_EQ(posted, 0);
}

} // namespace
