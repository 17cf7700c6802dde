// The running application's launch and termination order, on the simulated
// Mac and the virtual clock: seats are put right before the app's own status
// items exist, the spacing follows the display setup 20 seconds in, and the
// seats are remembered when the app quits.
#include <chrono>
#include <map>
#include <thread>
#include <optional>
#include <set>

#include "tests/support/Patience.hpp"
#include "Orvelline/app/Shell.hpp"
#include "Orvelline/glyphs/GlyphArchive.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/feedback/records/FailureRecords.hpp"
#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/census/Spacing.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/DriftWatch.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/AccountGate.hpp"
#include "Orvelline/foundation/StallLedger.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/OwnSeats.hpp"
#include "Orvelline/profiles/ProfileWatcher.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/MenuBridge.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/WindowServerWindows.hpp"

using namespace orv;

namespace {

constexpr const char* kSeparator = OwnItems::separatorName;
constexpr const char* kLogo = OwnItems::logoName;
constexpr const char* kToggle = OwnItems::toggleName;

// The seat each of this process's items took when it was created, by
// autosave name.
std::map<std::string, double> ownCarried() {
    std::map<std::string, double> seats;
    for (const auto& i : platform::ws::WindowServer::shared().bar().items)
        if (i.pid == platform::host::pid()) seats[i.autosave] = i.carried;
    return seats;
}

std::optional<int> globalSpacing() {
    auto v = platform::Preferences::copyValue(MenuBarSpacing::spacingKey, platform::Preferences::kGlobalDomain,
                                              platform::Preferences::Host::Current);
    return v ? std::optional<int>(int(*v->asInteger())) : std::nullopt;
}

class ShellOrder : public orvtest::BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        gateWas_ = AccountGate::isOpen;
        server().state(); // a fresh Mac: the laptop screen alone
        shell_->watchMainThread = false;
        // Photographs of the bar are taken on threads that outlive a test.
        GlyphSetting::override = false;
    }
    void TearDown() override {
        ProfileWatcher::shared().stop(); // started 6 s into a launch
        AccountGate::isOpen = gateWas_;
        StallLedger::shared().drainWriter(); // the termination's flush waits only so long
        GlyphArchive::claimLiveFolder(false);
        GlyphSetting::override.reset();
        // What the launch armed and wired for the drift watch and hand moves.
        DriftWatch::resetForTests();
        Curtain::driftCheck = nullptr;
        HandMoves::learnedListener = nullptr;
        // The launch joined this test's simulated Mac: the next test's launch joins its own.
        platform::ui::StatusBar::system().resetForTests();
        platform::ui::MenuBridge::uninstall();
        platform::ui::WindowServerWindows::uninstall();
        BarTest::TearDown();
    }
    // The stall ledger (started just before) runs on real time and would
    // write on after the test; the order under test starts here, with the
    // account gates opened as the start step before it opens them.
    void launch() {
        AccountGate::openForTheRunningApp();
        shell_->applicationDidFinishLaunching();
    }
    std::shared_ptr<Shell> shell_ = Shell::make();
    bool gateWas_ = false;
};

} // namespace

TEST_F(ShellOrder, LaunchRepairsSeatsBeforeTheOwnItemsAreCreated) {
    // Remembered from the last run; then the system dropped the divider's
    // seat, and an old mark names the logo, which is never placed by hand.
    SeatStore::setSeat(kSeparator, 1100);
    SeatStore::setSeat(kToggle, 1072);
    OwnItems::snapshotSeats();
    SeatStore::setSeat(kSeparator, std::nullopt);
    SeatStore::ownDefaults().set(OwnItems::draggedKeysKey,
                                     platform::Value(platform::ValueArray{kLogo, "orvelline.wifi"}));

    launch();

    EXPECT_EQ(OwnItems::draggedKeys(), std::set<std::string>{"orvelline.wifi"});
    EXPECT_EQ(SeatStore::seat(kSeparator), 1100.0);
    // The divider took the restored seat when it was created: made before
    // the repair, it would have been seated far left and kept that seat.
    const auto carried = ownCarried();
    ASSERT_TRUE(carried.count(kSeparator) && carried.count(kToggle));
    EXPECT_EQ(carried.at(kSeparator), 1100.0);
    EXPECT_EQ(carried.at(kToggle), 1072.0);
    shell_->applicationWillTerminate();
}

// A first launch adopts another manager's arrangement before the derived
// defaults are registered, so its always-hidden list brings the second pair;
// the adoption is no person's edit, so no other setup's plan hears of it.
TEST_F(ShellOrder, AFirstLaunchAdoptsAnotherManagersArrangementWithTheAlwaysHiddenPair) {
    using platform::Value;
    platform::defaults::DomainFile other(platform::defaults::domainPath("com.surteesstudios.Bartender"));
    const platform::ValueDict profile = {{"Show", Value(platform::ValueArray{"com.b", "com.a"})},
                                         {"AlwaysHide", Value(platform::ValueArray{"com.x"})}};
    ASSERT_TRUE(other.write({{"ProfileSettings", Value(platform::ValueDict{{"activeProfile", Value(profile)}})}}));
    const auto setupFiles = [] {
        std::set<std::string> out;
        for (const auto& n : platform::fs::listNames(SUPPORT_DIR))
            if (n.rfind("icon-plan-", 0) == 0) out.insert(n + " " + platform::fs::readFile(SUPPORT_DIR + "/" + n).value_or(""));
        return out;
    };
    const auto before = setupFiles();
    ASSERT_FALSE(platform::Defaults::standard().get("hideTwoDividers"));

    launch();

    const IconPlan plan = IconPlan::load();
    EXPECT_EQ(plan.show, (std::vector<std::string>{"com.a", "com.b"}));
    EXPECT_EQ(plan.source, "the incumbent");
    EXPECT_TRUE(Curtain::twoDividers());
    const auto carried = ownCarried();
    EXPECT_TRUE(carried.count(OwnItems::separator2Name) && carried.count(OwnItems::marker2Name));
    EXPECT_EQ(platform::Defaults::standard().getBool("batteryShowDevices"), true) << "the atlas is registered";
    EXPECT_EQ(setupFiles(), before);
    shell_->applicationWillTerminate();
}

// Set before the own items are made: set later, it would move every item
// once the bar had settled.
TEST_F(ShellOrder, SpacingFollowsTheSetupBeforeTheOwnItemsAreMade) {
    ASSERT_FALSE(globalSpacing());
    launch();
    EXPECT_EQ(globalSpacing(), MenuBarSpacing::tightest().spacing) << "the laptop screen alone gets Tightest";
    const int me = platform::host::pid();
    bool any = false;
    for (const auto& it : platform::ws::WindowServer::shared().bar().items)
        if (it.pid == me) {
            any = true;
            EXPECT_EQ(it.spacing, double(*MenuBarSpacing::tightest().spacing)) << it.autosave << " made before it";
        }
    EXPECT_TRUE(any);
    shell_->applicationWillTerminate();
}

TEST_F(ShellOrder, TheBoardsReadTheBarFiveSecondsAfterLaunchAndShareTheDragFlag) {
    BucketModel::resetForTests();
    launch();
    platform::Clock::advance(4.9);
    EXPECT_FALSE(BucketModel::cachedSnapshot()) << "nothing reads the bar for the boards early in the launch";
    platform::Clock::advance(0.2);
    // The walk runs on a real thread; its snapshot lands on the main loop.
    for (orvtest::Patience patience; patience.left() && !BucketModel::cachedSnapshot();) {
        platform::MainLoop::runFor(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(BucketModel::cachedSnapshot());
    EXPECT_FALSE(BucketModel::cachedSnapshot()->tiles.empty());

    ASSERT_TRUE(GlyphStore::isDragging);
    EXPECT_FALSE(GlyphStore::isDragging());
    BucketController::shared().dragBegan();
    EXPECT_TRUE(GlyphStore::isDragging()) << "the photograph refresh sees a tile drag";
    BucketController::shared().dragEnded();
    shell_->applicationWillTerminate();
    GlyphStore::isDragging = nullptr;
    BucketModel::resetForTests();
    AccountGate::isOpen = false;
}

TEST_F(ShellOrder, TerminationRemembersTheSeatsAndTheItemsLeaveWithoutThem) {
    launch();
    ASSERT_FALSE(ownCarried().empty());
    const auto seated = OwnItems::currentSeats();
    ASSERT_TRUE(seated.count(kSeparator));
    SeatStore::setSeat("orvelline.clock", 640); // placed while running
    EXPECT_FALSE(OwnItems::storedSnapshot().count("orvelline.clock"));

    shell_->applicationWillTerminate();
    auto expected = seated;
    expected["orvelline.clock"] = 640;
    const auto snapshot = OwnItems::storedSnapshot();
    for (const auto& [name, seat] : expected) {
        EXPECT_EQ(snapshot.count(name) ? std::optional<double>(snapshot.at(name)) : std::nullopt, seat) << name;
    }
    EXPECT_TRUE(ownCarried().empty()) << "the app's items leave the bar with it";
    EXPECT_EQ(SeatStore::seat(kSeparator), seated.at(kSeparator)) << "their seats stay";
    const auto filed = OwnSeats::stored(DisplayProfiles::liveConfigID());
    ASSERT_TRUE(filed) << "the seats are filed for the setup that owns the live plan";
    EXPECT_EQ(filed->at("orvelline.clock"), 640);
    EXPECT_EQ(filed->at(kSeparator), seated.at(kSeparator));
}

TEST_F(ShellOrder, TheProfileWatcherStartsSixSecondsInAndASettledChangeIsJudgedAgain) {
    launch();
    platform::Clock::advance(5.9);
    EXPECT_FALSE(ProfileWatcher::shared().watching());
    platform::Clock::advance(0.2);
    EXPECT_TRUE(ProfileWatcher::shared().watching());
    platform::Clock::advance(4.5); // past the placement check 10 s in
    // A change that settled as the setup in use laid the bar out anew as well.
    for (const char* notice : {ProfileWatcher::settled, ProfileWatcher::settledAsBefore}) {
        SCOPED_TRACE(notice);
        const int gen = shell_->placementGen();
        platform::NotificationCenter::defaultCenter().post(notice);
        platform::Clock::advance(5.9);
        EXPECT_EQ(shell_->placementGen(), gen);
        platform::Clock::advance(0.2);
        EXPECT_EQ(shell_->placementGen(), gen + 1) << "the own items' placement is judged 6 s after a settled change";
    }
    EXPECT_EQ(DisplayProfiles::liveConfigID(), DisplayProfiles::currentID());
    EXPECT_TRUE(platform::fs::exists(DisplayProfiles::liveConfigIDPath())) << "the watcher's first settle records the owner";
    shell_->applicationWillTerminate();
}

TEST_F(ShellOrder, PersonasSettleTwentySecondsAfterTheSixSecondBlock) {
    platform::Defaults::standard().set(Personas::choiceKey, platform::Value(std::string("glance")));
    const std::string setup = DisplayProfiles::liveConfigID();
    ASSERT_TRUE(DisplayProfiles::isConfigurationID(setup));
    launch();
    platform::Clock::advance(25.9);
    EXPECT_FALSE(Personas::stamp(setup)) << "the persona waits for the display-profile watcher";
    platform::Clock::advance(0.2);
    const auto stamp = Personas::stamp(setup);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->persona, "glance");
    shell_->applicationWillTerminate();
    platform::Defaults::standard().remove(Personas::choiceKey);
    AccountGate::isOpen = false;
}

TEST_F(ShellOrder, PersonasSettleTwelveSecondsAfterASettledDisplayChange) {
    const std::string setup = DisplayProfiles::liveConfigID();
    ASSERT_TRUE(DisplayProfiles::isConfigurationID(setup));
    launch();
    platform::Clock::advance(30); // past the launch's own settle, with no persona chosen
    ASSERT_FALSE(Personas::stamp(setup));
    platform::Defaults::standard().set(Personas::choiceKey, platform::Value(std::string("glance")));
    platform::NotificationCenter::defaultCenter().post(ProfileWatcher::settled);
    platform::Clock::advance(11.9);
    EXPECT_FALSE(Personas::stamp(setup));
    platform::Clock::advance(0.2);
    const auto stamp = Personas::stamp(setup);
    ASSERT_TRUE(stamp) << "the settled setup is arranged by its persona 12 s later";
    EXPECT_EQ(stamp->persona, "glance");
    shell_->applicationWillTerminate();
    platform::Defaults::standard().remove(Personas::choiceKey);
    AccountGate::isOpen = false;
}

// The failure records belong to hosts that ask for them: the app's launch
// installs no account token hook and starts no records, so a minute in
// nothing is stored and nothing could be uploaded.
TEST_F(ShellOrder, TheLaunchStartsNoFailureRecords) {
    FailureRecords::resetForTests();
    launch();
    platform::Clock::advance(60);
    EXPECT_FALSE(Feedback::accountToken());
    ASSERT_TRUE(FailureRecords::storeURL());
    EXPECT_FALSE(platform::fs::exists(platform::fs::dirName(*FailureRecords::storeURL())));
    EXPECT_EQ(FailureRecords::snapshot(), FailureRecords::State{});
    shell_->applicationWillTerminate();
    FailureRecords::resetForTests();
}
