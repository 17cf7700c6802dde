// The board model's pure rules: zones, tiles against a plan, captions,
// pending moves, arrivals, the planned-but-hidden report, strips and the
// drop slot.
#include <gtest/gtest.h>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/runloop/Queue.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using K = PlanSide;

namespace {

PlacedItem other(const std::string& bundle, const std::string& app, const std::string& label, double x,
                 bool onBar = true) {
    return PlacedItem(bundle, app, label, "", x, 22, 0, false, onBar);
}

PlacedItem own(const std::string& label, double x, bool onBar = true) {
    return PlacedItem(ORVELLINE_BUNDLE(), "Orvelline", label, "", x, 8, 0, true, onBar);
}

IconPlan plan(std::vector<std::string> show, std::vector<std::string> hide, std::vector<std::string> always = {}) {
    IconPlan p;
    p.show = std::move(show);
    p.hide = std::move(hide);
    p.alwaysHide = std::move(always);
    return p;
}

const BucketTile* tileOf(const std::vector<BucketTile>& tiles, const std::string& app) {
    for (const auto& t : tiles)
        if (t.item.app == app) return &t;
    return nullptr;
}

std::vector<std::string> apps(const std::vector<BucketTile>& tiles) {
    std::vector<std::string> out;
    for (const auto& t : tiles) out.push_back(t.item.app);
    return out;
}

class BucketModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        BucketModel::resetForTests();
    }
    void TearDown() override { BucketModel::resetForTests(); }
};

TEST(BucketZones, TheZoneOfAnXPosition) {
    struct Row {
        double x;
        std::optional<double> divider, always;
        bool two;
        K zone;
    } rows[] = {
        {500, 500, std::nullopt, false, K::keep},  // exactly at the divider: right of it
        {499.5, 500, std::nullopt, false, K::hide},
        {-2, std::nullopt, std::nullopt, false, K::hide}, // no divider: the screen edge decides
        {-1, std::nullopt, std::nullopt, false, K::keep},
        {100, 500, 200, true, K::alwaysHide},
        {200, 500, 200, true, K::hide},
        {100, 500, 200, false, K::hide}, // the second divider off: its place is ignored
        {-9000, std::nullopt, -5000, true, K::alwaysHide},
    };
    for (const auto& r : rows)
        EXPECT_EQ(BucketModel::realZone(r.x, r.divider, r.always, r.two), r.zone) << "x " << r.x;
}

TEST(BucketZones, AnchorsComeFromDividersOnABarAndTellThePairApart) {
    // The marker comes first, as when it was made before the divider.
    const std::vector<PlacedItem> items = {
        own("Orvelline always-hidden line", 320), other("com.zentrova.drovik", "Drovik", "Orvelline divider", 10),
        own("Orvelline always-hidden divider", 300), own("Orvelline divider", 900, false), own("Orvelline divider", 700)};
    const auto a = BucketModel::zoneAnchors(items);
    EXPECT_EQ(a.dividerX, 700) << "a divider on no bar anchors nothing, nor does the marker";
    EXPECT_EQ(a.alwaysX, 320) << "the marker before the always-hidden divider";
    EXPECT_EQ(BucketModel::zoneAnchors({own("Orvelline always-hidden divider", 300)}).alwaysX, 300);
    EXPECT_EQ(BucketModel::zoneAnchors({}), BucketModel::Anchors{});
}

TEST_F(BucketModelTest, TilesAgainstAPlan) {
    // Dropbox 100, NordVPN 200 (equal x to Varnick, census order kept), divider 300, Drovik 400.
    const std::vector<PlacedItem> bar = {own("Orvelline", 600),
                                         other("com.zentrova.drovik", "Drovik", "Drovik", 400),
                                         other("com.nordvpn.macos", "NordVPN", "NordVPN", 200),
                                         other("com.zentrova.varnick", "Varnick", "Varnick is on", 200),
                                         own("Orvelline divider", 300),
                                         other("com.getdropbox.dropbox", "Dropbox", "Dropbox", 100)};
    struct Row {
        const char* name;
        IconPlan plan;
        // Per app in bar order (Dropbox, NordVPN, Varnick, Drovik): zone, settled, intentional.
        std::vector<std::tuple<K, bool, bool>> expect;
    } rows[] = {
        {"a plan that matches the bar settles every tile",
         plan({"com.zentrova.drovik"}, {"com.getdropbox.dropbox", "com.nordvpn.macos", "com.zentrova.varnick"}),
         {{K::hide, true, true}, {K::hide, true, true}, {K::hide, true, true}, {K::keep, true, true}}},
        {"a plan that opposes it settles none and draws each tile where the plan asks",
         plan({"com.getdropbox.dropbox", "com.nordvpn.macos", "com.zentrova.varnick"}, {"com.zentrova.drovik"}),
         {{K::keep, false, true}, {K::keep, false, true}, {K::keep, false, true}, {K::hide, false, true}}},
        {"an item the plan never mentions sits in its real zone",
         plan({"com.zentrova.drovik"}, {}),
         {{K::hide, true, false}, {K::hide, true, false}, {K::hide, true, false}, {K::keep, true, true}}},
        {"the catch-all side decides for unnamed applications",
         plan({"com.zentrova.drovik"}, {IconPlan::catchAllId}),
         {{K::hide, true, true}, {K::hide, true, true}, {K::hide, true, true}, {K::keep, true, true}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto tiles = BucketModel::build(bar, r.plan, 300, std::nullopt);
        ASSERT_EQ(apps(tiles), (std::vector<std::string>{"Dropbox", "NordVPN", "Varnick", "Drovik"}))
            << "own items never become tiles; left to right, equal x in census order";
        for (size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(tiles[i].zone, std::get<0>(r.expect[i])) << tiles[i].item.app;
            EXPECT_EQ(tiles[i].settled, std::get<1>(r.expect[i])) << tiles[i].item.app;
            EXPECT_EQ(tiles[i].intentional, std::get<2>(r.expect[i])) << tiles[i].item.app;
            EXPECT_EQ(tiles[i].settled, tiles[i].zone == tiles[i].real);
        }
    }
}

TEST_F(BucketModelTest, TheSecondRowNeedsBothDividers) {
    const auto p = plan({}, {}, {"com.getdropbox.dropbox", "com.nordvpn.macos"});
    // Dropbox left of the always-hidden divider, NordVPN between the two; both also off screen.
    for (double shift : {0.0, -20000.0}) {
        const std::vector<PlacedItem> bar = {other("com.getdropbox.dropbox", "Dropbox", "Dropbox", 100 + shift),
                                             other("com.nordvpn.macos", "NordVPN", "NordVPN", 250 + shift)};
        const auto two = BucketModel::build(bar, p, 300 + shift, 200 + shift, true);
        EXPECT_EQ(tileOf(two, "Dropbox")->zone, K::alwaysHide);
        EXPECT_TRUE(tileOf(two, "Dropbox")->settled);
        EXPECT_EQ(tileOf(two, "NordVPN")->zone, K::alwaysHide);
        EXPECT_FALSE(tileOf(two, "NordVPN")->settled) << "right of the always-hidden divider";
        const auto one = BucketModel::build(bar, p, 300 + shift, 200 + shift, false);
        EXPECT_EQ(tileOf(one, "Dropbox")->zone, K::hide) << "always-hidden entries count as Row 1";
        EXPECT_TRUE(tileOf(one, "NordVPN")->settled);
    }
}

TEST_F(BucketModelTest, ConcealmentHoldsTheRowsWhateverTheX) {
    const std::vector<PlacedItem> bar = {other("com.getdropbox.dropbox", "Dropbox", "Dropbox", 900),
                                         other("com.nordvpn.macos", "NordVPN", "NordVPN", 100),
                                         other("com.zentrova.drovik", "Drovik", "Drovik", 50)};
    const auto p = plan({"com.nordvpn.macos"}, {"com.getdropbox.dropbox"});
    const auto held = BucketModel::build(bar, p, 500, std::nullopt, false, {}, true);
    for (const auto& t : held) EXPECT_TRUE(t.settled) << t.item.app;
    EXPECT_EQ(tileOf(held, "Dropbox")->real, K::hide);
    EXPECT_EQ(tileOf(held, "Drovik")->real, K::keep) << "unplanned items read as on the Main Stage";
    const auto byPosition = BucketModel::build(bar, p, 500, std::nullopt);
    EXPECT_FALSE(tileOf(byPosition, "Dropbox")->settled);
    EXPECT_FALSE(tileOf(byPosition, "NordVPN")->settled);
}

TEST_F(BucketModelTest, ANewApplicationStaysOnTheMainStageUntilThePersonDecides) {
    const std::vector<PlacedItem> bar = {other("com.zentrova.drovik", "Drovik", "Drovik", 100)};
    const std::set<std::string> fresh = {"com.zentrova.drovik"};
    struct Row {
        const char* name;
        IconPlan plan;
        std::set<std::string> arrived;
        K zone;
        bool settled;
    } rows[] = {
        {"a hiding catch-all is overruled", plan({}, {IconPlan::catchAllId}), fresh, K::keep, false},
        {"a side given by name wins", plan({}, {"com.zentrova.drovik"}), fresh, K::hide, true},
        {"a showing catch-all is left as it was", plan({IconPlan::catchAllId}, {}), fresh, K::keep, false},
        {"an application seen long ago is not touched", plan({}, {IconPlan::catchAllId}), {}, K::hide, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto tiles = BucketModel::build(bar, r.plan, 300, std::nullopt, false, r.arrived);
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_EQ(tiles[0].zone, r.zone);
        EXPECT_EQ(tiles[0].settled, r.settled);
        EXPECT_EQ(tiles[0].justArrived, !r.arrived.empty());
    }
}

TEST_F(BucketModelTest, CaptionsInstructionsAndArrivalsCountIdentitiesAndApplications) {
    std::vector<PlacedItem> bar;
    for (double x : {10, 40, 70}) bar.push_back(other("com.zentrova.samplemanager", "Sample Manager", "", x));
    bar.push_back(other("com.zentrova.kestrelo", "Kestrelo", "Kestrelo Sync", 100));
    bar.push_back(other("com.zentrova.kestrelo", "Kestrelo", "Kestrelo Cloud", 130));
    // Everything planned for the Main Stage, all of it behind the divider at 500.
    const auto tiles =
        BucketModel::build(bar, plan({IconPlan::catchAllId}, {}), 500, std::nullopt, false,
                           {"com.zentrova.samplemanager", "com.zentrova.kestrelo"});
    const auto captions = BucketModel::captions(tiles);
    EXPECT_EQ(captions.at(BucketModel::identity(bar[0])), "Sample Manager (3 icons)");
    EXPECT_EQ(captions.at(BucketModel::identity(bar[3])), "Kestrelo Sync");
    EXPECT_EQ(captions.at(BucketModel::identity(bar[4])), "Kestrelo Cloud");
    EXPECT_EQ(captions.size(), 3u);
    EXPECT_EQ(BucketModel::pending(tiles).size(), 5u);
    EXPECT_EQ(apps(BucketModel::pendingInstructions(tiles)),
              (std::vector<std::string>{"Sample Manager", "Kestrelo", "Kestrelo"}));
    EXPECT_EQ(apps(BucketModel::arrivals(tiles)), (std::vector<std::string>{"Sample Manager", "Kestrelo"}));

    // An item on no bar cannot be dragged, so it is never pending.
    const auto off = BucketModel::build({other("com.zentrova.drovik", "Drovik", "Drovik", -9000, false)},
                                        plan({"com.zentrova.drovik"}, {}), 500, std::nullopt);
    ASSERT_FALSE(off[0].settled);
    EXPECT_TRUE(BucketModel::pending(off).empty());
}

TEST_F(BucketModelTest, PlannedShownButHiddenNeedsANamedEntryOnAnItemOnABar) {
    const std::vector<PlacedItem> bar = {
        other("com.getdropbox.dropbox", "Dropbox", "Dropbox", 100),            // named keep, hidden: reported
        other("com.getdropbox.dropbox", "Dropbox", "Dropbox", 120),            // same identity: once
        other("com.nordvpn.macos", "NordVPN", "NordVPN", 150, false),          // named keep, on no bar
        other("com.zentrova.varnick", "Varnick", "Varnick is on", 180),        // catch-all keep only
        other("com.zentrova.kestrelo", "Kestrelo", "Kestrelo Sync", 200),      // split app, unnamed item
        other("com.zentrova.drovik", "Drovik", "Drovik", 700),                 // planned hidden, visible
    };
    const IconPlan p = plan({"com.getdropbox.dropbox", "com.nordvpn.macos", IconPlan::catchAllId,
                             "com.zentrova.kestrelo-Alpha"},
                            {"com.zentrova.drovik", "com.zentrova.kestrelo-Beta"});
    const auto tiles = BucketModel::build(bar, p, 500, std::nullopt);
    const auto reported = BucketModel::plannedShownButHidden(tiles, p);
    EXPECT_EQ(apps(reported), std::vector<std::string>{"Dropbox"});
    const auto agreeing = BucketModel::build(bar, plan({}, {"com.getdropbox.dropbox"}), 500, std::nullopt);
    EXPECT_TRUE(BucketModel::plannedShownButHidden(agreeing, plan({}, {"com.getdropbox.dropbox"})).empty());
}

TEST_F(BucketModelTest, ThePlannedHiddenListIsLoggedOnlyWhenItChanges) {
    auto log = [] {
        EventLog::q().sync([] {});
        return EventLog::dump();
    };
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    BucketModel::notePlannedHidden({}, {});
    EXPECT_EQ(count(log(), "plan.shownButHidden"), 0u) << "an empty first list logs nothing";
    const auto tiles = BucketModel::build({other("com.getdropbox.dropbox", "Dropbox", "Dropbox", 100)},
                                          plan({"com.getdropbox.dropbox"}, {}), 500, std::nullopt);
    const std::map<std::string, std::string> names = {{BucketModel::identity(tiles[0].item), "Box"}};
    BucketModel::notePlannedHidden(tiles, names);
    BucketModel::notePlannedHidden(tiles, names);
    EXPECT_EQ(count(log(), "1 planned for the main stage but behind the curtain: Box"), 1u);
    BucketModel::notePlannedHidden({}, names);
    BucketModel::notePlannedHidden({}, names);
    EXPECT_EQ(count(log(), "plan.shownButHidden.cleared"), 1u);
    EXPECT_EQ(BucketModel::lastPlannedHidden(), std::vector<std::string>{});
}

TEST_F(BucketModelTest, StripsKeepItemsOnNoBarOutOfTheHiddenRows) {
    const std::vector<PlacedItem> bar = {
        other("com.getdropbox.dropbox", "Dropbox", "Dropbox", -9000, false), // planned hidden, on no bar
        other("com.nordvpn.macos", "NordVPN", "NordVPN", 100),               // planned keep, sits hidden
        other("com.zentrova.varnick", "Varnick", "Varnick is on", 200),      // planned hidden, hidden
        other("com.zentrova.drovik", "Drovik", "Drovik", 700),               // seated on the Main Stage
        other("com.zentrova.prandel", "Prandel", "Prandel", 150),            // Row 2
    };
    const auto tiles = BucketModel::build(
        bar, plan({"com.nordvpn.macos", "com.zentrova.drovik"}, {"com.getdropbox.dropbox", "com.zentrova.varnick"},
                  {"com.zentrova.prandel"}),
        500, 180, true);
    const auto s = BucketModel::stripRoute(tiles);
    EXPECT_EQ(apps(s.stage), std::vector<std::string>{"Drovik"});
    EXPECT_EQ(apps(s.row1), std::vector<std::string>{"Varnick"});
    EXPECT_EQ(apps(s.row2), std::vector<std::string>{"Prandel"});
    EXPECT_EQ(apps(s.off), (std::vector<std::string>{"Dropbox", "NordVPN"}));
    const auto split = BucketModel::stageSplit(tiles);
    EXPECT_EQ(apps(split.stage), apps(s.stage));
    EXPECT_EQ(apps(split.off), apps(s.off));
}

TEST(BucketDrop, TheSlotNearestToTheDrop) {
    std::vector<platform::Rect> frames;
    for (int i = 0; i < 5; ++i) frames.push_back({14.0 + 60 * i, 0, 60, 66});
    for (auto [x, slot] : std::vector<std::pair<double, int>>{{0, 0}, {16, 0}, {134, 2}, {400, 5}})
        EXPECT_EQ(BucketLayout::dropIndex({x, 33}, frames), slot) << "x " << x;
    for (double x = -50; x <= 450; x += 1) {
        const int slot = BucketLayout::dropIndex({x, 33}, frames);
        EXPECT_GE(slot, 0);
        EXPECT_LE(slot, 5);
    }
    EXPECT_EQ(BucketLayout::dropIndex({44, 33}, frames), 0) << "equal distances: the lower slot";
    EXPECT_EQ(BucketLayout::dropIndex({123, 456}, {}), 0);

    // Two lines of tiles: a drop level with the second line stays on it.
    const std::vector<platform::Rect> lines = {{0, 40, 30, 30}, {30, 40, 30, 30}, {60, 40, 30, 30},
                                               {0, 0, 30, 30}, {30, 0, 30, 30}};
    EXPECT_EQ(BucketLayout::dropIndex({20, 15}, lines), 4);
    EXPECT_EQ(BucketLayout::dropIndex({20, 55}, lines), 1);
}

TEST(BucketSentences, MissingPhotographs) {
    EXPECT_EQ(BucketModel::unphotographedSentence(0, 5, false), "");
    EXPECT_EQ(BucketModel::unphotographedSentence(5, 5, false),
              "5 tiles show the app's own logo: Orvelline has not photographed your menu bar yet. Turn on the "
              "real-pixels upgrade in Settings to draw each item exactly as it looks in the bar.");
    EXPECT_EQ(BucketModel::unphotographedSentence(1, 5, false).substr(0, 72),
              "1 tile shows the app's own logo: Orvelline has not photographed that ico");
    EXPECT_EQ(BucketModel::unphotographedSentence(1, 5, true),
              "1 tile shows the app's own logo because that icon has not been photographed yet: macOS keeps them "
              "off the screen, so there is nothing to photograph until they come back into the bar.");
    EXPECT_NE(BucketModel::unphotographedSentence(2, 5, false).find("those icons yet."), std::string::npos);

    const std::vector<PlacedItem> bar = {other("com.a", "A", "A", 1), other("com.a", "A", "A", 2),
                                         other("com.b", "B", "B", 3)};
    const auto tiles = BucketModel::build(bar, {}, std::nullopt, std::nullopt);
    const auto missing =
        BucketModel::unphotographed(tiles, [](const BucketTile& t) { return t.item.bundle == "com.b"; });
    EXPECT_EQ(apps(missing), std::vector<std::string>{"A"}) << "one per identity";
}

} // namespace
