// The board self test's groups on tiles in zones, drift, clicks and the
// neighbours' rules, in printing order.
#include "Orvelline/boards/BucketSelfTestFixtures.hpp"
#include <cmath>

#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "platform/ui/View.hpp"
#include "Orvelline/barstate/HandMoves.hpp"

namespace orv::BucketSelfTest::groups_ {

using namespace fixture;
using K = PlanSide;

// The editor's Main Stage strip around a camera housing from 763 to 948.
void notchSplit(CheckList& c, const Subjects& s) {
    const auto split = s.notchSplit({600, 700, 842, 1085, 1426}, {24, 24, 26, 26, 34}, 763, 948);
    c.check("the notch falls before the first tile right of the camera", split && split->first == 3);
    c.check("a tile under the camera is marked as under it, and only that one",
            split && split->second == std::set<int>{2});
}

void notchSplitControl(CheckList& c, const Subjects& s) {
    c.check("negative control: a bar with nothing right of the camera draws no notch",
            !s.notchSplit({600, 700}, {24, 24}, 763, 948));
}

// Built on the main thread with whatever tiles the board holds.
void boardContent(CheckList& c, const Subjects& s) {
    auto widthAt = [&](double w) {
        auto v = s.boardContent(w);
        return v ? v->frame().width() : 0.0;
    };
    const double w560 = widthAt(560);
    auto wide = s.boardContent(1040);
    const double w1040 = wide ? wide->frame().width() : 0.0;
    c.check("content follows the width it is given (560 -> " + wholeText(w560) + ", 1040 -> " + wholeText(w1040) + ")",
            std::abs(w560 - 560) < 1 && std::abs(w1040 - 1040) < 1);
    int stranded = 0;
    if (wide)
        for (const auto& sub : wide->subviews())
            if (sub->frame().width() > 0 && std::abs(sub->frame().width() - w1040) >= 1) ++stranded;
    c.check("every block inside follows it too (" + std::to_string(stranded) + " stranded)", wide && stranded == 0);
    const double w100 = widthAt(100);
    c.check("negative control: a minimum width holds (got " + wholeText(w100) + ")", w100 >= 420);
}

void mover(CheckList& c, const Subjects& s) {
    s.moverSelfTest([&](const std::string& name, bool passed) { c.check(name, passed); });
}

void escape(CheckList& c, const Subjects& s) {
    bool cancelled = false;
    auto panel = s.makePanel({0, 0, 100, 100}, platform::ui::style::titled | platform::ui::style::closable);
    panel->onCancel = [&] { cancelled = true; };
    panel->cancelOperation();
    const bool byCancel = cancelled;
    cancelled = false;
    panel->sendEvent(platform::ui::Event::key(platform::ui::EventType::KeyDown, 53, "\x1b"));
    c.check("Escape closes the panel, by both the cancel path and a real key event", byCancel && cancelled);
    c.check("the panel can become key, or it would never receive that key event", panel->canBecomeKey());
    cancelled = false;
    panel->sendEvent(platform::ui::Event::key(platform::ui::EventType::KeyDown, 0, "a"));
    c.check("negative control: an ordinary keystroke does not close it", !cancelled);
    panel->onCancel = nullptr;
}

void captions(CheckList& c, const Subjects& s) {
    auto tile = [](std::string bundle, std::string app, std::string label, double x, K zone, bool settled) {
        return BucketTile(other(bundle, app, label, x), zone, settled, true, false, zone);
    };
    Tiles alike, distinguishable, distinct;
    for (double x : {100, 120, 140}) alike.push_back(tile("test.sample.manager", "Sample Manager", "‹", x, K::hide, false));
    distinguishable = {tile("x", "X", "Wi-Fi", 1, K::keep, true), tile("x", "X", "Focus", 2, K::keep, true)};
    for (int i = 0; i < 3; ++i) distinct.push_back(tile("y", "Y", "item" + std::to_string(i), i, K::hide, false));

    const auto shared = s.captions(alike);
    c.check("three items the app cannot tell apart get ONE honest caption (" + std::to_string(shared.size()) + " key)",
            shared.size() == 1 && shared.begin()->second == "Sample Manager (3 icons)");
    c.check("negative control: two DISTINGUISHABLE items keep their own captions",
            s.captions(distinguishable).size() == 2);
    c.check("the instruction list names that group ONCE, not three times", s.pendingInstructions(alike).size() == 1);
    c.check("negative control: three DISTINCT unsettled items still get three instructions",
            s.pendingInstructions(distinct).size() == 3);
}

void shortNames(CheckList& c, const Subjects& s) {
    auto name = [&](const std::string& app, const std::string& label) { return s.shortName(other("b", app, label, 1)); };
    c.check("a bare chevron falls back to the app, a real word does not",
            name("Sample Manager", "‹") == "Sample Manager" && name("Control Center", "Focus") == "Focus");
    c.check("a symbol id, a class name and today's date all fall back to the app",
            name("Rules", "text.badge.checkmark") == "Rules" && name("Bar", "MenubarIconView") == "Bar" &&
                name("Cal", "July 27, 2026") == "Cal");
}

namespace {
IconPlan agreeing() { return plan({safariId}, {finderId}); }
IconPlan opposing() { return plan({finderId}, {safariId}); }
Items parkedCensus() { return {other("com.apple.finder", "com.apple.finder", "One", -1, false), safari(), ownDivider()}; }
} // namespace

void tilesFromTheBar(CheckList& c, const Subjects& s) {
    const Tiles tiles = board(s, baseCensus(), agreeing());
    c.check("both zones are populated from the live bar", tiles.size() == 2);
    c.check("the item left of the divider is in the hidden zone", zoneIs(tiles, "com.apple.finder", K::hide));
    c.check("the item right of the divider is in the bar", zoneIs(tiles, "com.apple.Safari", K::keep));
    c.check("a plan that matches reality settles every tile", allSettled(tiles) && s.pending(tiles).empty());
    c.check("our own divider is never a tile",
            std::none_of(tiles.begin(), tiles.end(), [](const BucketTile& t) { return t.item.ours; }));
}

void opposingPlan(CheckList& c, const Subjects& s) {
    const Tiles tiles = board(s, baseCensus(), opposing());
    c.check("negative control: a plan opposing reality settles NOTHING", noneSettled(tiles));
    c.check("negative control: both appear in the Command-drag list", s.pending(tiles).size() == 2);
    c.check("negative control: tiles are drawn where the plan asks, not where they sit",
            zoneIs(tiles, "com.apple.finder", K::keep) && zoneIs(tiles, "com.apple.Safari", K::hide));
}

void plannedButHidden(CheckList& c, const Subjects& s) {
    const Tiles flagged = s.plannedShownButHidden(board(s, baseCensus(), opposing()), opposing());
    std::vector<std::string> bundles;
    for (const auto& t : flagged) bundles.push_back(t.item.bundle);
    c.check("an icon the plan names for the main stage, hidden, is flagged by name",
            bundles == std::vector<std::string>{"com.apple.finder"});
    c.check("decoy: an icon the plan HIDES, sitting visible, is not this flag", !contains(bundles, "com.apple.Safari"));
    c.check("control: a plan that agrees with the bar flags nothing",
            s.plannedShownButHidden(board(s, baseCensus(), agreeing()), agreeing()).empty());
}

void rowsByHiding(CheckList& c, const Subjects& s) {
    const Tiles tiles = board(s, baseCensus(), opposing(), true);
    c.check("macOS 27: every planned icon reads as in its row, whatever its x",
            allSettled(tiles) && s.pending(tiles).empty());
    c.check("macOS 27: the tile is drawn in the plan's row",
            zoneIs(tiles, "com.apple.finder", K::keep) && zoneIs(tiles, "com.apple.Safari", K::hide));
    c.check("negative control: read by position, the same plan and bar settle nothing",
            noneSettled(board(s, baseCensus(), opposing(), false)));
}

void plannedButHiddenDecoys(CheckList& c, const Subjects& s) {
    const IconPlan catchAll = plan({IconPlan::catchAllId}, {});
    const Tiles tiles = board(s, baseCensus(), catchAll);
    c.check("decoy: the catch-all alone never flags a hidden app (only NAMED entries do)",
            tileOf(tiles, "com.apple.finder") && s.plannedShownButHidden(tiles, catchAll).empty());
    c.check("decoy: a parked icon that no drag can get to is not flagged",
            s.plannedShownButHidden(board(s, parkedCensus(), opposing()), opposing()).empty());
    const IconPlan split = plan({"com.apple.finder-Alpha"}, {"com.apple.finder-Beta"});
    c.check("decoy: an app split across sides whose item cannot be named is not flagged",
            s.plannedShownButHidden(board(s, baseCensus(), split), split).empty());
}

void realRow(CheckList& c, const Subjects& s) {
    const Tiles tiles = board(s, baseCensus(), opposing());
    const BucketTile* f = tileOf(tiles, "com.apple.finder");
    c.check("real row: a planned-but-hidden icon reads Row 1 while its tile zone reads Main Stage",
            f && s.realZone(f->item.x, 250.0, std::nullopt, false) == K::hide && f->zone == K::keep);
    c.check("real row control: an icon right of the divider reads Main Stage",
            s.realZone(400, 250.0, std::nullopt, false) == K::keep);
    c.check("real row: left of the always-hidden marker reads Row 2", s.realZone(20, 250.0, 50.0, true) == K::alwaysHide);
}

void driftFlips(CheckList& c, const Subjects& s) {
    auto seen = [](K row, int32_t pid, int64_t x) { return DriftSeen{row, pid, x}; };
    c.check("drift: a row change is one flip",
            s.driftFlips({{"k", seen(K::keep, 1, 300)}}, {{"k", seen(K::hide, 1, 200)}}).size() == 1);
    c.check("drift decoy: a move inside the same row, even from a new process, is not a flip",
            s.driftFlips({{"k", seen(K::keep, 1, 300)}}, {{"k", seen(K::keep, 2, 320)}}).empty());
    c.check("drift: an icon that vanished is a flip", s.driftFlips({{"k", seen(K::keep, 1, 300)}}, {}).size() == 1);
    const auto [moves, presence] = s.driftSplit(
        s.driftFlips({{"moved", seen(K::keep, 1, 300)}, {"gone", seen(K::keep, 1, 300)}},
                     {{"moved", seen(K::hide, 1, 200)}, {"back", seen(K::keep, 1, 300)}}));
    auto keys = [](const std::vector<DriftFlip>& flips) {
        std::vector<std::string> out;
        for (const auto& f : flips) out.push_back(f.identity);
        return out;
    };
    c.check("drift split: a row change is a move, never presence", keys(moves) == std::vector<std::string>{"moved"});
    c.check("drift split decoy: an icon that vanished or reappeared is presence, never a move",
            keys(presence) == std::vector<std::string>{"back", "gone"});
}

void barClick(CheckList& c, const Subjects& s) {
    const Tiles tiles = board(s, baseCensus(), opposing());
    const auto found = s.barClickHit({405, 0}, tiles);
    c.check("bar click: the icon under the pointer is found", found && found->item.bundle == "com.apple.Safari");
    c.check("bar click decoy: empty bar space finds nothing", !s.barClickHit({330, 0}, tiles));
    c.check("bar click decoy: a parked icon is never offered",
            !s.barClickHit({0, 0}, board(s, parkedCensus(), opposing())));
    c.check("bar click: a still press is a click", s.isCommandClick({0, 0}, {2, 1}, 0.2));
    c.check("bar click decoy: a press that travelled is a Command-drag", !s.isCommandClick({0, 0}, {12, 0}, 0.2));
}

namespace {
constexpr double t = 1'000'000;
} // namespace

void driftArm(CheckList& c, const Subjects& s) {
    // Unwired, every answer is wrong.
    auto answer = [&](const std::vector<double>& previous, double now) -> std::optional<bool> {
        if (!s.higher.driftArmAllowed) return std::nullopt;
        return s.higher.driftArmAllowed(previous, now);
    };
    const std::vector<double> three = {t, t + 700, t + 1400};
    c.check("drift arm: the first drift arms the return", answer({}, t) == true);
    c.check("drift arm decoy: a second drift inside 10 minutes does not", answer({t}, t + 300) == false);
    c.check("drift arm decoy: a fourth inside the hour does not", answer(three, t + 2100) == false);
    c.check("drift arm control: after an hour the budget is back", answer(three, t + 5000) == true);
}

void launchFlags(CheckList& c, const Subjects& s) {
    auto unhandled = [&](const std::vector<std::string>& args) -> std::optional<std::vector<std::string>> {
        if (!s.higher.unhandledFlags) return std::nullopt;
        return s.higher.unhandledFlags(args);
    };
    using List = std::vector<std::string>;
    c.check("flags: \"--help\" getting through to the launch is refused", unhandled({"--help"}) == List{"--help"});
    c.check("flags control: a launchd -psn argument passes", unhandled({"-psn_0_12345"}) == List{});
    c.check("flags control: an NSUserDefaults argument passes",
            unhandled({"-NSDocumentRevisionsDebugMode", "YES"}) == List{});
}

void handMoves(CheckList& c, const Subjects& s) {
    c.check("hand move: a keeper change with no synthetic drag nearby is a hand's",
            s.isHandMove(t, HandMoves::distantPast));
    c.check("hand move decoy: a change right after our own drag is not recorded", !s.isHandMove(t, t - 4));
}

} // namespace orv::BucketSelfTest::groups_
