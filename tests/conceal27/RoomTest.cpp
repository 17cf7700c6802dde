// Room on the built-in display: the estimate on a crowded notched bar, the
// overflow probe and the confirmation loop, through the simulated Mac.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/conceal27/HideRoom.hpp"
#include "Orvelline/conceal27/OwnWork.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/support/Patience.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace orv;
using namespace orvtest;
using platform::Clock;
namespace ws = platform::ws;

namespace orv {
// One step of the confirmation loop with a given probe reading, and the
// loop's ranked order set by hand.
struct HideRoomTestAccess {
    static void step(int pass, std::optional<bool> reading, const std::vector<PlacedItem>& placed) {
        HideRoom::roomStepWith(HideRoom::roomCheckGen, pass, reading, placed);
    }
    static void setOrder(std::vector<std::string> order, std::map<std::string, double> widths) {
        HideRoom::roomOrder = std::move(order);
        HideRoom::roomWidths = std::move(widths);
    }
    static bool steppedDown() { return HideRoom::roomSteppedDown; }
    static void reset() {
        HideRoom::clearRoom();
        HideRoom::roomOrder.clear();
        HideRoom::roomWidths.clear();
    }
};
} // namespace orv

namespace {

class Room : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        ASSERT_TRUE(server().applyPreset("macos27"));
        ASSERT_TRUE(server().applyPreset("crowded"));
        // The logo keeps its seat near the right; everything new goes far left.
        simtest::setPref(kProductId, "NSStatusItem Preferred Position orvelline.logo", platform::Value(950.0));
        ASSERT_TRUE(makeOwnLogo());
        // Sixty items: more of the running apps' items join the crowd.
        int n = 0;
        for (const auto& a : server().runningApps()) {
            if (!a.bundleId || a.bundleId->rfind("com.apple.", 0) == 0 || !a.simulated) continue;
            for (int k = 0; k < 2 && server().bar().items.size() < 60; ++k) {
                ws::ItemRequest r;
                r.autosave = "Extra-" + std::to_string(n++);
                r.content = 20;
                r.description = "Extra";
                ASSERT_TRUE(server().createItem(a.pid, r));
            }
        }
        ASSERT_GE(server().bar().items.size(), 60u);
    }
    void TearDown() override {
        // Nothing of this test's loop, walks or hooks reaches the next test.
        HideRoom::clearRoom();
        Conceal27Work::waitForOwnThreads(30);
        Census::waitForWalks();
        Clock::advance(0);
        Curtain::resetForTests();
        Concealer27::resetForTests();
        BarTest::TearDown();
    }
    static void settle(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            Clock::advance(0.05);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
};

} // namespace

TEST_F(Room, TheNotchedBuiltInDisplayMakesRoomAndAnotherMainDisplayDoesNot) {
    auto screen = HideRoom::builtInWithHousing();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->builtIn);
    EXPECT_FALSE(HideRoom::builtInIsSecondary());

    auto estimate = HideRoom::roomOnBuiltIn(BucketModel::placed(Census::menuBarItems()));
    ASSERT_TRUE(estimate);
    EXPECT_DOUBLE_EQ(estimate->room, 664);
    ASSERT_TRUE(HideRoom::roomCount);
    EXPECT_EQ(int(estimate->apps.size()), *HideRoom::roomCount);
    for (const auto& b : HideRoom::roomOrderNow()) {
        EXPECT_NE(b, "com.zentrova.varnick") << "kept on the bar";
        // Apple's own items never go; its Weather counts as an ordinary app.
        if (b != "com.apple.weather.menu") {
            EXPECT_NE(b.rfind("com.apple.", 0), 0u) << b;
        }
        EXPECT_NE(b, kProductId);
    }

    // Switched off: no estimate and nothing changes.
    ASSERT_TRUE(platform::Defaults::standard().set(HideRoom::makeRoomKey, platform::Value(false)));
    EXPECT_FALSE(HideRoom::roomOnBuiltIn(BucketModel::placed(Census::menuBarItems())));
    ASSERT_TRUE(platform::Defaults::standard().remove(HideRoom::makeRoomKey));

    ASSERT_TRUE(server().applyPreset("desk"));
    EXPECT_FALSE(HideRoom::builtInWithHousing()) << "the DELL is the main display now";
    EXPECT_TRUE(HideRoom::builtInIsSecondary());
}

TEST_F(Room, TheProbeFindsTheOverflowButtonRightOfTheCamera) {
    auto screen = HideRoom::builtInWithHousing();
    ASSERT_TRUE(screen && screen->auxiliaryTopRight);
    ASSERT_TRUE(server().bar().overflowButton);
    std::optional<std::optional<bool>> got;
    HideRoom::probeOverflow(*screen, *screen->auxiliaryTopRight, [&](std::optional<bool> r) { got = r; });
    for (int i = 0; i < 2000 && !got; ++i) settle(0.01);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::optional<bool>(true));

    revokeAccessibility();
    got.reset();
    HideRoom::probeOverflow(*screen, *screen->auxiliaryTopRight, [&](std::optional<bool> r) { got = r; });
    for (int i = 0; i < 2000 && !got; ++i) settle(0.01);
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got) << "no trust: NOT MEASURED";
}

TEST_F(Room, TheConfirmationLoopConcealsAppsUntilTheBarFits) {
    auto& concealer = Concealer27::shared();
    ConcealPlan27::Rows rows;
    concealer.reapplyIfChanged = [&] { concealer.apply(RevealLevel27::allHidden, rows); };
    auto estimate = HideRoom::roomOnBuiltIn(BucketModel::placed(Census::menuBarItems()));
    ASSERT_TRUE(estimate);
    concealer.roomApps = ConcealPlan27::BundleSet(estimate->apps.begin(), estimate->apps.end());
    concealer.apply(RevealLevel27::allHidden, rows);
    const int start = *HideRoom::roomCount;
    HideRoom::confirmRoom();
    // Each pass probes and walks the bar on real threads: turn the virtual
    // clock until the loop has said how it ended.
    std::string log;
    bool fits = false, full = false;
    for (orvtest::Patience patience(120); !(fits || full) && patience.left();) {
        settle(1);
        log = eventLogText();
        fits = log.find("conceal27.room  the built-in display's bar fits (") != std::string::npos;
        full = log.find("conceal27.room  the built-in bar still overflows") != std::string::npos;
    }
    EXPECT_GT(*HideRoom::roomCount, start);
    EXPECT_EQ(concealer.roomApps.size(), size_t(*HideRoom::roomCount));
    // The loop's ending agrees with the bar: it fits without macOS's button,
    // or it still shows it with every candidate concealed.
    EXPECT_TRUE(fits || full) << log;
    EXPECT_EQ(bool(server().bar().overflowButton), full) << log;
    if (full) {
        EXPECT_EQ(size_t(*HideRoom::roomCount), HideRoom::roomOrderNow().size());
    }

    // A display change (or the setting) retires the loop and forgets the count.
    const int gen = HideRoom::roomCheckGeneration();
    HideRoom::clearRoom();
    EXPECT_FALSE(HideRoom::roomCount);
    EXPECT_GT(HideRoom::roomCheckGeneration(), gen);
}

namespace {

// The loop's steps on given readings: one more app while the bar overflows,
// one back when there is room to spare, never back again once a step down
// overflowed, and the logo and the concealment refreshed after each change.
class RoomSteps : public Room {
protected:
    void SetUp() override {
        Room::SetUp();
        HideRoomTestAccess::reset();
        savedLogo = BarServices::refreshLogo;
        savedConceal = BarServices::refreshConcealment;
        BarServices::refreshLogo = [this] { ++logoRefreshes; };
        BarServices::refreshConcealment = [this](bool force) { conceals.push_back(force); };
        HideRoomTestAccess::setOrder({"com.a", "com.b", "com.c"}, {{"com.a", 22}, {"com.b", 30}, {"com.c", 40}});
        HideRoom::roomCount = 1;
        screen = HideRoom::builtInWithHousing();
        ASSERT_TRUE(screen && screen->auxiliaryTopRight);
    }
    void TearDown() override {
        HideRoomTestAccess::reset(); // retires any pass the steps scheduled
        Clock::advance(3.1);
        Conceal27Work::waitForOwnThreads(30);
        Clock::advance(0);
        BarServices::refreshLogo = savedLogo;
        BarServices::refreshConcealment = savedConceal;
        Room::TearDown();
    }
    // The logo `spare` points right of where the room would be used up
    // (half points keep the whole-point text clear of rounding).
    std::vector<PlacedItem> logoWithSpare(double spare) const {
        const double x = screen->frame.maxX() - screen->auxiliaryTopRight->width() + spare;
        return {PlacedItem(kProductId, "Orvelline", "Orvelline", "orvelline.logo", x, 24, 3, true)};
    }
    static std::string roomLog() {
        const std::string log = eventLogText();
        const auto at = log.rfind("conceal27.room  ");
        return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
    }
    std::optional<ws::ScreenInfo> screen;
    int logoRefreshes = 0;
    std::vector<bool> conceals;
    std::function<void()> savedLogo;
    std::function<void(bool)> savedConceal;
};

} // namespace

TEST_F(RoomSteps, EachReadingStepsTheCountAndRefreshesWhatShowsIt) {
    using S = ConcealPlan27::BundleSet;
    struct Step {
        const char* what;
        std::optional<bool> reading;
        double spare;
        int count;
        S apps;
        bool refreshed;
        const char* log; // the loop's last line, when it stopped
    };
    const Step steps[] = {
        {"overflow: one app more", true, 0, 2, {"com.a", "com.b"}, true, nullptr},
        {"fits with 10pt to spare: stays", false, 10.5, 2, {"com.a", "com.b"}, false,
         "conceal27.room  the built-in display's bar fits (10pt to spare); hidden to make room: com.a, com.b"},
        {"55pt to spare over a 30pt app: one back", false, 55.5, 1, {"com.a"}, true, nullptr},
        {"that step down overflowed: one more again", true, 0, 2, {"com.a", "com.b"}, true, nullptr},
        {"blocked: room to spare no longer gives one back", false, 80.5, 2, {"com.a", "com.b"}, false,
         "conceal27.room  the built-in display's bar fits (80pt to spare); hidden to make room: com.a, com.b"},
        {"no reading: nothing changes", std::nullopt, 80.5, 2, {"com.a", "com.b"}, false,
         "conceal27.room  NOT MEASURED: the built-in bar did not answer the probe"},
        {"overflow: the last app", true, 0, 3, {"com.a", "com.b", "com.c"}, true, nullptr},
        {"overflow with nothing left to conceal", true, 0, 3, {"com.a", "com.b", "com.c"}, false,
         "conceal27.room  the built-in bar still overflows and no other Main Stage app can go"},
    };
    for (const auto& s : steps) {
        const int refreshesBefore = logoRefreshes;
        const size_t concealsBefore = conceals.size();
        HideRoomTestAccess::step(10, s.reading, logoWithSpare(s.spare));
        EXPECT_EQ(HideRoom::roomCount, std::optional<int>(s.count)) << s.what;
        EXPECT_EQ(Concealer27::shared().roomApps, s.apps) << s.what;
        EXPECT_EQ(logoRefreshes > refreshesBefore, s.refreshed) << s.what;
        EXPECT_EQ(conceals.size() > concealsBefore, s.refreshed) << s.what;
        if (s.refreshed) {
            EXPECT_FALSE(conceals.back()) << "an unforced re-apply";
        }
        if (s.log) {
            EXPECT_EQ(roomLog(), s.log) << s.what;
        }
    }
    EXPECT_TRUE(HideRoom::roomShrinkBlocked);
    HideRoom::clearRoom();
    EXPECT_FALSE(HideRoom::roomShrinkBlocked) << "cleared, a later loop may step down again";
    EXPECT_FALSE(HideRoomTestAccess::steppedDown());
}

TEST_F(RoomSteps, TheLoopStopsAfterTenPassesAndWhenRetired) {
    auto probesAfterAPass = [&] {
        const int before = HideRoom::roomProbesStarted();
        Clock::advance(3.1);
        return HideRoom::roomProbesStarted() - before;
    };
    HideRoomTestAccess::step(10, true, logoWithSpare(0));
    EXPECT_EQ(probesAfterAPass(), 0) << "the tenth pass starts no eleventh";
    HideRoomTestAccess::step(9, true, logoWithSpare(0));
    HideRoom::clearRoom();
    HideRoom::roomCount = 2;
    EXPECT_EQ(probesAfterAPass(), 0) << "a retired loop stops at its next check";
    HideRoomTestAccess::step(9, true, logoWithSpare(0));
    EXPECT_EQ(probesAfterAPass(), 1) << "the ninth pass starts the tenth";
}

// The concealment's own background work is counted, so a quit can wait for
// it (bounded) instead of ending the process under a running probe.
TEST(Conceal27Work, AQuitWaitsForRunningWorkButNotForever) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false, ran = false;
    Conceal27Work::dispatch(platform::QoS::Utility, [&] {
        std::unique_lock lk(m);
        cv.wait(lk, [&] { return release; });
        ran = true;
    });
    EXPECT_EQ(Conceal27Work::inFlight(), 1);
    EXPECT_FALSE(Conceal27Work::waitForOwnThreads(0.05)) << "bounded: the block still runs";
    {
        std::lock_guard lk(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(Conceal27Work::waitForOwnThreads(30));
    EXPECT_TRUE(ran);
    EXPECT_EQ(Conceal27Work::inFlight(), 0);
}
