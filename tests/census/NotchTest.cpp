// The notch's dead zone, the bar strips, the placement verdict and the
// repair that moves own seats out of the notch, on the simulated Mac.
#include <map>

#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;
using orvtest::BarTest;
using V = OwnItems::PlacementVerdict;

namespace {

const OwnItems::NotchGap kNotchGap{763, 948, 0, 44};

PlacedItem own(const std::string& identifier, const std::string& label, double x, double width = 20, double y = 0) {
    return PlacedItem("com.zentrova.orvelline", "Orvelline", label, identifier, x, width, y, true, true);
}

class Notch : public BarTest {
protected:
    // The curtain's three items seated between Brevanto (1210) and Quenlow
    // (1250): on the default bar that is inside the dead zone (664..848).
    // The clock sits far right and gives the scale its right-hand anchor.
    void seatClusterInTheNotch() {
        ASSERT_TRUE(joinAsProduct());
        SeatStore::setSeat("orvelline.hide.separator", 1240);
        SeatStore::setSeat("orvelline.logo", 1238);
        SeatStore::setSeat("orvelline.hide.toggle", 1212);
        SeatStore::setSeat("orvelline.clock", 600);
        create();
    }
    void create() {
        serials_ = {*makeOwnItem("orvelline.clock", "Clock"), *makeOwnItem("orvelline.hide.toggle", "Orvelline hide toggle"),
                    *makeOwnItem("orvelline.logo", "Orvelline"),
                    *makeOwnItem("orvelline.hide.separator", "Orvelline divider", 8)};
    }
    void teardown() {
        for (auto s : serials_) {
            EXPECT_TRUE(server().removeItem(s));
        }
    }
    static std::map<std::string, PlacedItem> ownItems() {
        std::map<std::string, PlacedItem> out;
        for (auto& p : Census::placed())
            if (p.ours) out[p.identifier] = p;
        return out;
    }
    std::vector<uint64_t> serials_;
};

} // namespace

TEST(NotchRules, OnlyAnItemWhollyInsideTheDeadZoneOfThatBarIsInTheNotch) {
    struct Case {
        double x, width, y;
        bool in;
    } cases[] = {
        {777, 14, 0, true},    {1447, 176, 0, false}, {702, 24, 0, false}, {895, 60, 0, false}, // straddles right
        {751, 26, 0, false},   // straddles left
        {800, 0, 0, false},    // no width
        {800, 20, 2000, false}, // another display's bar at the same x
        {800, 20, 44, false},  {800, 20, 43.5, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OwnItems::inNotch(c.x, c.width, c.y, kNotchGap), c.in) << c.x << "," << c.width << "," << c.y;
    }
}

TEST(NotchRules, OnlyOwnControlsInTheGapCount) {
    const std::vector<PlacedItem> stuck = {own("orvelline.clock", "Clock", 1200), own("", "Orvelline divider", 936, 8)};
    EXPECT_TRUE(OwnItems::anyOwnItemInNotch(stuck, kNotchGap));
    EXPECT_FALSE(OwnItems::anyOwnItemInNotch(stuck, std::nullopt));
    EXPECT_FALSE(OwnItems::anyOwnItemInNotch({own("", "Orvelline divider", 1000, 8)}, kNotchGap));
    EXPECT_FALSE(OwnItems::anyOwnItemInNotch({own("orvelline.clock", "Clock", 800)}, kNotchGap)) << "readouts never count";
    EXPECT_FALSE(OwnItems::anyOwnItemInNotch({PlacedItem("com.other", "Other", "Orvelline divider", "", 800, 20)}, kNotchGap));
}

TEST(NotchRules, ControlsAreKnownByIdentifierFirstThenByLabel) {
    struct Case {
        PlacedItem item;
        std::optional<std::string> name;
    } cases[] = {
        {own("orvelline.logo", "Orvelline: 4 icons hidden", 0), "orvelline.logo"}, // the label changes while hiding
        {own("", "Orvelline", 0), "orvelline.logo"},
        {own("", "Orvelline hide toggle", 0), "orvelline.hide.toggle"},
        {own("", "Orvelline divider", 0), "orvelline.hide.separator"},
        {own("", "Orvelline always-hidden divider", 0), "orvelline.hide.separator2"},
        {own("", "Orvelline always-hidden line", 0), "orvelline.hide.separator"},
        {own("orvelline.hide.marker2", "Orvelline always-hidden line", 0), "orvelline.hide.separator"},
        {own("orvelline.clock", "Orvelline", 0), std::nullopt},
        {PlacedItem("com.other", "Other", "Orvelline", "orvelline.logo", 0), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OwnItems::autosaveName(c.item), c.name) << c.item.label;
    }
}

TEST(NotchRules, ShiftLandingAndVerdicts) {
    EXPECT_EQ(OwnItems::notchShift(973, 726.0), 247.0);
    EXPECT_EQ(OwnItems::notchShift(973, std::nullopt), std::nullopt);
    EXPECT_EQ(OwnItems::notchShift(726, 726.0), std::nullopt);
    EXPECT_EQ(OwnItems::notchShift(700, 726.0), std::nullopt);

    EXPECT_TRUE(OwnItems::notchLandingIsGood(970, 962));
    EXPECT_FALSE(OwnItems::notchLandingIsGood(1384, 962));
    EXPECT_FALSE(OwnItems::notchLandingIsGood(800, 962));
    EXPECT_TRUE(OwnItems::notchLandingIsGood(1082, 962));
    EXPECT_FALSE(OwnItems::notchLandingIsGood(1083, 962));

    EXPECT_EQ(OwnItems::uniqueSeatNames({"a", "b", "a", "c", "b"}), (std::vector<std::string>{"a", "b", "c"}));

    EXPECT_EQ(OwnItems::placementVerdict(false, true, true), V::parked);
    EXPECT_EQ(OwnItems::placementVerdict(true, true, true), V::notched);
    EXPECT_EQ(OwnItems::placementVerdict(true, false, false), V::logoUnreachable);
    EXPECT_EQ(OwnItems::placementVerdict(true, std::nullopt, false), V::placed);

    EXPECT_TRUE(OwnItems::isCollapseSpiral(true, 2));
    EXPECT_FALSE(OwnItems::isCollapseSpiral(true, 0));
    EXPECT_FALSE(OwnItems::isCollapseSpiral(false, 2));
    EXPECT_FALSE(OwnItems::isOffBarRepairOwed(true, -3808, true));
    EXPECT_TRUE(OwnItems::isOffBarRepairOwed(false, 500, true));
    EXPECT_TRUE(OwnItems::isOffBarRepairOwed(true, -4031, false));
    EXPECT_FALSE(OwnItems::isOffBarRepairOwed(true, 1287, false));

    EXPECT_TRUE(OwnItems::logoOpensRows(true, std::nullopt));
    EXPECT_FALSE(OwnItems::logoOpensRows(true, false));
    EXPECT_FALSE(OwnItems::logoOpensRows(false, true));
}

TEST_F(Notch, TheDefaultMacIsALaptopAloneWithItsNotchAndAMonitorChangesThat) {
    auto gap = OwnItems::notchGap();
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->minX, 664);
    EXPECT_EQ(gap->maxX, 848);
    EXPECT_EQ(gap->barYMin, 0);
    EXPECT_EQ(gap->barYMax, 44);
    EXPECT_TRUE(OwnItems::isPortableMode());
    EXPECT_EQ(OwnItems::notchTarget(14), 862.0);
    EXPECT_FALSE(OwnItems::onABar(platform::Rect(700, 5, 20, 20))) << "the dead zone is no bar";
    EXPECT_TRUE(OwnItems::onABar(platform::Rect(-5000, 5, 20, 20))) << "pushed off the left edge is still on it";
    EXPECT_FALSE(OwnItems::onABar(platform::Rect(900, 200, 20, 20))) << "below the strip: parked";

    // The desk: a monitor above, the laptop below it as the second display.
    ASSERT_TRUE(server().applyPreset("desk"));
    EXPECT_FALSE(OwnItems::isPortableMode());
    gap = OwnItems::notchGap();
    ASSERT_TRUE(gap);
    const double mid = (gap->minX + gap->maxX) / 2;
    EXPECT_TRUE(OwnItems::inNotch(mid, 10, gap->barYMin + 6, *gap));
    EXPECT_FALSE(OwnItems::inNotch(mid, 10, 6, *gap)) << "the monitor's bar at the same x";
    EXPECT_TRUE(OwnItems::atBarHeight(6));
    EXPECT_TRUE(OwnItems::atBarHeight(gap->barYMin - 2));
    EXPECT_FALSE(OwnItems::atBarHeight(400));

    ASSERT_TRUE(server().applyPreset("clamshell"));
    EXPECT_FALSE(OwnItems::notchGap());
    EXPECT_FALSE(OwnItems::isPortableMode());
    EXPECT_EQ(OwnItems::clearNotch(Census::placed(), 14).summary,
              "No attached display has a notch, so there is no dead zone to clear.");
}

TEST_F(Notch, ClearingMovesTheStuckSeatsSoTheClusterLandsRightOfTheNotch) {
    seatClusterInTheNotch();
    auto census = Census::placed();
    auto gap = OwnItems::notchGap();
    ASSERT_TRUE(OwnItems::anyOwnItemInNotch(census, gap)) << "the fixture must start in the notch";
    EXPECT_EQ(OwnItems::clusterPlaced(Census::menuBarItems()), false) << "an item in the dead zone is on no bar";

    const auto result = OwnItems::clearNotch(census, 14);
    ASSERT_EQ(result.moved.size(), 3u) << result.summary;
    EXPECT_EQ(result.summary.rfind("Moved 3 Orvelline seat(s) out of the notch dead zone (x 664..848): ", 0), 0u)
        << result.summary;
    for (const auto& m : result.moved) {
        EXPECT_EQ(m.from - m.to, result.moved.front().from - result.moved.front().to);
    }
    EXPECT_EQ(SeatStore::seat("orvelline.clock"), 600.0) << "a readout far right is not carried";

    // The system reads the new seats when the items are made again.
    OwnItems::rebuildPreservingSeats([&] { teardown(); }, [&] { create(); });
    census = Census::placed();
    EXPECT_FALSE(OwnItems::anyOwnItemInNotch(census, OwnItems::notchGap()));
    auto items = ownItems();
    const double aimed = items["orvelline.hide.separator"].x; // the leftmost mover
    EXPECT_TRUE(OwnItems::notchLandingIsGood(aimed, *OwnItems::notchTarget(14))) << aimed;
    EXPECT_EQ(OwnItems::clusterPlaced(Census::menuBarItems()), true);
    EXPECT_EQ(OwnItems::logoReachable(Census::menuBarItems()), true);

    // Undo writes every first number back.
    OwnItems::restoreSeats(result.moved);
    EXPECT_EQ(SeatStore::seat("orvelline.hide.separator"), 1240.0);
    EXPECT_EQ(SeatStore::seat("orvelline.hide.toggle"), 1212.0);
}

// When the readouts are not enough, another app's item the person keeps
// shown goes behind the curtain by the curtain's own seats moving right past
// it: no other app is touched, and the undo puts the seats back.
TEST_F(Notch, TheCurtainsSeatsMovePastAKeptShownItem) {
    seatClusterInTheNotch();
    auto census = Census::placed();
    auto items = ownItems();
    const double logoX = items["orvelline.logo"].x;
    const PlacedItem* next = nullptr;
    for (const auto& p : census)
        if (!p.ours && p.onBar && p.width > 0 && p.x > logoX && p.bundle.rfind("com.apple.", 0) != 0 &&
            (!next || p.x < next->x))
            next = &p;
    ASSERT_TRUE(next) << "the fixture needs another app's item right of the logo";
    const std::string passedBundle = next->bundle;
    const auto moves = OwnItems::seatControlsRightOf(census, next->x + next->width);
    ASSERT_EQ(moves.size(), 3u);
    for (const auto& m : moves) EXPECT_EQ(m.from - m.to, moves.front().from - moves.front().to) << m.name;

    OwnItems::rebuildPreservingSeats([&] { teardown(); }, [&] { create(); });
    items = ownItems();
    std::optional<double> passedX;
    for (const auto& p : Census::placed())
        if (p.bundle == passedBundle) passedX = p.x;
    ASSERT_TRUE(passedX);
    EXPECT_LT(*passedX, items["orvelline.hide.separator"].x) << "the item is behind the curtain now";
    EXPECT_LT(items["orvelline.hide.separator"].x, items["orvelline.logo"].x);
    EXPECT_EQ(OwnItems::logoReachable(Census::menuBarItems()), true);

    OwnItems::restoreSeats(moves);
    EXPECT_EQ(SeatStore::seat("orvelline.hide.separator"), 1240.0);
    EXPECT_EQ(SeatStore::seat("orvelline.logo"), 1238.0);
    EXPECT_EQ(SeatStore::seat("orvelline.hide.toggle"), 1212.0);

    // No stored place right of the spot to bracket it: nothing is written.
    EXPECT_TRUE(OwnItems::seatControlsRightOf(Census::placed(), 1e6).empty());
    EXPECT_EQ(SeatStore::seat("orvelline.hide.separator"), 1240.0);
}

TEST_F(Notch, NothingStuckAndEveryRefusalNamesItsRealCause) {
    ASSERT_TRUE(joinAsProduct());
    OwnItems::seedPositions();
    serials_ = {*makeOwnItem("orvelline.logo", "Orvelline"), *makeOwnItem("orvelline.hide.separator", "Orvelline divider", 8)};
    EXPECT_EQ(OwnItems::clearNotch(Census::placed(), 14).summary,
              "None of Orvelline's items is inside the notch dead zone (x 664..848).");
    teardown();

    // No right-hand anchor: the scale cannot bracket the target.
    SeatStore::setSeat("orvelline.hide.separator", 1240);
    SeatStore::setSeat("orvelline.logo", 1238);
    SeatStore::setSeat("orvelline.hide.toggle", 1212);
    serials_ = {*makeOwnItem("orvelline.hide.toggle", "Orvelline hide toggle"), *makeOwnItem("orvelline.logo", "Orvelline"),
                *makeOwnItem("orvelline.hide.separator", "Orvelline divider", 8)};
    auto r = OwnItems::clearNotch(Census::placed(), 14);
    EXPECT_TRUE(r.moved.empty());
    EXPECT_EQ(r.summary, "3 Orvelline item(s) sit in the notch dead zone (x 664..848), but the 3 usable anchor(s) on "
                         "this bar cannot bracket x 862, so there is no safe rank to write. Left alone rather than "
                         "guessed at.");
    teardown();

    // With a right-hand anchor but the divider's seat gone, the anchors are not to blame.
    seatClusterInTheNotch();
    SeatStore::setSeat("orvelline.hide.separator", std::nullopt);
    r = OwnItems::clearNotch(Census::placed(), 14);
    EXPECT_TRUE(r.moved.empty());
    EXPECT_NE(r.summary.find("orvelline.hide.separator has no stored seat"), std::string::npos) << r.summary;
    EXPECT_EQ(r.summary.find("anchor"), std::string::npos) << r.summary;

    // A stale seat that breaks the scale: now the anchors are the cause, and say so.
    SeatStore::setSeat("orvelline.hide.separator", 100);
    r = OwnItems::clearNotch(Census::placed(), 14);
    EXPECT_TRUE(r.moved.empty());
    EXPECT_NE(r.summary.find("but the 1 usable anchor(s) on this bar cannot bracket x 862"), std::string::npos)
        << r.summary;
    EXPECT_EQ(SeatStore::seat("orvelline.hide.toggle"), 1212.0) << "a refusal writes nothing";
}

TEST_F(Notch, TheLogoIsFoundByItsNameWhileItsLabelChanges) {
    ASSERT_TRUE(joinAsProduct());
    OwnItems::seedPositions();
    const auto logo = *makeOwnItem("orvelline.logo", "Orvelline");
    ASSERT_TRUE(makeOwnItem("orvelline.hide.separator", "Orvelline divider", 8));
    platform::ws::ItemChanges relabel;
    relabel.description = std::optional<std::string>("Orvelline: 5 icons hidden");
    ASSERT_TRUE(server().updateItem(logo, relabel));
    const auto items = Census::menuBarItems();
    EXPECT_EQ(OwnItems::logoReachable(items), true);
    EXPECT_EQ(OwnItems::dividerHidesNothing(items), false) << "Dropbox and the rest sit left of the divider at 908";

    revokeAccessibility();
    Permissions::invalidate();
    EXPECT_EQ(OwnItems::logoReachable(items), std::nullopt) << "the bar cannot be judged without the grant";
    EXPECT_EQ(OwnItems::clusterPlaced(items), std::nullopt);
    EXPECT_EQ(OwnItems::dividerHidesNothing(items), std::nullopt);
}

// Which kept-shown items give way so the logo and everything right of it fit
// beside the notch: the app's own readouts, nearest the logo first; when they
// are not enough, other apps' items the person keeps shown, nearest the logo
// first, and only when that makes it fit; macOS's own items never.
TEST(NotchRules, OwnReadoutsThenKeptShownItemsGiveWayUntilTheLogoFitsRightOfTheNotch) {
    using T = OwnItems::RoomTaker;
    using K = T::Kind;
    const T metrics{"orvelline.metrics", 120, K::readout};
    const T wifi{"orvelline.wifi", 30, K::readout};
    const T bluetooth{"orvelline.bluetooth", 30, K::readout};
    const T toggle{"orvelline.hide.toggle", 20, K::control};
    const T other{"Quenlow", 40, K::keptShown};
    const T vpn{"NordVPN", 30, K::keptShown};
    const T system{"Control Center", 60, K::system};
    struct Case {
        const char* what;
        double room, span;
        std::vector<T> takers;
        std::vector<std::string> gives;
        std::vector<std::string> passed;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"room enough: nobody moves", 300, 250, {metrics, wifi, system}, {}, {}, true},
        {"exactly enough: nobody moves", 250, 250, {metrics, system}, {}, {}, true},
        {"the nearest readout is enough", 230, 330, {metrics, wifi, bluetooth, system}, {"orvelline.metrics"}, {}, true},
        {"readouts go in order until it fits", 180, 330, {metrics, wifi, bluetooth, system},
         {"orvelline.metrics", "orvelline.wifi"}, {}, true},
        {"another app's item stays while the readouts behind it are enough", 180, 310, {other, metrics, wifi, system},
         {"orvelline.metrics", "orvelline.wifi"}, {}, true},
        {"readouts not enough: the kept-shown item nearest the logo goes too", 150, 330,
         {metrics, other, wifi, vpn, system}, {"orvelline.metrics", "orvelline.wifi"}, {"Quenlow"}, true},
        {"the toggle moves with the logo and is no barrier", 150, 340, {toggle, metrics, other, wifi, vpn, system},
         {"orvelline.metrics", "orvelline.wifi"}, {"Quenlow"}, true},
        {"kept-shown items go in bar order until it fits", 120, 330, {metrics, other, wifi, vpn, system},
         {"orvelline.metrics", "orvelline.wifi"}, {"Quenlow", "NordVPN"}, true},
        {"kept-shown items alone, with no readout of ours", 110, 150, {other, vpn, system}, {}, {"Quenlow"}, true},
        {"no kept-shown item moves when even that leaves too little", 100, 330, {metrics, other, wifi, vpn, system},
         {"orvelline.metrics", "orvelline.wifi"}, {}, false},
        {"a system item is never passed, nor what lies beyond it", 100, 200, {system, other, vpn}, {}, {}, false},
        {"nothing that may move", 100, 200, {toggle, system}, {}, {}, false},
    };
    for (const auto& c : cases) {
        const auto way = OwnItems::giveWayForLogo(c.room, c.span, c.takers);
        EXPECT_EQ(way.names, c.gives) << c.what;
        EXPECT_EQ(way.passed, c.passed) << c.what;
        EXPECT_EQ(way.fits, c.fits) << c.what;
    }
}

// The same read off the laptop's bar: the readouts nearest the logo go first,
// the toggle and other apps' items stay, and a logo already clear moves nobody.
TEST_F(Notch, TheReadoutsNearestTheLogoGiveWayOnTheLaptopsBar) {
    std::optional<double> barEnd;
    for (const auto& s : server().screens())
        if (s.auxiliaryTopRight) barEnd = s.auxiliaryTopRight->maxX();
    ASSERT_TRUE(barEnd);
    const auto other = [](const std::string& name, double x, double width) {
        return PlacedItem("com.example." + name, name, name, {}, x, width, 0, false, true);
    };
    // The logo under the notch (664..848), pushed there by what is right of it.
    const double logoX = 699;
    std::vector<PlacedItem> census = {
        own("orvelline.hide.separator", "Orvelline divider", logoX - 8, 8), own("orvelline.logo", "Orvelline", logoX, 24),
        own("orvelline.hide.toggle", "Orvelline hide toggle", logoX + 24, 20),
        own("orvelline.metrics", "CPU 12% MEM 61%", logoX + 44, 130), own("orvelline.wifi", "Wi-Fi", logoX + 174, 30),
        own("orvelline.bluetooth", "Bluetooth", logoX + 204, 30), other("Quenlow", logoX + 234, 40)};
    // What is left up to the bar's end the app cannot move.
    census.push_back(other("Clock", logoX + 274, *barEnd - (logoX + 274)));
    const double room = *barEnd - 848;
    const double span = *barEnd - logoX;
    ASSERT_GT(span - 130, room) << "the fixture needs more than the metrics readout to go";
    ASSERT_LE(span - 160, room);

    auto way = OwnItems::giveWayForLogo(census, 0);
    ASSERT_TRUE(way);
    EXPECT_EQ(way->names, (std::vector<std::string>{"orvelline.metrics", "orvelline.wifi"}));
    EXPECT_TRUE(way->fits);

    // Clear of the notch already: nobody moves.
    for (auto& p : census) p.x += 200;
    way = OwnItems::giveWayForLogo(census, 0);
    ASSERT_TRUE(way);
    EXPECT_TRUE(way->names.empty());
    EXPECT_TRUE(way->fits);
}

// Items that stood aside on the laptop alone come back once a reading shows
// them fitting right of the notch beside the logo again, spacing and margin
// counted, each at the width it took on the bar; the curtain's own seats
// among the names take no room.
TEST_F(Notch, ItemsThatStoodAsideComeBackOnlyWhenTheyFitBesideTheNotchAgain) {
    const auto other = [](const std::string& name, double x, double width) {
        return PlacedItem("com.example." + name, name, name, {}, x, width, 0, false, true);
    };
    using Given = std::vector<std::pair<std::string, double>>;
    const Given readouts = {{"orvelline.metrics", 40}, {"orvelline.wifi", 20}};
    struct Case {
        const char* what;
        double logoX, spacing;
        Given given;
        bool back;
    };
    // Behind the closed curtain: metrics 40 and Wi-Fi 20 wide, Quenlow 60.
    // The notch ends at 848; the margin is 14, so the logo must keep x 862.
    const std::vector<Case> cases = {
        {"the app that crowded them quit: room for both", 1000, 3, readouts, true},
        {"still crowded: they stay behind", 900, 3, readouts, false},
        {"exactly the margin left: back", 862 + 60 + 2 * 3, 3, readouts, true},
        {"a point short of the margin: they stay", 862 + 60 + 2 * 3 - 1, 3, readouts, false},
        {"the bar's wider spacing counts too", 862 + 60 + 2 * 3, 8, readouts, false},
        {"a readout showing less behind the curtain needs the room it took on the bar", 1000, 3,
         {{"orvelline.metrics", 130}, {"orvelline.wifi", 20}}, false},
        {"another app's item they passed needs its room as well", 960, 3,
         {{"orvelline.metrics", 40}, {"orvelline.wifi", 20}, {"Quenlow", 60}}, false},
        {"the curtain's own seats take no room", 1000, 3,
         {{"orvelline.metrics", 40}, {"orvelline.wifi", 20}, {"orvelline.hide.separator", 8},
          {"orvelline.hide.toggle", 20}, {"orvelline.logo", 36}},
         true},
        {"the logo still under the notch", 800, 3, {}, false},
    };
    for (const auto& c : cases) {
        std::vector<PlacedItem> census = {
            own("orvelline.hide.separator", "Orvelline divider", -10002, 10000),
            own("orvelline.metrics", "M 54%", -10050, 40), own("orvelline.wifi", "Wi-Fi", -10080, 20),
            other("Quenlow", -10150, 60), own("orvelline.logo", "Orvelline", c.logoX, 36)};
        // What stands right of the logo, the bar's spacing apart.
        double x = c.logoX + 36;
        const std::vector<std::pair<std::string, double>> standing = {{"orvelline.bluetooth", 11},
                                                                        {"orvelline.clock", 117}};
        for (const auto& [name, width] : standing) {
            census.push_back(own(name, name, x + c.spacing, width));
            x += c.spacing + width;
        }
        census.push_back(other("Control Center", x + c.spacing, 22));
        EXPECT_EQ(OwnItems::roomForGivenWay(census, c.given, 14), c.back) << c.what;
    }
}
