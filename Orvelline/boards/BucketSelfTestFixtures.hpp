#pragma once
// The board self test's fixtures and its groups, for its own sources only.
#include <algorithm>
#include <string>
#include <vector>

#include "Orvelline/boards/BucketSelfTestGroups.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"

namespace orv::BucketSelfTest::fixture {

inline IconPlan plan3(std::vector<std::string> show, std::vector<std::string> hide,
                      std::vector<std::string> always) {
    IconPlan p;
    p.show = std::move(show);
    p.hide = std::move(hide);
    p.alwaysHide = std::move(always);
    p.source = "selftest";
    return p;
}
inline IconPlan plan(std::vector<std::string> show, std::vector<std::string> hide) {
    return plan3(std::move(show), std::move(hide), {});
}

// Width 0, y 0, no identifier.
inline PlacedItem other(const std::string& bundle, const std::string& app, const std::string& label, double x,
                        bool onBar = true) {
    return PlacedItem(bundle, app, label, "", x, 0, 0, false, onBar);
}
inline PlacedItem own(const std::string& label, double x, bool onBar = true) {
    return PlacedItem(ORVELLINE_BUNDLE(), ORVELLINE_BUNDLE(), label, "", x, 0, 0, true, onBar);
}

inline PlacedItem finder(double x = 100) { return other("com.apple.finder", "com.apple.finder", "One", x); }
inline PlacedItem safari() { return other("com.apple.Safari", "com.apple.Safari", "Two", 400); }
inline PlacedItem music() { return other("com.apple.Music", "com.apple.Music", "Three", 20); }
inline PlacedItem ownDivider() { return own("divider", 250); }
inline PlacedItem ownAlwaysDivider() { return own("Orvelline always-hidden divider", 50); }
inline PlacedItem ownMainDivider() { return own("Orvelline divider", 250); }
inline Items baseCensus() { return {finder(), safari(), ownDivider()}; }

inline const char* const finderId = "com.apple.finder-Item-0";
inline const char* const safariId = "com.apple.Safari-Item-0";
inline const char* const musicId = "com.apple.Music-Item-0";

// Tiles by the board rule: divider at 250, no always-hidden divider, one
// divider, no arrivals, rows not held by hiding.
inline Tiles board(const Subjects& s, const Items& census, const IconPlan& p, bool rowsByHiding = false) {
    return s.build(census, p, 250.0, std::nullopt, false, {}, rowsByHiding);
}

inline const BucketTile* tileOf(const Tiles& tiles, const std::string& bundle) {
    for (const auto& t : tiles)
        if (t.item.bundle == bundle) return &t;
    return nullptr;
}
inline bool zoneIs(const Tiles& tiles, const std::string& bundle, PlanSide zone) {
    const BucketTile* t = tileOf(tiles, bundle);
    return t && t->zone == zone;
}
inline bool hasLabel(const Tiles& tiles, const std::string& label) {
    return std::any_of(tiles.begin(), tiles.end(), [&](const BucketTile& t) { return t.item.label == label; });
}
inline bool allSettled(const Tiles& tiles) {
    return std::all_of(tiles.begin(), tiles.end(), [](const BucketTile& t) { return t.settled; });
}
inline bool noneSettled(const Tiles& tiles) {
    return std::none_of(tiles.begin(), tiles.end(), [](const BucketTile& t) { return t.settled; });
}
inline bool contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}
inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// Plan ids joined by commas, no blanks.
inline std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

} // namespace orv::BucketSelfTest::fixture

namespace orv::BucketSelfTest::groups_ {
void notchSplit(CheckList&, const Subjects&);
void mover(CheckList&, const Subjects&);
void notchSplitControl(CheckList&, const Subjects&);
void boardContent(CheckList&, const Subjects&);
void escape(CheckList&, const Subjects&);
void captions(CheckList&, const Subjects&);
void shortNames(CheckList&, const Subjects&);
void tilesFromTheBar(CheckList&, const Subjects&);
void opposingPlan(CheckList&, const Subjects&);
void plannedButHidden(CheckList&, const Subjects&);
void rowsByHiding(CheckList&, const Subjects&);
void plannedButHiddenDecoys(CheckList&, const Subjects&);
void realRow(CheckList&, const Subjects&);
void driftFlips(CheckList&, const Subjects&);
void barClick(CheckList&, const Subjects&);
void driftArm(CheckList&, const Subjects&);
void launchFlags(CheckList&, const Subjects&);
void handMoves(CheckList&, const Subjects&);

void unmentioned(CheckList&, const Subjects&);
void planEditing(CheckList&, const Subjects&);
void dropSlots(CheckList&, const Subjects&);
void reordering(CheckList&, const Subjects&);
void tileOrder(CheckList&, const Subjects&);
void threeZones(CheckList&, const Subjects&);
void offscreenAlwaysDivider(CheckList&, const Subjects&);
void editingAlwaysHidden(CheckList&, const Subjects&);
void dividerPlanning(CheckList&, const Subjects&);
void seenApps(CheckList&, const Subjects&);
void newAppGuard(CheckList&, const Subjects&);
void arrivals(CheckList&, const Subjects&);
void unphotographed(CheckList&, const Subjects&);
void tooltips(CheckList&, const Subjects&);
void dividerRules(CheckList&, const Subjects&);
void pushedOffStrip(CheckList&, const Subjects&);
void evictedDivider(CheckList&, const Subjects&);
void evictedIcon(CheckList&, const Subjects&);
} // namespace orv::BucketSelfTest::groups_
