#include "Orvelline/restore/StageOrder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/restore/StrandedItems.hpp"

namespace orv::StageOrder {

namespace {

// Items further than this from the bar row are not on the Main Stage row.
constexpr double rowTolerance = 30;

bool takesPart(const PlacedItem& p) {
    if (!p.ours) return true;
    if (p.identifier == buttonIdent) return true;
    return std::any_of(syncableOwn.begin(), syncableOwn.end(), [&](const char* id) { return p.identifier == id; });
}

} // namespace

std::optional<std::vector<StageItem>> liveMain(const std::optional<std::vector<BarItem>>& given) {
    if (!QVPermissionProbes::accessibility()) return std::nullopt;
    const std::vector<BarItem> items = given ? *given : Census::menuBarItems();
    if (items.empty() || Census::lastWalkTruncated.load()) return std::nullopt;

    const std::vector<PlacedItem> placed = BucketModel::placed(items);
    const BucketModel::Anchors anchors = BucketModel::zoneAnchors(placed);
    if (!anchors.dividerX) return std::nullopt;

    std::optional<double> barY;
    for (const auto& p : placed)
        if (p.ours && p.onBar) barY = barY ? std::min(*barY, p.y) : p.y;

    const bool twoDividers = CurtainState::twoDividers();
    std::vector<size_t> stage;
    for (size_t i = 0; i < placed.size(); ++i) {
        const PlacedItem& p = placed[i];
        if (!takesPart(p) || !p.onBar || !onStageRow(p.x, p.y, barY)) continue;
        if (BucketModel::realZone(p.x, anchors.dividerX, anchors.alwaysX, twoDividers) != PlanSide::keep) continue;
        stage.push_back(i);
    }
    std::stable_sort(stage.begin(), stage.end(), [&](size_t a, size_t b) { return placed[a].x < placed[b].x; });

    std::map<std::string, int> owned;
    for (const auto& p : placed)
        if (!p.ours) ++owned[p.bundle];
    std::set<std::string> singles;
    for (const auto& [bundle, count] : owned)
        if (count == 1) singles.insert(bundle);
    std::vector<KeyedItem> keyed;
    for (size_t i : stage) keyed.push_back({placed[i].bundle, placed[i].label, placed[i].identifier});
    const std::vector<std::string> keys = StageOrder::keys(keyed, singles);

    // Each stage item back to a census item: same label and owner, nearest left edge.
    std::vector<bool> matched(items.size(), false);
    std::vector<StageItem> out;
    for (size_t s = 0; s < stage.size(); ++s) {
        const PlacedItem& p = placed[stage[s]];
        std::optional<size_t> best;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (size_t j = 0; j < items.size(); ++j) {
            if (matched[j] || items[j].isOffscreen() || items[j].label != p.label || placed[j].bundle != p.bundle)
                continue;
            const double d = std::fabs(items[j].x() - p.x);
            if (d < bestDistance) {
                best = j;
                bestDistance = d;
            }
        }
        if (!best) return std::nullopt;
        matched[*best] = true;
        out.push_back({keys[s], items[*best], p.app});
    }
    return out;
}

bool onStageRow(double x, double y, std::optional<double> barY) {
    return x > StrandedItems::edgeCeiling && (!barY || std::fabs(y - *barY) < rowTolerance);
}

std::set<std::string> planHidden(const std::vector<StageItem>& live) {
    std::vector<BarItem> items;
    std::vector<std::string> keys;
    for (const auto& s : live) {
        items.push_back(s.item);
        keys.push_back(s.key);
    }
    const PlanIndex index(IconPlan::load(), CurtainState::twoDividers());
    return planHidden(keys, BucketModel::placed(items), index);
}

std::optional<std::vector<std::string>> publishableMain(const std::optional<std::vector<BarItem>>& items) {
    const auto live = liveMain(items);
    if (!live) return std::nullopt;
    std::vector<std::string> keys;
    std::set<std::string> unnamed; // an item no application claims means nothing on another Mac
    for (const auto& s : *live) {
        keys.push_back(s.key);
        if (s.key.empty() || s.key.front() == '#') unnamed.insert(s.key);
    }
    return buttonFirst(without(without(keys, planHidden(*live)), unnamed));
}

} // namespace orv::StageOrder
