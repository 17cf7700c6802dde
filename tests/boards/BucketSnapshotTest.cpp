// Snapshots of live bars of the simulated Mac: the default Mac (a notched
// built-in display), a crowded bar, an external main display and macOS 27;
// an application with two items, an item without a bundle or photograph,
// an item that moves between two census walks, the cache, the background
// refresh and a run without the Accessibility grant.
#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/support/Patience.hpp"
#include "Orvelline/census/NewItems.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/WriteBehind.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/support/RunningAppRole.hpp"

using namespace orv;
using namespace orvtest;
using K = PlanSide;

namespace {

const BucketTile* snapshotTileOf(const std::vector<BucketTile>& tiles, const std::string& app) {
    for (const auto& t : tiles)
        if (t.item.app == app) return &t;
    return nullptr;
}

class BucketSnapshot : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        BucketModel::resetForTests();
        // A fresh machine for each test, also when the binary runs whole.
        ASSERT_TRUE(server().reset());
        ASSERT_TRUE(joinAsProduct());
    }
    void TearDown() override {
        BucketModel::resetForTests();
        (void)platform::privacy::grant(platform::privacy::Service::Accessibility, kProductId);
        Permissions::resetForTests();
        BarTest::TearDown();
    }
    // The open curtain's divider at its default seat, between Wi-Fi and Dropbox.
    static std::optional<uint64_t> makeDivider(double length = 8) {
        return makeOwnItem("orvelline.hide.separator", "Orvelline divider", length);
    }
    static void savePlan(const IconPlan& plan) { ASSERT_TRUE(plan.save(false)); }
    // Turns the main loop until `done` holds; walks run on real threads.
    template <class P> static bool settle(P done) {
        for (orvtest::Patience patience; patience.left() && !done();) {
            platform::MainLoop::runFor(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
};

TEST_F(BucketSnapshot, FixtureBars) {
    struct Row {
        const char* name;
        std::function<void()> setUp;
        bool rowsByHiding;
    } rows[] = {
        {"the default Mac, notched built-in display", [] {}, false},
        {"a crowded bar", [] { ASSERT_TRUE(server().applyPreset("crowded")); }, false},
        {"an external main display", [] { ASSERT_TRUE(server().applyPreset("desk")); }, false},
        {"macOS 27", [] { ASSERT_TRUE(server().applyPreset("macos27")); }, true},
    };
    IconPlan plan;
    plan.show = {"com.getdropbox.dropbox"};
    plan.hide = {"com.zentrova.varnick", "com.nordvpn.macos"};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        BucketModel::resetForTests();
        ASSERT_TRUE(server().reset());
        ASSERT_TRUE(joinAsProduct());
        r.setUp();
        ASSERT_TRUE(makeDivider());
        savePlan(plan);
        const auto census = Census::menuBarItems();
        const auto snap = BucketModel::snapshot(census);
        const auto placed = BucketModel::placed(census);
        const auto anchors = BucketModel::zoneAnchors(placed);
        // From macOS 27 concealment holds the rows and the divider is not read.
        if (!r.rowsByHiding) {
            ASSERT_TRUE(anchors.dividerX);
        }

        size_t others = 0;
        for (const auto& p : placed) others += p.ours ? 0 : 1;
        EXPECT_EQ(snap.tiles.size(), others) << "one tile per other application's item, own items none";
        EXPECT_TRUE(std::is_sorted(snap.tiles.begin(), snap.tiles.end(),
                                   [](const BucketTile& a, const BucketTile& b) { return a.item.x < b.item.x; }));
        for (const auto& t : snap.tiles) {
            EXPECT_NE(t.zone, K::unknown);
            EXPECT_EQ(t.settled, t.zone == t.real) << t.item.app;
            EXPECT_TRUE(snap.live.count(BucketModel::identity(t.item))) << t.item.app;
            if (!r.rowsByHiding && !t.intentional) {
                EXPECT_EQ(t.real, BucketModel::realZone(t.item.x, anchors.dividerX, anchors.alwaysX)) << t.item.app;
                EXPECT_TRUE(t.settled) << t.item.app << ": unplanned items sit where they are";
            }
        }
        const BucketTile* dropbox = snapshotTileOf(snap.tiles, "Dropbox");
        ASSERT_TRUE(dropbox);
        EXPECT_EQ(dropbox->zone, K::keep);
        if (r.rowsByHiding) {
            // The census sees only what macOS 27 shows; NordVPN sits on the
            // bar, yet the plan's row holds.
            const BucketTile* nord = snapshotTileOf(snap.tiles, "NordVPN");
            ASSERT_TRUE(nord);
            EXPECT_EQ(nord->zone, K::hide);
            EXPECT_TRUE(nord->settled) << "concealment holds the rows";
            EXPECT_EQ(nord->real, K::hide);
        } else {
            const BucketTile* varnick = snapshotTileOf(snap.tiles, "Varnick");
            ASSERT_TRUE(varnick);
            EXPECT_EQ(varnick->zone, K::hide) << "drawn where the plan asks, wherever it sits";

            // Kestrelo shows two items that cannot be told apart.
            const auto captions = BucketModel::captions(snap.tiles);
            const auto kestrelo = std::count_if(snap.tiles.begin(), snap.tiles.end(),
                                                [](const BucketTile& t) { return t.item.app == "Kestrelo"; });
            EXPECT_EQ(kestrelo, 2);
            EXPECT_EQ(captions.at(BucketModel::identity(snapshotTileOf(snap.tiles, "Kestrelo")->item)), "Kestrelo (2 icons)");
            // The helper without a bundle: its identity begins with the separator.
            const BucketTile* helper = snapshotTileOf(snap.tiles, "ChatGPTHelper");
            ASSERT_TRUE(helper);
            EXPECT_EQ(BucketModel::identity(helper->item).front(), '\x01');
            EXPECT_EQ(NewItems::key(helper->item), "app:ChatGPTHelper");
        }

        // Strips never put an item on no bar into a hidden row.
        const auto strips = BucketModel::stripRoute(snap.tiles);
        for (const auto* list : {&strips.row1, &strips.row2, &strips.stage})
            for (const auto& t : *list) EXPECT_TRUE(t.item.onBar) << t.item.app;
        EXPECT_EQ(strips.stage.size() + strips.row1.size() + strips.row2.size() + strips.off.size(),
                  snap.tiles.size());
        EXPECT_EQ(BucketModel::lastDividerMeasured(), !r.rowsByHiding);
        EXPECT_FALSE(BucketModel::lastDividerEvicted());
        ASSERT_TRUE(BucketModel::cachedSnapshot());
        EXPECT_EQ(BucketModel::cachedSnapshot()->items.size(), census.size());
    }
}

TEST_F(BucketSnapshot, AnItemThatMovesBetweenTwoWalks) {
    ASSERT_TRUE(makeDivider());
    const auto first = BucketModel::snapshot();
    const BucketTile* before = snapshotTileOf(first.tiles, "Dropbox");
    ASSERT_TRUE(before);
    const double x0 = before->item.x;

    // The item right of Dropbox grows by 40 points: Dropbox moves 40 to the left.
    const auto bar = server().bar();
    const auto& items = bar.items; // rightmost first
    auto it = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.appName == "Dropbox"; });
    ASSERT_NE(it, items.end());
    ASSERT_NE(it, items.begin());
    const auto& neighbour = *(it - 1);
    platform::ws::ItemChanges grow;
    grow.length = neighbour.width + 40;
    ASSERT_TRUE(server().updateItem(neighbour.serial, grow));

    // Within the cache's age the board sees the old place without reading the bar.
    platform::Clock::advance(7.9);
    auto cached = BucketModel::snapshotFast();
    EXPECT_EQ(snapshotTileOf(cached.tiles, "Dropbox")->item.x, x0);
    platform::Clock::advance(0.1);
    auto fresh = BucketModel::snapshotFast();
    EXPECT_DOUBLE_EQ(snapshotTileOf(fresh.tiles, "Dropbox")->item.x, x0 - 40) << "exactly 8 s old: read again";
    EXPECT_DOUBLE_EQ(fresh.live.at(BucketModel::identity(snapshotTileOf(fresh.tiles, "Dropbox")->item)).x(), x0 - 40);
    EXPECT_EQ(fresh.allItems.size(), BucketModel::cachedSnapshot()->items.size());
}

TEST_F(BucketSnapshot, TheCachedReadingIsLaidOutByThePlanAsItStandsNow) {
    EXPECT_TRUE(BucketModel::replannedCache().tiles.empty()) << "no reading yet";
    ASSERT_TRUE(makeDivider());
    (void)BucketModel::snapshot();
    const BucketTile* read = snapshotTileOf(BucketModel::cachedSnapshot()->tiles, "Dropbox");
    ASSERT_TRUE(read);
    const BucketTile before = *read;
    const PlanSide other = before.real == K::keep ? K::hide : K::keep;

    // The person's word changed since the reading: the plan now puts Dropbox
    // on the other side of the divider.
    IconPlan plan;
    (other == K::keep ? plan.show : plan.hide) = {"com.getdropbox.dropbox"};
    savePlan(plan);
    platform::Clock::advance(60);
    const auto replanned = BucketModel::replannedCache();
    const BucketTile* tile = snapshotTileOf(replanned.tiles, "Dropbox");
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->zone, other) << "drawn in the row the plan gives now";
    EXPECT_DOUBLE_EQ(tile->item.x, before.item.x) << "the bar is not read again";
    EXPECT_EQ(replanned.live.size(), BucketModel::cachedSnapshot()->live.size());
    for (const auto& t : replanned.tiles) {
        EXPECT_TRUE(t.settled) << t.item.app << ": an old reading judges nothing";
        EXPECT_EQ(t.real, t.zone) << t.item.app;
    }
    EXPECT_EQ(*snapshotTileOf(BucketModel::cachedSnapshot()->tiles, "Dropbox"), before) << "the cache is untouched";
    // A fresh reading judges the bar again.
    EXPECT_FALSE(snapshotTileOf(BucketModel::snapshot().tiles, "Dropbox")->settled);
}

TEST_F(BucketSnapshot, ACommandLineSnapshotLeavesTheLiveRecordsAlone) {
    ASSERT_TRUE(makeDivider());
    (void)BucketModel::snapshot();
    EXPECT_FALSE(platform::fs::exists(NewItems::path()));
    EXPECT_FALSE(platform::fs::exists(SUPPORT_DIR + "/permissions.json"));
    {
        RunningAppRole app;
        (void)BucketModel::snapshot();
    }
    // The running app's records are written behind: on disk once the queue ran.
    platform::fs::WriteBehind::drain();
    EXPECT_TRUE(platform::fs::exists(NewItems::path())) << "the running app records the bar";
    EXPECT_TRUE(platform::fs::exists(SUPPORT_DIR + "/permissions.json"));
}

TEST_F(BucketSnapshot, ADividerPushedOffTheBarAnchorsNothing) {
    ASSERT_TRUE(makeDivider());
    auto census = Census::menuBarItems();
    // macOS pushed the divider off every bar; its x is only where it was.
    auto divider = std::find_if(census.begin(), census.end(), [](const BarItem& i) { return i.label == "Orvelline divider"; });
    ASSERT_NE(divider, census.end());
    divider->frame = platform::Rect(-20000, 2000, 8, 24);
    const auto snap = BucketModel::snapshot(census);
    EXPECT_TRUE(BucketModel::lastDividerEvicted());
    EXPECT_FALSE(BucketModel::zoneAnchors(BucketModel::placed(census)).dividerX);
    EXPECT_FALSE(BucketModel::lastDividerMeasured());
    for (const auto& t : snap.tiles) EXPECT_EQ(t.real, BucketModel::realZone(t.item.x, std::nullopt, std::nullopt));
}

TEST_F(BucketSnapshot, TheBackgroundRefreshSnapshotsAndCallsBack) {
    ASSERT_TRUE(makeDivider());
    bool called = false;
    BucketModel::refreshInBackground([&] { called = true; });
    ASSERT_TRUE(settle([&] { return called; }));
    ASSERT_TRUE(BucketModel::cachedSnapshot());
    EXPECT_FALSE(BucketModel::cachedSnapshot()->tiles.empty());

    // Without the Accessibility grant nothing happens and nothing calls back.
    BucketModel::resetForTests();
    revokeAccessibility();
    Permissions::invalidate();
    called = false;
    BucketModel::refreshInBackground([&] { called = true; });
    platform::MainLoop::runFor(1);
    EXPECT_FALSE(called);
    EXPECT_FALSE(BucketModel::cachedSnapshot());

    // A snapshot without the grant is empty, cached, and knows no divider.
    const auto empty = BucketModel::snapshot();
    EXPECT_TRUE(empty.tiles.empty());
    EXPECT_TRUE(empty.live.empty());
    ASSERT_TRUE(BucketModel::cachedSnapshot());
    EXPECT_FALSE(BucketModel::lastDividerMeasured());
    EXPECT_FALSE(BucketModel::lastDividerEvicted());
    EXPECT_FALSE(BucketModel::ownItemsTidy());
}

TEST_F(BucketSnapshot, OwnItemsTidyComparesOwnItemsWithTheDivider) {
    EXPECT_FALSE(BucketModel::ownItemsTidy()) << "no divider";
    ASSERT_TRUE(makeDivider());
    EXPECT_FALSE(BucketModel::ownItemsTidy()) << "no own item but the divider";

    // Seats count from the right edge: a smaller seat sits further right.
    struct Row {
        const char* name;
        std::optional<double> marker; // made first when given
        double divider, logo;
        bool tidy;
    } rows[] = {
        {"the logo right of the divider", std::nullopt, 600, 100, true},
        {"the logo left of the divider", std::nullopt, 600, 800, false},
        {"the always-hidden marker, made first and rightmost, is not the divider", 50, 600, 100, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(server().reset());
        ASSERT_TRUE(joinAsProduct());
        SeatStore::setSeat(OwnItems::marker2Name, r.marker);
        SeatStore::setSeat(OwnItems::separatorName, r.divider);
        SeatStore::setSeat(OwnItems::logoName, r.logo);
        if (r.marker) {
            ASSERT_TRUE(makeOwnItem(OwnItems::marker2Name, Curtain::alwaysHiddenLineLabel, 8));
        }
        ASSERT_TRUE(makeDivider());
        ASSERT_TRUE(makeOwnItem(OwnItems::logoName, "Orvelline"));
        EXPECT_EQ(BucketModel::ownItemsTidy(), std::optional<bool>(r.tidy));
        (void)BucketModel::snapshot();
        ASSERT_TRUE(BucketModel::cachedSnapshot());
        EXPECT_EQ(BucketModel::ownItemsTidy(BucketModel::cachedSnapshot()->items), std::optional<bool>(r.tidy))
            << "told from the last reading of the bar";
    }
    for (const char* name : {OwnItems::marker2Name, OwnItems::separatorName, OwnItems::logoName})
        SeatStore::setSeat(name, std::nullopt);
}

} // namespace
