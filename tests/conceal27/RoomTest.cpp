// Room on the built-in display: the estimate on a crowded notched bar, the
// overflow probe and the confirmation loop, through the simulated Mac.
#include <chrono>
#include <thread>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/HideItem.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/support/Patience.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace orv;
using namespace orvtest;
using platform::Clock;
namespace ws = platform::ws;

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
    static void settle(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            Clock::advance(0.05);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }
};

} // namespace

TEST_F(Room, TheNotchedBuiltInDisplayMakesRoomAndAnotherMainDisplayDoesNot) {
    auto screen = HideItem::builtInWithHousing();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->builtIn);
    EXPECT_FALSE(HideItem::builtInIsSecondary());

    auto estimate = HideItem::roomOnBuiltIn(BucketModel::placed(Census::menuBarItems()));
    ASSERT_TRUE(estimate);
    EXPECT_DOUBLE_EQ(estimate->room, 664);
    ASSERT_TRUE(HideItem::roomCount);
    EXPECT_EQ(int(estimate->apps.size()), *HideItem::roomCount);
    for (const auto& b : HideItem::roomOrderNow()) {
        EXPECT_NE(b, "com.zentrova.varnick") << "kept on the bar";
        // Apple's own items never go; its Weather counts as an ordinary app.
        if (b != "com.apple.weather.menu") {
            EXPECT_NE(b.rfind("com.apple.", 0), 0u) << b;
        }
        EXPECT_NE(b, kProductId);
    }

    // Switched off: no estimate and nothing changes.
    ASSERT_TRUE(platform::Defaults::standard().set(HideItem::makeRoomKey, platform::Value(false)));
    EXPECT_FALSE(HideItem::roomOnBuiltIn(BucketModel::placed(Census::menuBarItems())));
    ASSERT_TRUE(platform::Defaults::standard().remove(HideItem::makeRoomKey));

    ASSERT_TRUE(server().applyPreset("desk"));
    EXPECT_FALSE(HideItem::builtInWithHousing()) << "the DELL is the main display now";
    EXPECT_TRUE(HideItem::builtInIsSecondary());
}

TEST_F(Room, TheProbeFindsTheOverflowButtonRightOfTheCamera) {
    auto screen = HideItem::builtInWithHousing();
    ASSERT_TRUE(screen && screen->auxiliaryTopRight);
    ASSERT_TRUE(server().bar().overflowButton);
    std::optional<std::optional<bool>> got;
    HideItem::probeOverflow(*screen, *screen->auxiliaryTopRight, [&](std::optional<bool> r) { got = r; });
    for (int i = 0; i < 2000 && !got; ++i) settle(0.01);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::optional<bool>(true));

    revokeAccessibility();
    got.reset();
    HideItem::probeOverflow(*screen, *screen->auxiliaryTopRight, [&](std::optional<bool> r) { got = r; });
    for (int i = 0; i < 2000 && !got; ++i) settle(0.01);
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got) << "no trust: NOT MEASURED";
}

TEST_F(Room, TheConfirmationLoopConcealsAppsUntilTheBarFits) {
    auto& concealer = Concealer27::shared();
    ConcealPlan27::Rows rows;
    concealer.reapplyIfChanged = [&] { concealer.apply(RevealLevel27::allHidden, rows); };
    auto estimate = HideItem::roomOnBuiltIn(BucketModel::placed(Census::menuBarItems()));
    ASSERT_TRUE(estimate);
    concealer.roomApps = ConcealPlan27::BundleSet(estimate->apps.begin(), estimate->apps.end());
    concealer.apply(RevealLevel27::allHidden, rows);
    const int start = *HideItem::roomCount;
    HideItem::confirmRoom();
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
    EXPECT_GT(*HideItem::roomCount, start);
    EXPECT_EQ(concealer.roomApps.size(), size_t(*HideItem::roomCount));
    EXPECT_TRUE(fits || full) << log;
    if (fits) {
        EXPECT_FALSE(server().bar().overflowButton);
    }

    // A display change (or the setting) retires the loop and forgets the count.
    const int gen = HideItem::roomCheckGeneration();
    HideItem::clearRoom();
    EXPECT_FALSE(HideItem::roomCount);
    EXPECT_GT(HideItem::roomCheckGeneration(), gen);
}
