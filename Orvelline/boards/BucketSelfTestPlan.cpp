// The board self test's groups on plan edits, drop slots, zones, planning,
// arrivals, photographs, tooltips and pushed-off icons, in printing order.
#include "Orvelline/boards/BucketSelfTestFixtures.hpp"

namespace orv::BucketSelfTest::groups_ {

using namespace fixture;
using K = PlanSide;

void unmentioned(CheckList& c, const Subjects& s) {
    const Tiles tiles = board(s, baseCensus(), IconPlan{});
    c.check("an item the plan never mentions sits where it really is",
            zoneIs(tiles, "com.apple.finder", K::hide) && zoneIs(tiles, "com.apple.Safari", K::keep));
    c.check("an unmentioned item is settled and carries no intent",
            !tiles.empty() && allSettled(tiles) &&
                std::none_of(tiles.begin(), tiles.end(), [](const BucketTile& t) { return t.intentional; }));
    const Tiles offscreen = s.build({finder(-30000), safari()}, IconPlan{}, std::nullopt, std::nullopt, false, {}, false);
    c.check("an off-screen item reads as behind the divider", zoneIs(offscreen, "com.apple.finder", K::hide));
    c.check("with no divider on screen, an on-screen item reads as in the bar",
            zoneIs(offscreen, "com.apple.Safari", K::keep));
}

void planEditing(CheckList& c, const Subjects& s) {
    IconPlan p = plan({safariId}, {finderId});
    const auto moved = s.setSide(finder(), K::keep, std::nullopt, p);
    c.check("editing moves the real plan id (" + joined(moved.ids) + ")",
            moved.ids == std::vector<std::string>{finderId});
    c.check("the moved entry is on its new side", contains(p.show, finderId));
    c.check("negative control: it is NOT left behind on the old side", !contains(p.hide, finderId));

    IconPlan empty;
    const auto made = s.setSide(safari(), K::hide, std::nullopt, empty);
    c.check("an item with no plan entry gets one synthesised",
            made.synthesised && empty.hide == std::vector<std::string>{safariId});

    IconPlan siblings = plan({}, {finderId, "com.apple.finder-Item-1"});
    const auto together = s.setSide(finder(), K::keep, std::nullopt, siblings);
    c.check("indistinguishable siblings move together and SAY so",
            together.wholeApp && together.ids.size() == 2 && siblings.hide.empty() && siblings.show.size() == 2);
}

void dropSlots(CheckList& c, const Subjects& s) {
    std::vector<platform::Rect> frames;
    for (int i = 0; i < 5; ++i) frames.emplace_back(14 + 60 * i, 0, 60, 66);
    auto drop = [&](double x, const std::vector<platform::Rect>& in) { return s.dropIndex({x, 33}, in); };
    c.check("a drop left of everything lands at 0", drop(0, frames) == 0);
    const int past = drop(400, frames);
    c.check("a drop right of everything lands past the last (" + std::to_string(past) + ")", past == 5);
    c.check("a drop on the first tile's leading edge lands at 0", drop(16, frames) == 0);
    c.check("a drop between tiles 2 and 3 lands at 2", drop(134, frames) == 2);
    c.check("negative control: an empty zone always answers 0", s.dropIndex({999, 999}, {}) == 0);
    bool valid = true;
    for (int x = -50; x <= 450; x += 7) {
        const int slot = drop(x, frames);
        valid = valid && slot >= 0 && slot <= 5;
    }
    c.check("every answer is a valid slot across the whole width", valid);
    auto twoRows = frames;
    twoRows.emplace_back(14, -70, 60, 66);
    const int below = s.dropIndex({20, -40}, twoRows);
    c.check("a drop in the second row does not jump to the first (" + std::to_string(below) + ")", below == 5);
}

void reordering(CheckList& c, const Subjects& s) {
    const IconPlan start = plan({finderId, safariId}, {});
    IconPlan first = start;
    s.setSide(safari(), K::keep, 0, first);
    c.check("dropping at slot 0 puts it first (" + joined(first.show) + ")",
            first.show.size() == 2 && first.show.front() == safariId);
    IconPlan last = start;
    s.setSide(finder(), K::keep, 2, last);
    c.check("dropping past the end puts it last", last.show.size() == 2 && last.show.back() == finderId);
    c.check("negative control: reordering NEVER duplicates or drops an entry",
            first.show.size() == 2 && contains(first.show, finderId) && contains(first.show, safariId));
    IconPlan across = plan({finderId}, {safariId});
    s.setSide(safari(), K::keep, 0, across);
    c.check("crossing zones respects the slot too",
            !across.show.empty() && across.show.front() == safariId && across.hide.empty());
}

void tileOrder(CheckList& c, const Subjects& s) {
    auto firstTile = [&](const IconPlan& p) {
        const Tiles tiles = s.build({finder(), safari()}, p, std::nullopt, std::nullopt, false, {}, false);
        return tiles.empty() ? std::string() : tiles.front().item.bundle;
    };
    c.check("zones list in REAL bar order even when the plan's array disagrees",
            firstTile(plan({safariId, finderId}, {})) == "com.apple.finder");
    c.check("negative control: with no plan the order is unchanged (the bar is the order)",
            firstTile(IconPlan{}) == "com.apple.finder");
}

void threeZones(CheckList& c, const Subjects& s) {
    const Items census = {finder(), safari(), music(), ownAlwaysDivider(), ownMainDivider()};
    const IconPlan p = plan3({safariId}, {finderId}, {musicId});
    const Tiles tiles = s.build(census, p, 250.0, 50.0, true, {}, false);
    c.check("the always-hidden entry lands in its OWN zone, not the middle one",
            zoneIs(tiles, "com.apple.Music", K::alwaysHide));
    c.check("the other two zones are unchanged by the third existing",
            zoneIs(tiles, "com.apple.finder", K::hide) && zoneIs(tiles, "com.apple.Safari", K::keep));
    c.check("a three-zone plan that matches a three-zone bar settles everything", !tiles.empty() && allSettled(tiles));
    c.check("both of our own dividers are excluded from the tiles", tiles.size() == 3);
    auto firstX = [&](const std::function<bool(const PlacedItem&)>& test) -> std::optional<double> {
        for (const auto& i : census)
            if (test(i)) return i.x;
        return std::nullopt;
    };
    c.check("the two dividers are distinguishable by name",
            firstX(s.isMainDivider) == 250.0 && firstX(s.isAlwaysHiddenDivider) == 50.0);
    c.check("negative control: the main-divider test does NOT match the always-hidden one",
            std::count_if(census.begin(), census.end(), s.isMainDivider) == 1 &&
                std::count_if(census.begin(), census.end(), s.isAlwaysHiddenDivider) == 1);
    const Tiles folded = s.build(census, p, 250.0, std::nullopt, false, {}, false);
    c.check("negative control: with the second divider OFF, always-hidden folds into hidden",
            zoneIs(folded, "com.apple.Music", K::hide) &&
                std::none_of(folded.begin(), folded.end(), [](const BucketTile& t) { return t.zone == K::alwaysHide; }));
}

void offscreenAlwaysDivider(CheckList& c, const Subjects& s) {
    const Items census = {music(), finder(), ownAlwaysDivider(), ownMainDivider()};
    Items placed = census;
    placed[0].x = -5088;
    placed[1].x = -5200;
    placed[2].x = -5112;
    placed[3].x = -4149;
    const Tiles tiles =
        s.build(placed, plan3({}, {}, {musicId, finderId}), -4149.0, -5112.0, true, {}, false);
    const BucketTile* m = tileOf(tiles, "com.apple.Music");
    const BucketTile* f = tileOf(tiles, "com.apple.finder");
    c.check("an off-screen item to the RIGHT of the always-divider is NOT settled", m && !m->settled);
    c.check("negative control: one to its LEFT IS settled, so the check can distinguish them", f && f->settled);
    c.check("both are still DRAWN in the section the plan asks for",
            !tiles.empty() &&
                std::all_of(tiles.begin(), tiles.end(), [](const BucketTile& t) { return t.zone == K::alwaysHide; }));
}

void editingAlwaysHidden(CheckList& c, const Subjects& s) {
    IconPlan into = plan({musicId}, {});
    s.setSide(music(), K::alwaysHide, std::nullopt, into);
    c.check("dragging into Always Hidden writes the alwaysHide list",
            into.alwaysHide == std::vector<std::string>{musicId} && into.show.empty() && into.hide.empty());
    IconPlan reorder = plan3({}, {}, {musicId, finderId});
    s.setSide(music(), K::alwaysHide, 1, reorder);
    c.check("a slot inside Always Hidden reorders it like the other two",
            reorder.alwaysHide == std::vector<std::string>{finderId, musicId});
    IconPlan leave = plan3({}, {}, {musicId});
    s.setSide(music(), K::keep, std::nullopt, leave);
    c.check("negative control: leaving Always Hidden empties it rather than duplicating",
            leave.alwaysHide.empty() && leave.show == std::vector<std::string>{musicId});
}

void dividerPlanning(CheckList& c, const Subjects& s) {
    const DividerAnalysis a =
        s.analyse({finder(), music(), safari()}, plan3({safariId}, {finderId}, {musicId}), std::nullopt);
    c.check("the planner scores always-hidden items as needing to be LEFT of the divider",
            a.scored == 3 && a.perfect() && a.targetX > 100 && a.targetX < 400);
    const std::string keep = s.dragTarget(K::keep, true), hide = s.dragTarget(K::hide, true),
                      always = s.dragTarget(K::alwaysHide, true);
    c.check("with two dividers each zone names a DIFFERENT destination",
            keep != hide && hide != always && keep != always);
    c.check("the always-hidden instruction names the second line", has(always, "always-hidden"));
    c.check("negative control: with ONE divider the wording is exactly what it always was",
            s.dragTarget(K::hide, false) == "to the LEFT of the divider" &&
                s.dragTarget(K::keep, false) == "to the RIGHT of the divider" &&
                s.dragTarget(K::alwaysHide, false) == "to the LEFT of the divider");
}

void seenApps(CheckList& c, const Subjects& s) {
    constexpr double T = 1'800'000'000;
    SeenBar seen;
    const std::vector<std::string> two = {"com.apple.finder", "com.apple.Safari"};
    const std::vector<std::string> three = {"com.apple.finder", "com.apple.Safari", "com.zentrova.prandel"};
    c.check("the first sighting adopts the whole bar and announces nothing", s.recordSeen(seen, two, T).empty());
    c.check("and it remembers what it adopted", seen.adopted && seen.firstSeen.size() == 2);
    c.check("negative control: an adopted app never reads as recently arrived",
            !s.arrivedRecently(seen, "com.apple.finder", T));
    c.check("an app that appears AFTER the baseline is reported as new",
            s.recordSeen(seen, three, T + 60) == std::vector<std::string>{"com.zentrova.prandel"});
    c.check("and it reads as recently arrived", s.arrivedRecently(seen, "com.zentrova.prandel", T + 120));
    c.check("negative control: it is not reported a second time", s.recordSeen(seen, three, T + 180).empty());
    c.check("negative control: the flag expires, so the panel does not nag for ever",
            !s.arrivedRecently(seen, "com.zentrova.prandel", T + s.noticeWindow + 60));
    c.check("an app with no bundle id is still remembered, under a namespaced key",
            s.seenKey("", "ChatGPTHelper") == "app:ChatGPTHelper" && s.seenKey("com.x", "X") == "com.x");
}

void newAppGuard(CheckList& c, const Subjects& s) {
    const Items census = {other("com.apple.finder", "com.apple.finder", "Prandel", -4814), ownDivider()};
    const IconPlan hidingCatchAll = plan({}, {IconPlan::catchAllId});
    auto tile = [&](const IconPlan& p, const std::set<std::string>& arrived) -> std::optional<BucketTile> {
        const Tiles tiles = s.build(census, p, 250.0, std::nullopt, false, arrived, false);
        if (tiles.size() != 1) return std::nullopt;
        return tiles.front();
    };
    const std::set<std::string> finderArrived = {"com.apple.finder"};
    const auto without = tile(hidingCatchAll, {});
    c.check("negative control: WITHOUT the guard a hiding catch-all takes a new app (this is the defect)",
            without && without->zone == K::hide);
    const auto guarded = tile(hidingCatchAll, finderArrived);
    c.check("a newly arrived app is kept in the bar instead", guarded && guarded->zone == K::keep);
    c.check("and it is marked unsettled, because it really is behind the divider right now",
            guarded && !guarded->settled && guarded->justArrived);
    const auto decided = tile(plan({}, {finderId, IconPlan::catchAllId}), finderArrived);
    c.check("a decision the person made BEATS the new-app guard", decided && decided->zone == K::hide);
    const auto showing = tile(plan({IconPlan::catchAllId}, {}), finderArrived);
    c.check("negative control: a catch-all that SHOWS is left exactly as it was", showing && showing->zone == K::keep);
    const auto familiar = tile(hidingCatchAll, {"something.else"});
    c.check("negative control: an app that is not new is not flagged", familiar && !familiar->justArrived);
}

void arrivals(CheckList& c, const Subjects& s) {
    const Items census = {other("com.zentrova.prandel", "com.zentrova.prandel", "One", -4814),
                          other("com.zentrova.prandel", "com.zentrova.prandel", "Two", -4800), ownDivider()};
    const Tiles tiles =
        s.build(census, plan({}, {IconPlan::catchAllId}), 250.0, std::nullopt, false, {"com.zentrova.prandel"}, false);
    c.check("arrivals are listed once per app, not once per icon", s.arrivals(tiles).size() == 1);
    const std::string hidden = s.arrivalSentence({"Prandel"}, true, false);
    c.check("the sentence names the app", has(hidden, "Prandel"));
    c.check("it says WHERE the icon went and who put it there", has(hidden, "macOS") && has(hidden, "far left"));
    c.check("and it says what to do", has(hidden, "Command-drag"));
    c.check("negative control: a new icon that is actually VISIBLE gets no drag instruction",
            !has(s.arrivalSentence({"Prandel"}, false, false), "Command-drag"));
    c.check("negative control: no arrivals produces no sentence at all", s.arrivalSentence({}, true, false).empty());
    c.check("several arrivals are summarised rather than listed for ever",
            has(s.arrivalSentence({"A", "B", "C", "D", "E"}, true, true), "2 more"));
}

void unphotographed(CheckList& c, const Subjects& s) {
    const Tiles tiles = board(s, {finder(), safari()}, IconPlan{});
    const auto onlyFinder = [](const BucketTile& t) { return t.item.bundle == "com.apple.finder"; };
    c.check("only the un-photographed tiles are counted", s.unphotographed(tiles, onlyFinder).size() == 1);
    c.check("negative control: with every icon photographed the list is empty",
            s.unphotographed(tiles, [](const BucketTile&) { return true; }).empty());
    const std::string offered = s.unphotographedSentence(2, 5, false);
    c.check("without the upgrade the sentence points at the upgrade",
            has(offered, "Settings") && has(offered, "2 tiles"));
    c.check("WITH the upgrade it says the honest other reason instead",
            has(s.unphotographedSentence(2, 5, true), "off the screen"));
    c.check("negative control: nothing un-photographed says nothing at all",
            s.unphotographedSentence(0, 5, false).empty() && s.unphotographedSentence(0, 5, true).empty());
}

void tooltips(CheckList& c, const Subjects& s) {
    const BucketTile fresh(other("com.zentrova.prandel", "com.zentrova.prandel", "Prandel", -4814), K::keep, false,
                           true, true, K::keep);
    const std::string tip = s.tooltip(fresh, false);
    c.check("the tooltip says it is not placed yet", has(tip, "Command-drag"));
    c.check("the tooltip says the app is new here", has(tip, "New here"));
    c.check("the tooltip says the picture is a stand-in", has(tip, "not been photographed"));
    const BucketTile familiar(finder(), K::keep, true, true, false, K::keep);
    c.check("negative control: a settled, photographed, familiar tile says only its name",
            s.tooltip(familiar, true) == s.fullName(familiar.item));
}

namespace {
bool in(const Tiles& strip, const std::string& label) { return hasLabel(strip, label); }
} // namespace

void pushedOffStrip(CheckList& c, const Subjects& s) {
    const Tiles tiles = {
        BucketTile(other("com.apple.finder", "com.apple.finder", "Seated", 100), K::keep, true, true, false, K::keep),
        BucketTile(other("com.apple.Safari", "AppB", "Parked", 2, false), K::keep, true, true, false, K::keep)};
    const auto strips = s.stripRoute(tiles);
    c.check("a parked keep item renders in the pushed-off strip, not the Main Stage",
            in(strips.off, "Parked") && !in(strips.stage, "Parked"));
    c.check("positive control: a seated keep item stays on the Main Stage",
            in(strips.stage, "Seated") && !in(strips.off, "Seated"));
    c.check("eviction does not inflate the drag counters (settled stays true)", s.pending(tiles).empty());
}

const char* const healthyRule = "The divider · everything below this line leaves the Main Stage when the bar collapses";
const char* const healthyRow2Rule = "The Row 2 divider · everything below stays hidden even when you reveal";

void dividerRules(CheckList& c, const Subjects& s) {
    const std::string main = s.dividerRule(K::hide, false), row2 = s.dividerRule(K::alwaysHide, false);
    c.check("the rule names the divider and says what happens below it",
            main == healthyRule && main.find("divider") != std::string::npos && main.find("below") != std::string::npos);
    c.check("the always-hidden rule is a DIFFERENT sentence, or the second line is invisible",
            row2 == healthyRow2Rule && row2 != main && row2.find("even when you reveal") != std::string::npos);
}

void evictedDivider(CheckList& c, const Subjects& s) {
    c.check("an evicted divider changes the rule from a promise to the true state",
            s.dividerRule(K::hide, true).find("NOT working") != std::string::npos &&
                s.dividerRule(K::alwaysHide, true).find("pushed off") != std::string::npos);
    c.check("negative control: the healthy rule text is unchanged by the new parameter",
            s.dividerRule(K::hide, false) == healthyRule && s.dividerRule(K::alwaysHide, false) == healthyRow2Rule);
    const auto evicted = s.zoneAnchors({PlacedItem(ORVELLINE_BUNDLE(), "Orvelline", "Orvelline divider", "", -4286, 0,
                                                   0, true, false)});
    c.check("an evicted divider anchors no zone (its x is residue, not a position)", !evicted.dividerX);
    const auto seated =
        s.zoneAnchors({PlacedItem(ORVELLINE_BUNDLE(), "Orvelline", "Orvelline divider", "", 500, 0, 0, true, true)});
    c.check("positive control: a seated divider anchors the zone at its real x", seated.dividerX == 500.0);
}

void evictedIcon(CheckList& c, const Subjects& s) {
    const Tiles tiles = {
        BucketTile(other("com.apple.Safari", "AppB", "Evicted", -4313, false), K::hide, false, true, false, K::hide),
        BucketTile(other("com.apple.finder", "AppA", "Hidden", -500), K::hide, true, true, false, K::hide)};
    const auto strips = s.stripRoute(tiles);
    c.check("an evicted icon never renders in a hidden row, whatever its plan says",
            !in(strips.row1, "Evicted") && in(strips.off, "Evicted"));
    c.check("positive control: a legitimately hidden icon keeps its Row 1 seat",
            in(strips.row1, "Hidden") && !in(strips.off, "Hidden"));
    c.check("the drag counter only counts drags a hand can perform", s.pending(tiles).empty());
}

} // namespace orv::BucketSelfTest::groups_
