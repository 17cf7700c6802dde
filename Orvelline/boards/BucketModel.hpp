#pragma once
// The board model: one census of other applications' items against the
// saved plan, as tiles in zones (Main Stage, Row 1, Row 2), with the
// questions every board asks about the bar (divider anchors, captions,
// pending moves, arrivals, missing photographs) and the last snapshot kept
// for boards opened in quick succession. Draws nothing. Main thread only,
// apart from the walk of the background refresh.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "platform/graphics/Geometry.hpp"

namespace orv {

// One other application's item on a board.
struct BucketTile {
    PlacedItem item;
    PlanSide zone = PlanSide::keep; // where the tile is drawn
    bool settled = true;            // zone == real
    bool intentional = false;       // the plan gives the item a side
    bool justArrived = false;       // its application is new on the bar
    PlanSide real = PlanSide::keep; // where the item really sits
    bool besideMenus = false;       // macOS leaves it out beside the front app's menus: its x tells no side

    BucketTile() = default;
    // Without `real`, the item sits where it is drawn.
    BucketTile(PlacedItem item, PlanSide zone, bool settled, bool intentional, bool justArrived,
               std::optional<PlanSide> real = std::nullopt)
        : item(std::move(item)), zone(zone), settled(settled), intentional(intentional), justArrived(justArrived),
          real(real.value_or(zone)) {}

    friend bool operator==(const BucketTile&, const BucketTile&) = default;
};

// The pasteboard type a dragged tile travels under; its string is the
// item's identity. Zones take no other type.
namespace PasteboardType {
inline const std::string orvellineTile = "com.zentrova.orvelline.tile";
}

// The name of a zone in sentences and logs.
const char* zoneName(PlanSide side);

namespace BucketModel {

// Element for element, in census order.
inline std::vector<PlacedItem> placed(const std::vector<BarItem>& items) { return Census::placed(items); }

// The bundle identifier, U+0001, then the label.
inline std::string identity(const PlacedItem& item) { return identityKey(item); }

struct Anchors {
    std::optional<double> dividerX;
    std::optional<double> alwaysX;
    friend bool operator==(const Anchors&, const Anchors&) = default;
};

struct Snapshot {
    std::vector<BucketTile> tiles;
    std::map<std::string, BarItem> live; // identity -> the census item read for it
};

struct FastSnapshot {
    std::vector<BucketTile> tiles;
    std::map<std::string, BarItem> live;
    std::vector<BarItem> allItems;
};

struct Cached {
    double at = 0; // uptime seconds of the snapshot
    std::vector<BucketTile> tiles;
    std::map<std::string, BarItem> live;
    std::vector<BarItem> items;
};

struct Strips {
    std::vector<BucketTile> stage, row1, row2, off;
};

struct StageSplit {
    std::vector<BucketTile> stage, off;
};

// The tiles of one census against one plan, left to right.
std::vector<BucketTile> build(const std::vector<PlacedItem>& census, const IconPlan& plan,
                              std::optional<double> dividerX, std::optional<double> alwaysDividerX,
                              bool twoDividers = false, const std::set<std::string>& justArrived = {},
                              bool rowsByHiding = false);
// The zone an x position is really in; an item exactly at a divider is right of it.
PlanSide realZone(double x, std::optional<double> dividerX, std::optional<double> alwaysDividerX,
                  bool twoDividers = false);
Anchors zoneAnchors(const std::vector<PlacedItem>& items);

// Reads the bar when no items are given (synchronously, within the walk
// budget), builds the tiles and replaces the cached snapshot.
Snapshot snapshot(const std::optional<std::vector<BarItem>>& items = std::nullopt);
// The last reading's items laid out by the plan read now, each tile drawn
// in the row the plan gives it and taken as sitting there: a reading of any
// age says nothing sure about the bar since, so nothing on it is judged
// until a fresh one lands. Empty without a reading; the cache is untouched.
Snapshot replannedCache();
// The cached snapshot while younger than `maxAge` seconds, else a new one.
FastSnapshot snapshotFast(double maxAge = 8);
// Walks the bar off the main thread, then snapshots and calls back on the
// main thread. Nothing happens (and `then` is never called) when no walk
// may run. `fresh`: a walk begun before this call is not joined (the bar
// changed since).
void refreshInBackground(std::function<void()> then, bool fresh = false);

// Identity -> caption; items that cannot be told apart share one caption.
std::map<std::string, std::string> captions(const std::vector<BucketTile>& tiles);
// Tiles on a bar that are not settled.
std::vector<BucketTile> pending(const std::vector<BucketTile>& tiles);
// `pending`, one tile per identity.
std::vector<BucketTile> pendingInstructions(const std::vector<BucketTile>& tiles);
// Just-arrived tiles, one per application.
std::vector<BucketTile> arrivals(const std::vector<BucketTile>& tiles);
// Items a named plan entry puts on the Main Stage that sit hidden.
std::vector<BucketTile> plannedShownButHidden(const std::vector<BucketTile>& tiles, const IconPlan& plan);
// Logs changes of the planned-but-hidden list; `names` by identity.
void notePlannedHidden(const std::vector<BucketTile>& tiles, const std::map<std::string, std::string>& names);
bool dividerMeasured(const std::vector<PlacedItem>& items, std::optional<double> dividerX);
// Tiles without a photograph, one per identity.
std::vector<BucketTile> unphotographed(const std::vector<BucketTile>& tiles,
                                       const std::function<bool(const BucketTile&)>& hasGlyph);
std::string unphotographedSentence(int count, int total, bool upgradable);
// Whether the app's own items all sit right of its divider; none when that
// cannot be told. Without items, the bar is walked for them.
std::optional<bool> ownItemsTidy();
std::optional<bool> ownItemsTidy(const std::vector<BarItem>& items);
Strips stripRoute(const std::vector<BucketTile>& tiles);
StageSplit stageSplit(const std::vector<BucketTile>& tiles);

// ---- Process-wide state, changed only by snapshot() and notePlannedHidden()
const std::optional<Cached>& cachedSnapshot();
bool lastDividerEvicted();
bool lastDividerMeasured();
const std::optional<std::vector<std::string>>& lastPlannedHidden();
// Tests: back to the state at start.
void resetForTests();

} // namespace BucketModel

namespace BucketLayout {
// The slot a drop at `p` lands in among the tile frames (0 ... frames.size()).
int dropIndex(platform::Point p, const std::vector<platform::Rect>& frames);
} // namespace BucketLayout

} // namespace orv
