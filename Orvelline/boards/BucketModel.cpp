#include "Orvelline/boards/BucketModel.hpp"

#include <algorithm>
#include <numeric>

#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/FrontMenus.hpp"
#include "Orvelline/census/NewItems.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

const char* zoneName(PlanSide side) {
    switch (side) {
    case PlanSide::keep: return "Main Stage";
    case PlanSide::hide: return "Row 1";
    case PlanSide::alwaysHide: return "Row 2";
    case PlanSide::unknown: return "unplaced";
    }
    return "unplaced";
}

namespace BucketModel {
namespace {

struct State {
    std::optional<Cached> cached;
    bool dividerEvicted = false;
    bool dividerMeasured = false;
    std::optional<std::vector<std::string>> plannedHidden;
};

State& state() {
    static auto* s = new State();
    return *s;
}

// Keeps the first tile of each key, in order.
template <class Key>
std::vector<BucketTile> firstOfEach(const std::vector<BucketTile>& tiles, Key key,
                                    const std::function<bool(const BucketTile&)>& keep) {
    std::vector<BucketTile> out;
    std::set<std::string> seen;
    for (const auto& t : tiles)
        if (keep(t) && seen.insert(key(t)).second) out.push_back(t);
    return out;
}

std::string identityOf(const BucketTile& t) { return identity(t.item); }

// An item macOS leaves out beside the front app's menus sits past the bar's
// end whatever its side: it is drawn where the plan puts it, and nothing waits
// for a drag nobody can make.
void markBesideMenus(std::vector<BucketTile>& tiles, const std::vector<PlacedItem>& placed,
                     const std::vector<BarItem>& items) {
    std::vector<platform::Rect> frames;
    frames.reserve(items.size());
    for (const auto& i : items) frames.push_back(i.frame);
    const auto leftOut = FrontMenus::leftOutNow(frames);
    for (size_t k = 0; k < placed.size() && k < leftOut.size(); ++k) {
        if (!leftOut[k] || placed[k].ours) continue;
        for (auto& t : tiles)
            if (t.item == placed[k]) {
                t.besideMenus = true;
                t.real = t.zone;
                t.settled = true;
            }
    }
}

} // namespace

PlanSide realZone(double x, std::optional<double> dividerX, std::optional<double> alwaysDividerX, bool twoDividers) {
    if (twoDividers && alwaysDividerX && x < *alwaysDividerX) return PlanSide::alwaysHide;
    if (dividerX) return x < *dividerX ? PlanSide::hide : PlanSide::keep;
    // No divider on any bar: only the screen edge tells.
    return x < -1 ? PlanSide::hide : PlanSide::keep;
}

Anchors zoneAnchors(const std::vector<PlacedItem>& items) {
    Anchors a;
    // A divider on no bar keeps the x it had, which is no position.
    for (const auto& i : items)
        if (i.onBar && i.isTheDivider()) {
            a.dividerX = i.x;
            break;
        }
    for (const auto& i : items)
        if (i.onBar && i.isAlwaysHiddenMarker()) {
            a.alwaysX = i.x;
            break;
        }
    if (!a.alwaysX)
        for (const auto& i : items)
            if (i.onBar && i.isAlwaysHiddenDivider()) {
                a.alwaysX = i.x;
                break;
            }
    return a;
}

std::vector<BucketTile> build(const std::vector<PlacedItem>& census, const IconPlan& plan,
                              std::optional<double> dividerX, std::optional<double> alwaysDividerX, bool twoDividers,
                              const std::set<std::string>& justArrived, bool rowsByHiding) {
    const PlanIndex index(plan, twoDividers);
    std::vector<const PlacedItem*> others;
    for (const auto& i : census)
        if (!i.ours) others.push_back(&i);
    std::stable_sort(others.begin(), others.end(), [](const PlacedItem* a, const PlacedItem* b) { return a->x < b->x; });

    std::vector<BucketTile> tiles;
    tiles.reserve(others.size());
    for (const PlacedItem* item : others) {
        PlanSide real = realZone(item->x, dividerX, alwaysDividerX, twoDividers);
        // macOS keeps its pinned items at the right end whatever the plan says.
        PlanSide planned = item->isPinnedBySystem() ? PlanSide::unknown : index.side(*item);
        const bool arrived = justArrived.count(NewItems::key(*item)) > 0;
        // A new application stays on the Main Stage until the person decides;
        // only the catch-all can hide an application the plan does not name.
        if (arrived && !index.mentions(item->bundle) && hidesFromBar(planned)) planned = PlanSide::keep;
        // Concealment holds the rows: the x position says nothing about them.
        if (rowsByHiding) real = planned == PlanSide::unknown ? PlanSide::keep : planned;
        const PlanSide zone = planned == PlanSide::unknown ? real : planned;
        tiles.emplace_back(*item, zone, zone == real, planned != PlanSide::unknown, arrived, real);
    }
    return tiles;
}

Snapshot snapshot(const std::optional<std::vector<BarItem>>& given) {
    platform::assertMain("BucketModel::snapshot");
    std::vector<BarItem> items;
    if (given) items = *given;
    else if (Permissions::canListIcons()) items = Census::menuBarItems();

    (void)Permissions::refresh(int(items.size()));
    GlyphStore::shared().refreshIfStale(items, false, true);

    const std::vector<PlacedItem> placedItems = placed(items);
    Snapshot out;
    for (size_t k = 0; k < placedItems.size() && k < items.size(); ++k)
        if (!placedItems[k].ours) out.live[identity(placedItems[k])] = items[k];
    const Anchors anchors = zoneAnchors(placedItems);

    State& s = state();
    std::set<std::string> arrived;
    if (!placedItems.empty()) {
        s.dividerEvicted = std::any_of(placedItems.begin(), placedItems.end(),
                                       [](const PlacedItem& i) { return i.isOrvellineDivider() && !i.onBar; });
        arrived = NewItems::note(placedItems, platform::Clock::wall());
    } else {
        s.dividerEvicted = false;
    }

    const IconPlan plan = IconPlan::load();
    const bool two = Curtain::twoDividers();
    out.tiles = build(placedItems, plan, anchors.dividerX, anchors.alwaysX, two, arrived, Concealer27::inUse());
    markBesideMenus(out.tiles, placedItems, items);
    s.cached = Cached{platform::Clock::uptime(), out.tiles, out.live, items};

    const bool measured = dividerMeasured(placedItems, anchors.dividerX);
    if (!placedItems.empty() && measured) notePlannedHidden(plannedShownButHidden(out.tiles, plan), captions(out.tiles));
    s.dividerMeasured = measured;
    return out;
}

Snapshot replannedCache() {
    platform::assertMain("BucketModel::replannedCache");
    Snapshot out;
    const auto& cached = state().cached;
    if (!cached) return out;
    out.live = cached->live;
    std::set<std::string> arrived;
    for (const auto& t : cached->tiles)
        if (t.justArrived) arrived.insert(NewItems::key(t.item));
    const std::vector<PlacedItem> placedItems = placed(cached->items);
    const Anchors anchors = zoneAnchors(placedItems);
    out.tiles = build(placedItems, IconPlan::load(), anchors.dividerX, anchors.alwaysX, Curtain::twoDividers(),
                      arrived, Concealer27::inUse());
    for (auto& t : out.tiles) {
        t.real = t.zone;
        t.settled = true;
    }
    return out;
}

FastSnapshot snapshotFast(double maxAge) {
    platform::assertMain("BucketModel::snapshotFast");
    const auto& cached = state().cached;
    if (cached && platform::Clock::uptime() - cached->at < maxAge) return {cached->tiles, cached->live, cached->items};
    Snapshot fresh = snapshot();
    const auto& now = state().cached;
    return {std::move(fresh.tiles), std::move(fresh.live), now ? now->items : std::vector<BarItem>{}};
}

void refreshInBackground(std::function<void()> then, bool fresh) {
    platform::assertMain("BucketModel::refreshInBackground");
    // The census's own off-main walk: it checks the gate, shares a walk in
    // flight (unless the bar changed since it began), lands it on the main
    // thread and is waited for at exit.
    if (!Census::mayWalk()) return;
    auto landed = [then = std::move(then)](std::optional<Census::Walk> walk) {
        if (!walk) return;
        (void)snapshot(walk->items);
        if (then) then();
    };
    if (fresh)
        Census::walkFreshOffMain(std::move(landed));
    else
        Census::walkOffMain(std::move(landed));
}

std::map<std::string, std::string> captions(const std::vector<BucketTile>& tiles) {
    std::map<std::string, int> counts;
    for (const auto& t : tiles) ++counts[identityOf(t)];
    std::map<std::string, std::string> out;
    for (const auto& t : tiles) {
        const std::string id = identityOf(t);
        if (out.count(id)) continue;
        const int n = counts[id];
        out[id] = n >= 2 ? t.item.shortName() + " (" + std::to_string(n) + " icons)" : t.item.shortName();
    }
    return out;
}

std::vector<BucketTile> pending(const std::vector<BucketTile>& tiles) {
    std::vector<BucketTile> out;
    // An item on no bar cannot be dragged by hand, so it never waits for one.
    for (const auto& t : tiles)
        if (t.item.onBar && !t.settled) out.push_back(t);
    return out;
}

std::vector<BucketTile> pendingInstructions(const std::vector<BucketTile>& tiles) {
    return firstOfEach(pending(tiles), identityOf, [](const BucketTile&) { return true; });
}

std::vector<BucketTile> arrivals(const std::vector<BucketTile>& tiles) {
    return firstOfEach(tiles, [](const BucketTile& t) { return NewItems::key(t.item); },
                       [](const BucketTile& t) { return t.justArrived; });
}

std::vector<BucketTile> plannedShownButHidden(const std::vector<BucketTile>& tiles, const IconPlan& plan) {
    const PlanIndex index(plan, false);
    return firstOfEach(tiles, identityOf, [&](const BucketTile& t) {
        if (t.zone != PlanSide::keep || t.settled || !t.item.onBar || t.item.ours) return false;
        const auto entry = index.entry(t.item);
        return entry && entry->second == PlanSide::keep;
    });
}

void notePlannedHidden(const std::vector<BucketTile>& tiles, const std::map<std::string, std::string>& names) {
    platform::assertMain("BucketModel::notePlannedHidden");
    std::vector<std::string> list;
    for (const auto& t : tiles) {
        auto it = names.find(identityOf(t));
        list.push_back(it != names.end() ? it->second : t.item.shortName());
    }
    auto& last = state().plannedHidden;
    if (last && *last == list) return;
    const bool hadList = last.has_value();
    last = list;
    if (list.empty()) {
        if (hadList) EventLog::record("plan.shownButHidden.cleared", "every icon the plan shows is on the main stage again");
        return;
    }
    std::string joined;
    for (const auto& n : list) joined += (joined.empty() ? "" : ", ") + n;
    EventLog::record("plan.shownButHidden",
                     std::to_string(list.size()) + " planned for the main stage but behind the curtain: " + joined);
}

bool dividerMeasured(const std::vector<PlacedItem>& items, std::optional<double> dividerX) {
    if (dividerX) return true;
    return std::any_of(items.begin(), items.end(), [](const PlacedItem& i) {
        return i.isTheDivider() && i.x + i.width > 0 && (i.y == 0 || OwnItems::atBarHeight(i.y));
    });
}

std::vector<BucketTile> unphotographed(const std::vector<BucketTile>& tiles,
                                       const std::function<bool(const BucketTile&)>& hasGlyph) {
    return firstOfEach(tiles, identityOf, [&](const BucketTile& t) { return !hasGlyph(t); });
}

std::string unphotographedSentence(int count, int total, bool upgradable) {
    if (count < 1) return "";
    const std::string lead = count == 1 ? "1 tile shows" : std::to_string(count) + " tiles show";
    if (upgradable)
        return lead + " the app's own logo because " + (count == 1 ? "that icon has" : "those icons have") +
               " not been photographed yet: macOS keeps them off the screen, so there is nothing to "
               "photograph until they come back into the bar.";
    const std::string what = count == total ? "your menu bar" : count == 1 ? "that icon" : "those icons";
    return lead + " the app's own logo: Orvelline has not photographed " + what +
           " yet. Turn on the real-pixels upgrade in Settings to draw each item exactly as it looks in the bar.";
}

std::optional<bool> ownItemsTidy() {
    if (!Permissions::canListIcons()) return std::nullopt;
    return ownItemsTidy(Census::menuBarItems());
}

std::optional<bool> ownItemsTidy(const std::vector<BarItem>& items) {
    if (!Permissions::canListIcons()) return std::nullopt;
    std::vector<PlacedItem> own;
    for (auto& i : Census::placed(items))
        if (i.ours) own.push_back(std::move(i));
    auto divider = std::find_if(own.begin(), own.end(), [](const PlacedItem& i) { return i.isTheDivider(); });
    if (divider == own.end()) return std::nullopt;
    const double dx = divider->x;
    bool any = false;
    for (const auto& i : own) {
        if (i.isOrvellineDivider()) continue;
        any = true;
        if (i.x <= dx) return false;
    }
    if (!any) return std::nullopt;
    return true;
}

Strips stripRoute(const std::vector<BucketTile>& tiles) {
    Strips s;
    for (const auto& t : tiles) {
        if (!t.item.onBar || (t.zone == PlanSide::keep && !t.settled)) s.off.push_back(t);
        else if (t.zone == PlanSide::keep) s.stage.push_back(t);
        else if (t.zone == PlanSide::hide) s.row1.push_back(t);
        else if (t.zone == PlanSide::alwaysHide) s.row2.push_back(t);
    }
    return s;
}

StageSplit stageSplit(const std::vector<BucketTile>& tiles) {
    Strips s = stripRoute(tiles);
    return {std::move(s.stage), std::move(s.off)};
}

const std::optional<Cached>& cachedSnapshot() { return state().cached; }
bool lastDividerEvicted() { return state().dividerEvicted; }
bool lastDividerMeasured() { return state().dividerMeasured; }
const std::optional<std::vector<std::string>>& lastPlannedHidden() { return state().plannedHidden; }
void resetForTests() { state() = State{}; }

} // namespace BucketModel

namespace BucketLayout {

int dropIndex(platform::Point p, const std::vector<platform::Rect>& frames) {
    if (frames.empty()) return 0;
    const int n = int(frames.size());
    int best = 0;
    double bestDistance = 0;
    for (int i = 0; i <= n; ++i) {
        const platform::Rect& f = frames[size_t(std::min(i, n - 1))];
        const double x = i < n ? f.minX() : f.maxX();
        const double dx = p.x - x;
        // The vertical difference weighs three times, so a drop on a second
        // line of tiles stays on that line.
        const double dy = 3 * (p.y - f.midY());
        const double d = dx * dx + dy * dy;
        if (i == 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace BucketLayout

} // namespace orv
