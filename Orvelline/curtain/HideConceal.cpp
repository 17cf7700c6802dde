// The curtain's side of the macOS 27 concealment, and the census cache that
// also feeds the logo's hidden count on every system. The census is never
// read on the main thread here: a stale or missing cache starts one
// background walk and the caller gets no rows for now.
#include "Orvelline/conceal27/ConcealPlan27.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/conceal27/HideRoom.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

namespace {
std::optional<Curtain::CensusCache> gCache;
uint64_t gCacheGeneration = 0; // grows with every cache stored
bool gWalking = false;
bool gWalkForce = false;

std::set<std::string> runningBundles() {
    std::set<std::string> out;
    for (auto& a : platform::ws::WindowServer::shared().runningApps())
        if (a.bundleId && !a.bundleId->empty()) out.insert(*a.bundleId);
    return out;
}

} // namespace

const std::optional<Curtain::CensusCache>& Curtain::censusCache() { return gCache; }
void Curtain::setCensusCacheForTests(std::optional<CensusCache> cache) {
    gCache = std::move(cache);
    ++gCacheGeneration;
}
bool Curtain::censusWalking() { return gWalking; }

void Curtain::resetForTests() {
    gCache.reset();
    ++gCacheGeneration;
    gWalking = false;
    gWalkForce = false;
    nextExpandIsPeek = false;
    alwaysHiddenExpanded = false;
    heldOpenByRule = false;
    lastCause_ = StageCause::collapse;
    onCollapseApplied = nullptr;
    driftCheck = nullptr;
    openSettingsHook = nullptr;
    forgetRebuildGuards();
}

std::vector<ConcealRow> Curtain::rows(const std::vector<PlacedItem>& items) {
    // The plan's index is rebuilt only when the saved plan or the divider
    // count changed, and the cached census's rows are worked out once per
    // landing and plan: this runs on every apply and every logo refresh.
    static std::optional<std::pair<platform::fs::FileStamp, bool>> key;
    static PlanIndex index;
    static std::optional<std::pair<uint64_t, std::vector<ConcealRow>>> cachedRows; // (cache generation, rows)
    const std::pair<platform::fs::FileStamp, bool> now{platform::fs::stampOf(IconPlan::path()), twoDividers()};
    if (!key || *key != now) {
        index = PlanIndex(IconPlan::load(), now.second);
        key = now;
        cachedRows.reset();
    }
    const bool isCache = gCache && &items == &gCache->items;
    if (isCache && cachedRows && cachedRows->first == gCacheGeneration) return cachedRows->second;
    std::vector<ConcealRow> out;
    out.reserve(items.size());
    for (auto& i : items) out.push_back({i.bundle, index.side(i)});
    if (isCache) cachedRows.emplace(gCacheGeneration, out);
    return out;
}

void Curtain::applyConcealment27(Curtain* item) {
    if (!Concealer27::inUse()) return;
    if (item)
        for (auto* s : {&item->separator_, &item->separator2_, &item->marker2_})
            if (*s) (*s)->setLength(0);
    if (concealmentHeldBack_) return;
    refreshConcealment(false);
}

void Curtain::refreshConcealment(bool force) {
    if (!Concealer27::inUse()) return;
    auto& c = Concealer27::shared();
    if (!c.reapply) c.reapply = [] { refreshConcealment(true); };
    if (!c.reapplyIfChanged) c.reapplyIfChanged = [] { refreshConcealment(false); };
    if (!isEnabled()) {
        c.releaseAll();
        return;
    }
    auto r = concealRows(force);
    if (!r) return;
    c.apply(revealLevel27(), *r, force);
}

std::optional<std::vector<ConcealRow>> Curtain::concealRows(bool force) {
    const auto running = runningBundles();
    if (!gCache) {
        if (!Census::mayWalk()) return std::vector<ConcealRow>{};
        refreshCensusInBackground(force);
        return std::nullopt;
    }
    const double age = platform::Clock::wall() - gCache->at;
    const bool same = gCache->running == running;
    if (!ConcealPlan27::cacheUsable(age, gCache->running, running, force)) {
        const bool forced = force && !same;
        const bool wasWalking = gWalking;
        refreshCensusInBackground(forced);
        // Only a forced walk started here makes the caller wait; one already
        // running carries the force, and meanwhile the cached rows serve.
        if (forced && !wasWalking && gWalking) return std::nullopt;
    }
    return rows(gCache->items);
}

void Curtain::refreshCensusInBackground(bool force) {
    gWalkForce = gWalkForce || force;
    if (gWalking) return;
    if (!Census::mayWalk()) return;
    gWalking = true;
    // The census's shared off-main walk (joined when one already runs),
    // landed on the main thread.
    Census::walkOffMain([](std::optional<Census::Walk> walk) {
        gWalking = false;
        const bool force = gWalkForce;
        gWalkForce = false;
        if (!walk) return;
        const auto running = runningBundles();
        const auto placed = Census::placed(walk->items);
        const std::vector<PlacedItem> carried = gCache ? gCache->items : std::vector<PlacedItem>{};
        auto items = ConcealPlan27::placeable(placed, carried, running);
        gCache = CensusCache{platform::Clock::wall(), running, items};
        ++gCacheGeneration;
        const auto room = HideRoom::roomOnBuiltIn(items);
        Concealer27::shared().roomApps.clear();
        if (room) Concealer27::shared().roomApps.insert(room->apps.begin(), room->apps.end());
        LogoLook::refresh();
        if (Concealer27::inUse() && isEnabled()) {
            Concealer27::shared().apply(revealLevel27(), rows(items), force);
            if (room) HideRoom::confirmRoom();
        }
    });
}

std::optional<std::vector<ConcealRow>> Curtain::concealRowsIfRead() {
    if (!gCache) {
        refreshCensusInBackground(false);
        return std::nullopt;
    }
    if (platform::Clock::wall() - gCache->at > censusCacheAge) refreshCensusInBackground(false);
    const PlacedItem* logo = nullptr;
    for (auto& i : gCache->items)
        if (i.ours && i.identifier == OwnItems::logoName) {
            logo = &i;
            break;
        }
    if (!logo || logo->y == 0) return sidedByPlace(gCache->items, rows(gCache->items));
    std::vector<PlacedItem> mine;
    for (auto& i : gCache->items)
        if (LogoLook::onButtonsBar(i.y, logo->y)) mine.push_back(i);
    return sidedByPlace(mine, rows(mine));
}

std::vector<ConcealRow> Curtain::sidedByPlace(const std::vector<PlacedItem>& items, std::vector<ConcealRow> rows) {
    // The divider pushes off what lies left of it, whatever the plan says (a
    // person's drag of the divider, an item the plan has not caught up with):
    // a closed curtain's count is what a click brings back. macOS 27 hides
    // per app by the plan alone.
    if (Concealer27::inUse() || rows.size() != items.size()) return rows;
    const PlacedItem* divider = nullptr;
    const PlacedItem* marker = nullptr;
    for (auto& i : items) {
        if (!i.onBar) continue;
        if (i.isTheDivider()) divider = &i;
        else if (i.isAlwaysHiddenMarker() || (!marker && i.isAlwaysHiddenDivider())) marker = &i;
    }
    if (!divider) return rows;
    const bool two = twoDividers();
    for (size_t k = 0; k < rows.size(); ++k) {
        const auto& i = items[k];
        if (i.ours || !i.onBar || i.isPinnedBySystem()) continue;
        const bool offScreen = i.x < -1;
        if (two && marker && i.x < marker->x) rows[k].side = PlanSide::alwaysHide;
        else if (offScreen || i.x < divider->x) rows[k].side = PlanSide::hide;
        else rows[k].side = PlanSide::keep;
    }
    return rows;
}

} // namespace orv
