// Row moves on the simulated Mac in virtual time: the anchor rule over
// counts, aiming over a live census, the plan edit and the drag, the curtain
// opened for a drag and put back, macOS 27's plan-only row changes, a move
// that lands late, an icon the front app's menus leave out, and the
// background variant's refusals.
#include <gtest/gtest.h>

#include <map>

#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/census/FrontMenus.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/AppWritesBehind.hpp"
#include "tests/support/WriteBehindGate.hpp"
#include "tests/boards/LiveBarFixture.hpp"

using namespace orv;
using K = PlanSide;
using ItemMover::Side;
using RowMove::Anchor;

namespace {

TEST(RowMoveAnchor, ASlotAmongTheLivePeersElseTheEndElseTheZonesDefault) {
    struct Case {
        const char* name;
        K side;
        std::optional<int> slot;
        int count;
        std::vector<int> live;
        std::optional<Anchor> want;
    } cases[] = {
        {"slot 0 live", K::keep, 0, 3, {0, 1, 2}, Anchor::neighbor(0, Side::leftOf)},
        {"slot 0 not live", K::keep, 0, 3, {1, 2}, Anchor::neighbor(2, Side::rightOf)},
        {"slot at the end", K::hide, 3, 3, {0, 2}, Anchor::neighbor(2, Side::rightOf)},
        {"slot past the end is not clamped", K::hide, 7, 3, {0}, Anchor::neighbor(0, Side::rightOf)},
        {"negative slot", K::keep, -1, 3, {0, 1}, Anchor::neighbor(1, Side::rightOf)},
        {"no slot", K::alwaysHide, std::nullopt, 2, {1}, Anchor::neighbor(1, Side::rightOf)},
        {"empty Main Stage", K::keep, std::nullopt, 0, {}, Anchor::mainDivider(Side::rightOf)},
        {"Row 1, nothing live", K::hide, 0, 2, {}, Anchor::mainDivider(Side::leftOf)},
        {"Row 2, nothing live", K::alwaysHide, std::nullopt, 1, {}, Anchor::row2Spacer()},
        {"unplaced", K::unknown, std::nullopt, 0, {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RowMove::anchor(c.side, c.slot, c.count, c.live), c.want) << c.name;
}

// A board drop's caret counts the strip the zone draws, the dragged tile
// included; the row move counts the zone's other tiles, wherever drawn.
TEST(RowMoveDrop, TheCaretBecomesTheSlotOfThePeerItWasDrawnBeside) {
    auto t = [](const std::string& name, K real) {
        return BucketTile(PlacedItem("b." + name, name, name, "", 0, 20), real, true, true, false);
    };
    const BucketTile clock(PlacedItem("com.apple.controlcenter", "Control Center", "Clock", "com.apple.menuextra.clock"),
                           K::keep, true, false, false);
    auto id = [](const BucketTile& tile) { return BucketModel::identity(tile.item); };
    const BucketTile m = t("Mover", K::keep), a = t("A", K::keep), b = t("B", K::keep), c = t("C", K::keep),
                     off = t("Off", K::keep), hidden = t("Hidden", K::hide);
    const std::vector<BucketTile> tiles = {off, m, a, b, c, hidden, clock};
    const std::vector<std::string> stage = {id(m), id(a), id(b), id(c), id(clock)};
    struct Case {
        const char* name;
        std::vector<std::string> strip;
        int caret;
        K to;
        std::optional<int> slot; // among the peers Off, A, B, C
    } cases[] = {
        {"rightward inside the zone, between A and B", stage, 2, K::keep, 2},
        {"leftward, before A", {id(a), id(b), id(m)}, 0, K::keep, 1},
        {"right after the dragged tile itself", stage, 1, K::keep, 1},
        {"past the end, beside the pinned clock", stage, 5, K::keep, 4},
        {"before the pinned clock", stage, 4, K::keep, 4},
        {"a strip of tiles drawn elsewhere", {id(off)}, 0, K::keep, 0},
        {"an empty strip", {}, 0, K::keep, std::nullopt},
        {"only the dragged tile", {id(m)}, 1, K::hide, std::nullopt},
        {"into Row 1 after its tile", {id(hidden)}, 1, K::hide, 1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(RowMove::slotForDrop(id(m), k.to, tiles, k.strip, k.caret), k.slot) << k.name;
    ASSERT_EQ(RowMove::peers(id(m), K::keep, tiles).size(), 4u) << "the mover and the pinned clock are no peers";
}

// A tile dragged out of the Row 1 panel onto the bar goes beside the item under the drop.
TEST(RowMoveDrop, ADropOnTheBarAimsBesideTheItemUnderIt) {
    std::vector<BucketTile> tiles;
    std::map<std::string, BarItem> live;
    auto add = [&](PlacedItem item, K real, double x, double w) {
        tiles.emplace_back(item, real, true, true, false);
        BarItem b;
        b.frame = platform::Rect(x, 0, w, 24);
        live[BucketModel::identity(item)] = b;
        return BucketModel::identity(item);
    };
    const std::string mover = add(PlacedItem("b.m", "M", "M"), K::hide, 10, 20);
    add(PlacedItem("b.h", "H", "H"), K::hide, 40, 30);
    add(PlacedItem("b.a", "A", "A"), K::keep, 100, 30);
    add(PlacedItem("b.b", "B", "B"), K::keep, 140, 30);
    add(PlacedItem("com.apple.controlcenter", "Control Center", "Clock", "com.apple.menuextra.clock"), K::keep, 200, 60);
    using D = RowMove::BarDrop;
    struct Case {
        const char* name;
        platform::Point at;
        std::optional<D> drop;
    } cases[] = {
        {"the left half of A", {105, 12}, D{K::keep, 0}},
        {"the right half of A", {125, 12}, D{K::keep, 1}},
        {"the right half of B", {165, 12}, D{K::keep, 2}},
        {"an item in Row 1", {45, 12}, D{K::hide, 0}},
        {"the pinned clock: the Main Stage's end", {210, 12}, D{K::keep, 2}},
        {"a gap", {135, 12}, std::nullopt},
        {"below the items", {105, 80}, std::nullopt},
        {"the dragged item itself", {15, 12}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RowMove::dropOnBar(mover, c.at, tiles, live), c.drop) << c.name;
}

class RowMoveLive : public orvtest::LiveBar {
protected:
    static std::vector<BarItem> census() { return Census::menuBarItems(); }
    // A move and its live half, each turned to its answer.
    static std::string perform(const BucketTile& tile, K to, std::optional<int> slot, const std::vector<BucketTile>& tiles) {
        auto got = std::make_shared<std::optional<std::string>>();
        RowMove::perform(tile, to, slot, tiles, [got](std::string s) { *got = std::move(s); });
        EXPECT_TRUE(settle([&] { return got->has_value(); })) << "the move answered";
        return got->value_or("(no answer)");
    }
    static RowMove::Realized realize(const std::string& identity, K from, K to, const std::vector<BucketTile>& tiles) {
        auto got = std::make_shared<std::optional<RowMove::Realized>>();
        RowMove::realize(identity, from, to, std::nullopt, tiles, [got](RowMove::Realized r) { *got = std::move(r); });
        EXPECT_TRUE(settle([&] { return got->has_value(); })) << "the move answered";
        return got->value_or(RowMove::Realized{false, "(no answer)"});
    }
    static void pushOff(std::vector<BarItem>& now, const std::string& app) {
        for (auto& i : now)
            if (i.app == app) i.frame = platform::Rect(-5000, 0, i.frame.width(), i.frame.height());
    }
    static void drop(std::vector<BarItem>& now, const std::string& label) {
        std::erase_if(now, [&](const BarItem& i) { return i.label == label; });
    }
    static std::string eventLines(const std::string& id) {
        std::string out;
        const std::string text = eventLogText();
        size_t at = 0;
        while ((at = text.find(id, at)) != std::string::npos) {
            const size_t end = text.find('\n', at);
            out += text.substr(at, end - at) + "\n";
            at = end;
        }
        return out;
    }
};

TEST_F(RowMoveLive, AimingPicksALivePeerOrTheOwnDividerOrSaysWhyNot) {
    const std::vector<BucketTile> tiles = {tile("Dropbox", K::keep), tile("NordVPN", K::keep), tile("Spotlight", K::keep),
                                           tile("Ostrivane", K::hide), tile("Varnick", K::hide)};
    const std::string varnick = identityOf("Varnick");
    const std::string nothingInRow2 =
        "Orvelline found nothing to place it beside in Row 2, so only its place in your layout changed.";
    struct Case {
        const char* name;
        K to;
        std::optional<int> slot;
        std::function<void(std::vector<BarItem>&)> change;
        std::optional<std::pair<Side, std::string>> go; // side and the neighbour's label
        std::string stop;
    } cases[] = {
        {"slot 0 of the Main Stage", K::keep, 0, {}, std::pair{Side::leftOf, "Dropbox"}, ""},
        {"slot 0 off-screen", K::keep, 0, [](auto& n) { pushOff(n, "Dropbox"); }, std::pair{Side::rightOf, "Spotlight"}, ""},
        {"slot at the end", K::keep, 3, {}, std::pair{Side::rightOf, "Spotlight"}, ""},
        {"no slot in Row 1", K::hide, std::nullopt, {}, std::pair{Side::rightOf, "Ostrivane"}, ""},
        {"Row 1 without a live peer", K::hide, std::nullopt, [](auto& n) { pushOff(n, "Ostrivane"); },
         std::pair{Side::leftOf, std::string(Curtain::dividerLabel)}, ""},
        {"Row 2", K::alwaysHide, std::nullopt, {}, std::pair{Side::leftOf, std::string(Curtain::alwaysHiddenDividerLabel)}, ""},
        {"an empty Main Stage", K::keep, 1,
         [](auto& n) {
             for (const char* a : {"Dropbox", "NordVPN", "Spotlight"}) pushOff(n, a);
         },
         std::pair{Side::rightOf, std::string(Curtain::dividerLabel)}, ""},
        {"the item is off-screen", K::keep, 0, [](auto& n) { pushOff(n, "Varnick"); }, std::nullopt, RowMove::notOnBar},
        {"the item is gone", K::keep, 0, [](auto& n) { drop(n, "Varnick is on"); }, std::nullopt, RowMove::notOnBar},
        {"the item is just past the bar's end, the menus leaving it no room", K::keep, 0,
         [](auto& n) {
             const auto menus = FrontMenus::read();
             ASSERT_TRUE(menus);
             for (auto& i : n) {
                 const platform::Rect f = i.frame;
                 if (i.app == "Varnick") i.frame = platform::Rect(menus->minX() - f.width() - 16, f.minY(), f.width(), f.height());
                 if (i.app == "Ostrivane") i.frame = platform::Rect(menus->maxX() + 4, f.minY(), f.width(), f.height());
             }
         },
         std::nullopt, RowMove::leftOutByMenus},
        {"Row 2 without its divider", K::alwaysHide, std::nullopt,
         [](auto& n) { drop(n, Curtain::alwaysHiddenDividerLabel); }, std::nullopt, nothingInRow2},
        {"unplaced", K::unknown, std::nullopt, {}, std::nullopt,
         "Orvelline found nothing to place it beside in unplaced, so only its place in your layout changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto now = census();
        if (c.change) c.change(now);
        const auto aim = RowMove::aim(varnick, c.to, c.slot, tiles, now);
        if (c.go) {
            const auto* go = std::get_if<RowMove::Go>(&aim);
            ASSERT_TRUE(go);
            EXPECT_EQ(go->item.app, "Varnick");
            EXPECT_EQ(go->side, c.go->first);
            EXPECT_EQ(go->neighbor.label, c.go->second);
        } else {
            const auto* stop = std::get_if<RowMove::Stop>(&aim);
            ASSERT_TRUE(stop);
            EXPECT_EQ(stop->sentence, c.stop);
        }
    }
}

TEST_F(RowMoveLive, NothingIsAimedBesideAnItemMacOSPins) {
    const auto snap = BucketModel::snapshot();
    const std::string varnick = identityOf("Varnick");
    for (std::optional<int> slot : {std::optional<int>(), std::optional<int>(999)}) {
        const auto aim = RowMove::aim(varnick, K::keep, slot, snap.tiles, census());
        const auto* go = std::get_if<RowMove::Go>(&aim);
        ASSERT_TRUE(go);
        EXPECT_EQ(go->side, Side::rightOf);
        EXPECT_NE(go->neighbor.label, "Clock");
        EXPECT_NE(go->neighbor.label, "Control Center");
    }
    // The end of the Main Stage is reached, and reported as reached.
    const BucketTile* tile = nullptr;
    for (const auto& t : snap.tiles)
        if (t.item.app == "Varnick") tile = &t;
    ASSERT_TRUE(tile);
    EXPECT_EQ(perform(*tile, K::keep, int(RowMove::peers(varnick, K::keep, snap.tiles).size()), snap.tiles),
              "");
    EXPECT_EQ(eventLines("move.missed"), "");
}

// Landed means drawn on a bar in the zone, beside the aimed neighbour when
// one is asked: an item under the camera housing is drawn nowhere.
TEST_F(RowMoveLive, ALandingIsJudgedOnTheBarOutsideTheNotch) {
    const auto gap = OwnItems::notchGap();
    ASSERT_TRUE(gap) << "the default Mac has a notched built-in screen";
    const auto now = census();
    const auto placed = Census::placed(now);
    std::optional<size_t> stageItem;
    for (size_t i = 0; i < placed.size(); ++i)
        if (!placed[i].ours && placed[i].onBar && mainDividerX() && placed[i].x > *mainDividerX() &&
            !placed[i].isPinnedBySystem() && (!stageItem || placed[i].x < placed[*stageItem].x))
            stageItem = i;
    ASSERT_TRUE(stageItem);
    const std::string id = identityKey(placed[*stageItem]);
    // The item at x, with the divider left of the housing, so that the
    // housing lies on the Main Stage.
    auto moved = [&](double x) {
        auto bar = now;
        for (auto& i : bar)
            if (i.label == Curtain::dividerLabel) i.frame.origin.x = gap->minX - 60;
        bar[*stageItem].frame.origin.x = x;
        return bar;
    };
    // Its right neighbour on the bar as read.
    std::optional<size_t> right;
    for (size_t i = 0; i < placed.size(); ++i)
        if (placed[i].onBar && placed[i].x > placed[*stageItem].x && std::abs(placed[i].y - placed[*stageItem].y) < 1 &&
            (!right || placed[i].x < placed[*right].x))
            right = i;
    ASSERT_TRUE(right);
    const RowMove::Beside leftOfRight{identityKey(placed[*right]), Side::leftOf};
    const RowMove::Beside leftOfSelf{id, Side::leftOf};
    struct Case {
        const char* name;
        std::vector<BarItem> bar;
        K zone;
        std::optional<RowMove::Beside> beside;
        bool sits;
    } cases[] = {
        {"as read", now, K::keep, std::nullopt, true},
        {"beside the neighbour asked", now, K::keep, leftOfRight, true},
        {"beside another", now, K::keep, leftOfSelf, false},
        {"another zone", now, K::hide, std::nullopt, false},
        {"right of the housing", moved(gap->maxX + 2), K::keep, std::nullopt, true},
        {"under the housing", moved(gap->minX + 10), K::keep, std::nullopt, false},
        {"off screen", moved(-5000), K::keep, std::nullopt, false},
    };
    for (const auto& c : cases) EXPECT_EQ(RowMove::sitsIn(id, c.zone, c.beside, c.bar), c.sits) << c.name;
    const platform::Rect housing(gap->minX + 10, gap->barYMin + 6, 20, 24);
    EXPECT_TRUE(ItemMover::Outcome::landedAt(std::nullopt, "", housing).behindNotch);
    EXPECT_FALSE(ItemMover::Outcome::landedAt(std::nullopt, "", housing.offsetBy(400, 0)).behindNotch);
}

TEST_F(RowMoveLive, AMoveSavesThePlanDragsTheItemAndReadsItBack) {
    const auto before = BucketModel::snapshot();
    const BucketTile* varnick = nullptr;
    for (const auto& t : before.tiles)
        if (t.item.app == "Varnick") varnick = &t;
    ASSERT_TRUE(varnick);
    ASSERT_EQ(varnick->real, K::hide) << "the divider sits right of Varnick";
    const BucketTile moving = *varnick;

    // The click never waits on the disk: the plan reads back at once and
    // lands behind.
    const auto onDisk = platform::fs::readFile(IconPlan::path());
    auto got = std::make_shared<std::optional<std::string>>();
    {
        orvtest::AppWritesBehind app;
        orvtest::WriteBehindGate gate;
        RowMove::perform(moving, K::keep, 0, before.tiles, [got](std::string s) { *got = std::move(s); });
        EXPECT_EQ(PlanIndex(IconPlan::load(), false).side(placedOf("Varnick")), K::keep) << "read back at once";
        EXPECT_EQ(platform::fs::readFile(IconPlan::path()), onDisk) << "the move did not wait for the disk";
    }
    EXPECT_NE(platform::fs::readFile(IconPlan::path()), onDisk) << "the plan landed";
    EXPECT_TRUE(settle([&] { return got->has_value(); })) << "the move answered";
    EXPECT_EQ(got->value_or("(no answer)"), "");
    EXPECT_GT(posted(), 0u) << "a real Command-drag";
    EXPECT_GT(placedOf("Varnick").x, *mainDividerX()) << "it sits on the Main Stage now";
    const IconPlan plan = IconPlan::load();
    EXPECT_EQ(PlanIndex(plan, false).side(placedOf("Varnick")), K::keep) << "the plan follows";
    const std::string landed = eventLines("move.landed");
    EXPECT_NE(landed.find("Varnick is on: Row 1 -> Main Stage"), std::string::npos) << landed;
    EXPECT_EQ(eventLines("move.missed"), "");
}

// A move answers later, the main thread free meanwhile: a second drop then
// is refused at once, before it changes the plan, and the first goes on.
TEST_F(RowMoveLive, ASecondMoveWhileOneWaitsIsRefusedBeforeThePlanChanges) {
    const auto snap = BucketModel::snapshot();
    const BucketTile *varnick = nullptr, *dropbox = nullptr;
    for (const auto& t : snap.tiles) {
        if (t.item.app == "Varnick") varnick = &t;
        if (t.item.app == "Dropbox") dropbox = &t;
    }
    ASSERT_TRUE(varnick && dropbox);
    std::vector<std::string> answers; // in the order they came
    RowMove::perform(*varnick, K::keep, std::nullopt, snap.tiles, [&](std::string s) { answers.push_back("first: " + s); });
    EXPECT_TRUE(answers.empty()) << "the first move has not answered on return";
    RowMove::perform(*dropbox, K::hide, std::nullopt, snap.tiles, [&](std::string s) { answers.push_back("second: " + s); });
    ASSERT_TRUE(settle([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::string>{"second: " + std::string(RowMove::anotherMoveUnderWay), "first: "}));
    const PlanIndex index(IconPlan::load(), false);
    EXPECT_EQ(index.side(placedOf("Varnick")), K::keep);
    EXPECT_EQ(index.side(placedOf("Dropbox")), K::unknown) << "the refused move left the plan alone";
    EXPECT_EQ(eventLines("move.missed"), "");
}

TEST_F(RowMoveLive, IconsThatCannotBeToldApartMoveTogetherInThePlanWithoutADrag) {
    // The plan names the app as a whole beside two of its items.
    const std::string bundle = placedOf("Kestrelo").bundle;
    IconPlan plan;
    plan.hide = {bundle, bundle + "-Item-1", bundle + "-Item-2"};
    ASSERT_TRUE(plan.save(false));
    const auto snap = BucketModel::snapshot();
    const BucketTile* kestrelo = nullptr;
    for (const auto& t : snap.tiles)
        if (t.item.app == "Kestrelo") kestrelo = &t;
    ASSERT_TRUE(kestrelo);
    const std::string sentence = perform(*kestrelo, K::keep, std::nullopt, snap.tiles);
    // Counted as the person sees them: two icons on the bar, not the plan's three ids.
    EXPECT_EQ(sentence, "Kestrelo vends icons Orvelline cannot tell apart, so all 2 moved together.");
    EXPECT_EQ(posted(), 0u);
    EXPECT_EQ(eventLines("move."), "");
    EXPECT_EQ(PlanIndex(IconPlan::load(), false).side(placedOf("Kestrelo")), K::keep);
}

TEST_F(RowMoveLive, HidingOneControlCenterItemLeavesItsOtherItemsAsTheyWere) {
    const auto snap = BucketModel::snapshot();
    const BucketTile* battery = nullptr;
    std::vector<BucketTile> others;
    for (const auto& t : snap.tiles) {
        if (t.item.bundle != "com.apple.controlcenter") continue;
        if (t.item.label.rfind("Battery", 0) == 0) battery = &t;
        else others.push_back(t);
    }
    ASSERT_TRUE(battery);
    ASSERT_GE(others.size(), 3u) << "Wi-Fi, Control Center and the clock";
    EXPECT_EQ(perform(*battery, K::hide, std::nullopt, snap.tiles), "");

    for (const auto& t : BucketModel::snapshot().tiles) {
        if (t.item.bundle != "com.apple.controlcenter") continue;
        const bool isBattery = t.item.label.rfind("Battery", 0) == 0;
        EXPECT_EQ(t.real, isBattery ? K::hide : K::keep) << t.item.label;
        EXPECT_TRUE(t.settled) << t.item.label << " needs no drag";
    }
}

// The curtain is opened as far as the move needs and put back only where it
// is still as the move left it.
TEST_F(RowMoveLive, TheCurtainOpensForTheDragAndIsPutBackWhereNobodyChangedIt) {
    struct Case {
        const char* name;
        bool collapsed;
        const char* app;
        const char* beside; // a peer in the target zone, not the item's neighbour yet
        K from, to;
        bool personCollapses; // during the settle wait
        std::vector<std::pair<bool, bool>> syncs; // (collapsed, expanded) at each apply
        bool collapsedAfter;
    } cases[] = {
        {"closed, Main Stage to Row 1", true, "Dropbox", "Ostrivane", K::keep, K::hide, false,
         {{false, false}, {true, false}}, true},
        {"closed, within the Main Stage", true, "Dropbox", "Varnick", K::keep, K::keep, false, {}, true},
        {"open, Row 1 to Row 2", false, "Varnick", "Claude", K::hide, K::alwaysHide, false,
         {{false, true}, {false, false}}, false},
        {"open, Row 1 to Row 2, the person closes it meanwhile", false, "Varnick", "Backblaze", K::hide, K::alwaysHide,
         true, {{false, true}, {true, false}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Curtain::setCollapsed(c.collapsed);
        Curtain::alwaysHiddenExpanded = false;
        syncs.clear();
        platform::events::clearPostLog();
        std::optional<platform::TimerId> person;
        if (c.personCollapses)
            person = platform::MainLoop::postAfter(0.4, [] { Curtain::setCollapsed(true, StageCause::toggle); });
        const auto tiles = std::vector<BucketTile>{tile(c.beside, c.to), tile(c.app, c.from)};
        (void)realize(identityOf(c.app), c.from, c.to, tiles);
        if (person) platform::MainLoop::cancel(*person);
        ASSERT_EQ(syncs.size(), c.syncs.size());
        for (size_t i = 0; i < syncs.size(); ++i) {
            EXPECT_EQ(syncs[i].collapsed, c.syncs[i].first) << i;
            EXPECT_EQ(syncs[i].expanded, c.syncs[i].second) << i;
        }
        if (syncs.size() == 2) {
            EXPECT_EQ(syncs[0].posted, 0u) << "opened before the drag";
            EXPECT_GT(syncs[1].posted, 0u) << "put back after it";
        }
        EXPECT_GT(posted(), 0u) << "every case drags";
        EXPECT_EQ(Curtain::collapsed(), c.collapsedAfter);
        EXPECT_FALSE(Curtain::alwaysHiddenExpanded);
    }
}

TEST_F(RowMoveLive, AMissedDragThatLandsInTheZoneCountsUnlessAMainStageSlotWasAsked) {
    ASSERT_EQ(server().setKnob("landingRoutes", "none"), "");
    // The board still shows Ostrivane on the Main Stage; it already sits in Row 1.
    const std::vector<BucketTile> tiles = {tile("Dropbox", K::keep), tile("Ostrivane", K::keep, K::keep)};
    EXPECT_EQ(perform(tiles[1], K::hide, std::nullopt, tiles), "");
    EXPECT_NE(eventLines("move.landed").find("Ostrivane: Main Stage -> Row 1"), std::string::npos);

    // Dropbox already sits on the Main Stage, but a slot there is a precise place.
    const auto dropbox = tile("Dropbox", K::hide, K::hide);
    const std::vector<BucketTile> again = {dropbox, tile("NordVPN", K::keep), tile("Spotlight", K::keep)};
    const std::string missed = perform(dropbox, K::keep, 0, again);
    EXPECT_EQ(missed, "macOS did not accept the move for Dropbox; nothing changed." + std::string(RowMove::missedTail));
    EXPECT_NE(eventLines("move.missed").find("Dropbox: Row 1 -> Main Stage; " + missed), std::string::npos);
}

TEST_F(RowMoveLive, OnMacOS27ARowChangeIsAPlanChangeWithoutADrag) {
    ASSERT_TRUE(server().applyPreset("macos27"));
    ASSERT_TRUE(joinAsProduct());
    ASSERT_TRUE(Concealer27::inUse());
    const std::vector<BucketTile> tiles = {tile("Dropbox", K::keep), tile("Spotlight", K::keep)};
    EXPECT_EQ(realize(identityOf("Dropbox"), K::keep, K::hide, tiles), (RowMove::Realized{true, ""}));
    EXPECT_EQ(posted(), 0u);
    (void)realize(identityOf("Dropbox"), K::keep, K::keep, tiles);
    EXPECT_GT(posted(), 0u) << "a move within the Main Stage still drags";
}

// An icon the front app's menus leave out sits past the bar's end whatever
// its side: Keep shown changes the plan alone, and the board neither waits
// for a drag of it nor calls it behind the open curtain.
TEST_F(RowMoveLive, AnIconTheMenusLeaveOutChangesOnlyInThePlan) {
    ASSERT_EQ(server().setKnob("menusTakeRoom", "on"), "");
    std::optional<BarItem> nearest; // the first other app's icon past the bar's end
    for (const auto& i : census())
        if (i.pid != platform::host::pid() && i.isOffscreen() && (!nearest || i.x() > nearest->x())) nearest = i;
    ASSERT_TRUE(nearest) << "the menus leave something out";
    auto snap = BucketModel::snapshot();
    auto find = [&](const std::vector<BucketTile>& tiles) -> const BucketTile* {
        for (const auto& t : tiles)
            if (t.item.app == nearest->app && t.item.label == nearest->label) return &t;
        return nullptr;
    };
    const BucketTile* tile = find(snap.tiles);
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->besideMenus);
    EXPECT_TRUE(tile->settled);
    EXPECT_EQ(perform(*tile, K::keep, std::nullopt, snap.tiles), RowMove::leftOutByMenus);
    EXPECT_EQ(posted(), 0u) << "nothing was dragged";
    EXPECT_EQ(eventLines("move.missed"), "");
    EXPECT_NE(eventLines("move.planOnly"), "");
    snap = BucketModel::snapshot();
    tile = find(snap.tiles);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->zone, K::keep);
    EXPECT_TRUE(tile->settled);
    EXPECT_TRUE(BucketModel::plannedShownButHidden(snap.tiles, IconPlan::load()).empty());
    EXPECT_TRUE(BucketModel::pending(snap.tiles).empty());
    EXPECT_EQ(eventLines("plan.shownButHidden "), "");
}

class RowMoveBackground : public RowMoveLive {
protected:
    std::function<double()> savedInput;
    void SetUp() override {
        RowMoveLive::SetUp();
        savedInput = BarServices::secondsSinceLastInput;
    }
    void TearDown() override {
        BarServices::secondsSinceLastInput = savedInput;
        RowMoveLive::TearDown();
    }
    struct Result {
        int calls = 0;
        bool landed = false;
        std::string sentence;
    };
    Result run(const std::string& app, K from, K to, std::function<bool()> stillOwned,
               std::function<void()> meanwhile = {}) {
        auto result = std::make_shared<Result>();
        const auto tiles = std::vector<BucketTile>{tile("Ostrivane", to), tile(app, from)};
        RowMove::realizeInBackground(identityOf(app), from, to, std::nullopt, tiles, std::move(stillOwned),
                                     [result](bool landed, std::string sentence) {
                                         ++result->calls;
                                         result->landed = landed;
                                         result->sentence = std::move(sentence);
                                     });
        if (meanwhile) meanwhile();
        EXPECT_TRUE(settle([&] { return result->calls > 0; }));
        platform::MainLoop::runFor(1);
        return *result;
    }
};

TEST_F(RowMoveBackground, RefusesWhenThePersonIsBackOrThePassEndedAndDragsNothing) {
    struct Case {
        const char* name;
        double idle;
        bool owned;
        const char* sentence;
    } cases[] = {
        {"input a second ago", 1.0, true, RowMove::cameBackIntoUse},
        {"the pass ended", 600, false, RowMove::passEnded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BarServices::secondsSinceLastInput = [idle = c.idle] { return idle; };
        const Result r = run("Dropbox", K::keep, K::hide, [owned = c.owned] { return owned; });
        EXPECT_EQ(r.calls, 1);
        EXPECT_FALSE(r.landed);
        EXPECT_EQ(r.sentence, c.sentence);
        EXPECT_EQ(posted(), 0u);
    }
}

TEST_F(RowMoveBackground, ACurtainThePersonClosedMeanwhileStaysClosed) {
    BarServices::secondsSinceLastInput = [] { return 1.0; };
    const Result r = run("Varnick", K::hide, K::alwaysHide, {}, [] { Curtain::setCollapsed(true, StageCause::toggle); });
    EXPECT_EQ(r.sentence, RowMove::cameBackIntoUse);
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_TRUE(syncs[0].expanded) << "the section was opened for the move";
    EXPECT_TRUE(Curtain::collapsed()) << "the person's collapse stands";
    EXPECT_FALSE(Curtain::alwaysHiddenExpanded) << "the section the move opened is closed again";
}

TEST_F(RowMoveBackground, UnplacedAndConcealedRowsAnswerAtOnce) {
    using Answer = std::pair<bool, std::string>;
    auto ask = [this](K to) {
        std::vector<Answer> got;
        RowMove::realizeInBackground(identityOf("Dropbox"), K::keep, to, std::nullopt, {}, {},
                                     [&](bool l, std::string s) { got.emplace_back(l, s); });
        EXPECT_EQ(got.size(), 1u) << "called back before returning";
        return got.empty() ? Answer{} : got.front();
    };
    EXPECT_EQ(ask(K::unknown), (Answer{false, RowMove::noRowChosen}));

    ASSERT_TRUE(server().applyPreset("macos27"));
    ASSERT_TRUE(joinAsProduct());
    ASSERT_TRUE(Concealer27::inUse());
    EXPECT_EQ(ask(K::hide), (Answer{true, ""})) << "concealment holds the rows: a plan change";
    EXPECT_EQ(posted(), 0u);
    EXPECT_TRUE(syncs.empty()) << "the curtain is left alone";
}

} // namespace
