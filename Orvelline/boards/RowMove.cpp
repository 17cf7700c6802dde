#include "Orvelline/boards/RowMove.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/census/FrontMenus.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/IconPlanEditor.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::RowMove {
namespace {

using Side = ItemMover::Side;

// The curtain as a move opened it. Put back only where it is still what the
// move left: a curtain the person collapsed, or a section they closed,
// meanwhile stays as they left it.
struct CurtainHold {
    bool changed = false;
    bool wasCollapsed = false;
    bool wasExpanded = false;
    bool expandedByMove = false;

    void open(PlanSide from, PlanSide to) {
        const bool touchesRow2 = from == PlanSide::alwaysHide || to == PlanSide::alwaysHide;
        const bool bothStage = from == PlanSide::keep && to == PlanSide::keep;
        wasCollapsed = Curtain::collapsed();
        wasExpanded = Curtain::alwaysHiddenExpanded;
        if (wasCollapsed && !bothStage) {
            Curtain::setCollapsed(false, StageCause::rowMove);
            if (touchesRow2) expandSection();
            changed = true;
        } else if (touchesRow2 && !wasExpanded) {
            Curtain::setCollapsed(false, StageCause::rowMove);
            expandSection();
            changed = true;
        }
        if (changed) SettingsBridge::run(SettingsBridge::syncHide);
    }
    void expandSection() {
        expandedByMove = !Curtain::alwaysHiddenExpanded;
        Curtain::alwaysHiddenExpanded = true;
    }
    void restore() const {
        if (!changed) return;
        if (expandedByMove && Curtain::alwaysHiddenExpanded) Curtain::alwaysHiddenExpanded = wasExpanded;
        if (wasCollapsed && !Curtain::collapsed()) Curtain::setCollapsed(true, StageCause::rowMove);
        SettingsBridge::run(SettingsBridge::syncHide);
    }
};

bool touchesRowEnd(PlanSide from, PlanSide to) { return from != PlanSide::keep || to != PlanSide::keep; }

std::string detail(const BucketTile& tile, PlanSide from, PlanSide to) {
    return tile.item.fullName() + ": " + zoneName(from) + " -> " + zoneName(to);
}

std::string missedSentence(const ItemMover::Outcome& outcome) { return outcome.summary + missedTail; }

// The app's own divider items on the live bar, first in census order.
std::optional<size_t> ownDivider(const std::vector<PlacedItem>& placed, const std::vector<BarItem>& now,
                                 bool alwaysHidden) {
    for (size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i].ours || now[i].isOffscreen()) continue;
        if (placed[i].identifier == (alwaysHidden ? OwnItems::separator2Name : OwnItems::separatorName)) return i;
    }
    return std::nullopt;
}

std::optional<size_t> liveIndex(const std::vector<std::string>& ids, const std::vector<BarItem>& now,
                                const std::string& identity) {
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == identity && !now[i].isOffscreen()) return i;
    return std::nullopt;
}

// A landing behind the notch is no landing: the bar draws nothing there.
Realized fromOutcome(const ItemMover::Outcome& outcome, const Go& go) {
    const Beside aimed{go.neighborIdentity, go.side};
    if (outcome.landed && outcome.behindNotch) return {false, outcome.summary, aimed};
    return {outcome.landed, outcome.landed ? std::string() : missedSentence(outcome), aimed};
}

// The application's icons on the board, counted, else its plan ids.
std::string wholeAppSentence(const BucketTile& tile, const IconPlanEditor::Result& edit,
                             const std::vector<BucketTile>& tiles) {
    const auto icons = std::count_if(tiles.begin(), tiles.end(),
                                     [&](const BucketTile& t) { return t.item.bundle == tile.item.bundle; });
    const size_t n = icons > 1 ? size_t(icons) : edit.ids.size();
    return tile.item.app + " vends icons Orvelline cannot tell apart, so all " + std::to_string(n) +
           " moved together.";
}

} // namespace

std::vector<std::string> liveIdentities(const std::vector<BarItem>& items) {
    std::vector<std::string> ids;
    for (const auto& p : Census::placed(items)) ids.push_back(identityKey(p));
    return ids;
}

std::optional<Anchor> anchor(PlanSide side, std::optional<int> slot, int zoneCount, const std::vector<int>& liveSlots) {
    if (slot && *slot >= 0 && *slot < zoneCount &&
        std::find(liveSlots.begin(), liveSlots.end(), *slot) != liveSlots.end())
        return Anchor::neighbor(*slot, Side::leftOf);
    if (!liveSlots.empty()) return Anchor::neighbor(liveSlots.back(), Side::rightOf);
    switch (side) {
    case PlanSide::keep: return Anchor::mainDivider(Side::rightOf);
    case PlanSide::hide: return Anchor::mainDivider(Side::leftOf);
    case PlanSide::alwaysHide: return Anchor::row2Spacer();
    case PlanSide::unknown: return std::nullopt;
    }
    return std::nullopt;
}

Aim aim(const std::string& identity, PlanSide to, std::optional<int> slot, const std::vector<BucketTile>& tiles,
        const std::vector<BarItem>& now) {
    const auto placed = Census::placed(now);
    std::vector<std::string> ids;
    ids.reserve(placed.size());
    for (const auto& p : placed) ids.push_back(identityKey(p));

    std::optional<size_t> moving;
    for (size_t i = 0; i < ids.size() && !moving; ++i)
        if (ids[i] == identity) moving = i;
    if (!moving) return Stop{notOnBar};
    if (now[*moving].isOffscreen()) {
        std::vector<platform::Rect> frames;
        frames.reserve(now.size());
        for (const auto& i : now) frames.push_back(i.frame);
        return Stop{FrontMenus::leftOutNow(frames)[*moving] ? leftOutByMenus : notOnBar};
    }

    std::vector<std::optional<size_t>> live; // each peer's live item
    std::vector<int> liveSlots;
    for (const BucketTile* t : peers(identity, to, tiles)) {
        live.push_back(liveIndex(ids, now, BucketModel::identity(t->item)));
        if (live.back()) liveSlots.push_back(int(live.size()) - 1);
    }

    std::optional<size_t> neighbor;
    Side side = Side::leftOf;
    if (const auto a = anchor(to, slot, int(live.size()), liveSlots)) {
        side = a->side;
        switch (a->kind) {
        case Anchor::Kind::neighbor: neighbor = live[size_t(a->index)]; break;
        case Anchor::Kind::mainDivider: neighbor = ownDivider(placed, now, false); break;
        case Anchor::Kind::row2Spacer: neighbor = ownDivider(placed, now, true); break;
        }
    }
    if (!neighbor)
        return Stop{std::string("Orvelline found nothing to place it beside in ") + zoneName(to) +
                    ", so only its place in your layout changed."};
    return Go{now[*moving], side, now[*neighbor], ids[*neighbor]};
}

std::vector<const BucketTile*> peers(const std::string& identity, PlanSide to, const std::vector<BucketTile>& tiles) {
    std::vector<const BucketTile*> out;
    for (const auto& t : tiles)
        if (t.real == to && !t.item.isPinnedBySystem() && BucketModel::identity(t.item) != identity) out.push_back(&t);
    return out;
}

std::optional<int> slotForDrop(const std::string& identity, PlanSide to, const std::vector<BucketTile>& tiles,
                               const std::vector<std::string>& strip, int caret) {
    const auto zone = peers(identity, to, tiles);
    auto slotOf = [&](const std::string& id) -> std::optional<int> {
        for (size_t k = 0; k < zone.size(); ++k)
            if (BucketModel::identity(zone[k]->item) == id) return int(k);
        return std::nullopt;
    };
    const int at = std::clamp(caret, 0, int(strip.size()));
    for (size_t k = size_t(at); k < strip.size(); ++k)
        if (const auto s = slotOf(strip[k])) return *s;
    for (size_t k = size_t(at); k-- > 0;)
        if (const auto s = slotOf(strip[k])) return *s + 1;
    return std::nullopt;
}

std::optional<BarDrop> dropOnBar(const std::string& identity, platform::Point p, const std::vector<BucketTile>& tiles,
                                 const std::map<std::string, BarItem>& live) {
    for (const auto& t : tiles) {
        const std::string id = BucketModel::identity(t.item);
        const auto it = live.find(id);
        if (id == identity || it == live.end()) continue;
        const platform::Rect& f = it->second.frame;
        if (it->second.isOffscreen() || p.x < f.minX() || p.x >= f.maxX() || std::abs(p.y - f.midY()) > f.height())
            continue;
        const auto zone = peers(identity, t.real, tiles);
        if (t.item.isPinnedBySystem()) return BarDrop{PlanSide::keep, int(peers(identity, PlanSide::keep, tiles).size())};
        for (size_t k = 0; k < zone.size(); ++k)
            if (zone[k] == &t) return BarDrop{t.real, int(k) + (p.x < f.midX() ? 0 : 1)};
    }
    return std::nullopt;
}

bool sitsIn(const std::string& identity, PlanSide zone, const std::optional<Beside>& beside,
            const std::vector<BarItem>& now) {
    const auto placed = Census::placed(now);
    std::optional<size_t> moving;
    for (size_t i = 0; i < placed.size() && !moving; ++i)
        if (identityKey(placed[i]) == identity) moving = i;
    // An item in the notch's dead zone or off screen is on no bar.
    if (!moving || !placed[*moving].onBar || now[*moving].isOffscreen()) return false;
    const auto anchors = BucketModel::zoneAnchors(placed);
    if (BucketModel::realZone(placed[*moving].x, anchors.dividerX, anchors.alwaysX, Curtain::twoDividers()) != zone)
        return false;
    if (!beside) return true;
    // The item's next neighbour on the asked side, among the items drawn on its strip.
    const PlacedItem& m = placed[*moving];
    std::optional<size_t> next;
    for (size_t i = 0; i < placed.size(); ++i) {
        const PlacedItem& p = placed[i];
        if (i == *moving || !p.onBar || now[i].isOffscreen() || std::abs(p.y - m.y) > 12) continue;
        const bool onSide = beside->side == Side::leftOf ? p.x > m.x : p.x < m.x;
        if (!onSide) continue;
        if (!next || (beside->side == Side::leftOf ? p.x < placed[*next].x : p.x > placed[*next].x)) next = i;
    }
    return next && identityKey(placed[*next]) == beside->identity;
}

namespace {

// A person's move waits for nothing but the bar; a background pass also
// stands back for the person and for the end of its pass.
struct Guards {
    bool background = false;
    std::function<bool()> stillOwned;
};

// One move in flight at a time: a second is refused before the plan changes.
int performing = 0;
// Run once no move is under way any more.
std::vector<std::function<void()>>& whenIdle() {
    static auto* waiting = new std::vector<std::function<void()>>();
    return *waiting;
}

void realizeThen(const std::string& identity, PlanSide from, PlanSide to, std::optional<int> slot,
                 const std::vector<BucketTile>& tiles, Guards guards, std::function<void(Realized)> done) {
    if (to == PlanSide::unknown) return done({false, noRowChosen});
    // From macOS 27 the rows are held by concealment: a row change is a plan change.
    if (Concealer27::inUse() && touchesRowEnd(from, to)) return done({true, ""});

    auto hold = std::make_shared<CurtainHold>();
    hold->open(from, to);
    HandMoves::beginOwnMove();
    auto finish = [hold, done = std::move(done)](Realized r) {
        hold->restore();
        done(std::move(r));
        HandMoves::endOwnMove();
    };
    // The walk, the drag and its waits run off the main thread; each step
    // comes back to it.
    auto proceed = [identity, to, slot, tiles, guards = std::move(guards), finish]() {
        Census::walkFreshOffMain([=](std::optional<Census::Walk> walk) {
            if (!walk) return finish({false, barUnreadable});
            const Aim target = aim(identity, to, slot, tiles, walk->items);
            if (const auto* stop = std::get_if<Stop>(&target)) return finish({false, stop->sentence});
            if (guards.background) {
                if (BarServices::secondsSinceLastInputNow() < inputQuietSeconds) return finish({false, cameBackIntoUse});
                if (guards.stillOwned && !guards.stillOwned()) return finish({false, passEnded});
                // The app's own drag is not a person's to learn.
                if (BarServices::suppressOwnWrites) BarServices::suppressOwnWrites(suppressSeconds);
            }
            const Go go = std::get<Go>(target);
            ItemMover::moveInBackground(go.item, go.side, go.neighbor,
                                        [finish, go](ItemMover::Outcome outcome) { finish(fromOutcome(outcome, go)); });
        });
    };
    if (hold->changed)
        platform::MainLoop::postAfter(settleSeconds, std::move(proceed));
    else
        proceed();
}

void landedLateThen(const std::string& identity, PlanSide zone, std::optional<Beside> beside,
                    std::function<void(bool)> done) {
    platform::MainLoop::postAfter(settleSeconds, [identity, zone, beside, done = std::move(done)] {
        Census::walkFreshOffMain([identity, zone, beside, done](std::optional<Census::Walk> walk) {
            done(walk && sitsIn(identity, zone, beside, walk->items));
        });
    });
}

} // namespace

bool underWay() { return performing > 0; }

void afterMoves(std::function<void()> then) {
    platform::assertMain("RowMove::afterMoves");
    if (performing == 0) return then();
    whenIdle().push_back(std::move(then));
}

void realize(const std::string& identity, PlanSide from, PlanSide to, std::optional<int> slot,
             const std::vector<BucketTile>& tiles, std::function<void(Realized)> done) {
    platform::assertMain("RowMove::realize");
    realizeThen(identity, from, to, slot, tiles, {}, std::move(done));
}

void perform(const BucketTile& tile, PlanSide to, std::optional<int> slot, const std::vector<BucketTile>& tiles,
             std::function<void(std::string)> done) {
    platform::assertMain("RowMove::perform");
    if (performing > 0 || ItemMover::foregroundMoveActive) return done(anotherMoveUnderWay);
    ++performing;
    HandMoves::beginOwnMove();
    auto finish = [done = std::move(done)](std::string sentence) {
        --performing;
        done(std::move(sentence));
        if (performing == 0)
            for (auto& then : std::exchange(whenIdle(), {})) then();
        HandMoves::endOwnMove();
    };
    const PlanSide from = tile.real;
    const std::optional<IconPlan> onDisk = IconPlan::stored();
    IconPlan plan = onDisk.value_or(IconPlan{});
    std::vector<IconPlanEditor::BarNeighbour> bar;
    for (const auto& t : tiles) bar.push_back({t.item, t.real});
    const auto edit = IconPlanEditor::setSide(tile.item, to, slot, plan, bar);
    // The click never waits on the disk: the plan and what its save publishes
    // and carries to the other setups' files land behind, in that order.
    bool saved = false;
    {
        const auto behind = StoredFile::WritesBehind::onMainThread();
        saved = plan.save(true, onDisk);
    }
    if (!saved) {
        EventLog::record("move.missed", detail(tile, from, to) + "; the plan could not be saved");
        return finish("Orvelline could not save that change, so " + tile.item.app + " stays where it was.");
    }
    Stats::record("settings.change");
    if (edit.wholeApp) return finish(wholeAppSentence(tile, edit, tiles));

    const std::string identity = BucketModel::identity(tile.item);
    auto conclude = [tile, from, to, finish](const Realized& r) {
        if (r.landed) {
            EventLog::record("move.landed", detail(tile, from, to));
            Stats::record("icons.moved");
            return finish("");
        }
        // An icon macOS does not show was never dragged: only the plan changed.
        if (r.sentence == leftOutByMenus) {
            EventLog::record("move.planOnly", detail(tile, from, to) + "; " + r.sentence);
            return finish(r.sentence);
        }
        EventLog::record("move.missed", detail(tile, from, to) + "; " + r.sentence);
        Stats::record("icons.moveMissed");
        finish(r.sentence);
    };
    realizeThen(identity, from, to, slot, tiles, {}, [identity, to, slot, conclude](Realized r) {
        // A slot on the Main Stage is a precise place: there the late look asks
        // for the neighbour the drag aimed beside, not only the zone.
        const bool precise = slot && to == PlanSide::keep;
        if (r.landed || (precise && !r.aimed)) return conclude(r);
        landedLateThen(identity, to, precise ? r.aimed : std::nullopt,
                       [r, conclude](bool late) { conclude(late ? Realized{true, ""} : r); });
    });
}

void realizeInBackground(const std::string& identity, PlanSide from, PlanSide to, std::optional<int> slot,
                         const std::vector<BucketTile>& tiles, std::function<bool()> stillOwned,
                         std::function<void(bool landed, std::string sentence)> done) {
    platform::assertMain("RowMove::realizeInBackground");
    realizeThen(identity, from, to, slot, tiles, {true, std::move(stillOwned)},
                [done = std::move(done)](Realized r) { done(r.landed, std::move(r.sentence)); });
}

void landedLateInBackground(const std::string& identity, PlanSide zone, std::function<void(bool)> done) {
    landedLateThen(identity, zone, std::nullopt, std::move(done));
}

} // namespace orv::RowMove
