#include "Orvelline/boards/DriftWatch.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/IconPlanEditor.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/WholeNumber.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {
namespace {

std::optional<double> mainDividerX(const std::vector<PlacedItem>& placed) {
    for (const auto& p : placed)
        if (p.ours && p.isTheDivider()) return p.x;
    return std::nullopt;
}

} // namespace

namespace DriftWatch {
namespace {

struct State {
    std::optional<platform::TimerId> timer;
    std::vector<platform::ObserverToken> observers;
    std::vector<std::string> pending;
    bool scheduled = false;
    std::optional<platform::TimerId> scheduledTimer;
    double lastCheckAt = HandMoves::distantPast; // uptime seconds
    std::optional<DriftSnapshot> last;
    std::optional<double> lastDividerX;
    std::map<std::string, std::string> knownNames;
};

State& state() {
    static State s;
    return s;
}

std::string zone(std::optional<PlanSide> side) { return side ? zoneName(*side) : "absent"; }

std::string dividerText(std::optional<double> x) { return x ? wholeText(*x) : std::string("collapsed"); }

std::string nameOf(const std::string& identity) {
    const auto& names = state().knownNames;
    const auto it = names.find(identity);
    return it == names.end() ? identity : it->second;
}

// Launches and quits of applications that can own items ask for a check.
void noteApp(const platform::Notification& n, const char* verb) {
    const int64_t pid = n.intValue("pid").value_or(0);
    const auto bundle = n.stringValue("bundleId");
    std::string who;
    for (const auto& app : platform::ws::WindowServer::shared().runningApps()) {
        if (app.pid != pid) continue;
        if (app.policy == platform::ws::Policy::Prohibited) return;
        who = !app.name.empty() ? app.name : app.bundleId.value_or("");
        break;
    }
    if (who.empty()) who = bundle && !bundle->empty() ? *bundle : "pid " + std::to_string(pid);
    soon(who + " " + verb, armDelay); // "Safari launched"
}

} // namespace

void arm() {
    auto& s = state();
    if (s.timer || Concealer27::inUse()) return;
    s.timer = platform::MainLoop::repeating(pollSeconds, [] { check("poll"); });
    platform::ws::WindowServer::shared().startNotices(); // launches and quits reach this process
    auto& ws = platform::NotificationCenter::workspace();
    s.observers.push_back(ws.addObserver(platform::notices::didLaunchApplication, platform::Delivery::MainQueue,
                                         [](const platform::Notification& n) { noteApp(n, "launched"); }));
    s.observers.push_back(ws.addObserver(platform::notices::didTerminateApplication, platform::Delivery::MainQueue,
                                         [](const platform::Notification& n) { noteApp(n, "quit"); }));
    soon("armed", armDelay);
}

bool isArmed() { return state().timer.has_value(); }

void soon(const std::string& reason, double after) {
    auto& s = state();
    s.pending.push_back(reason);
    if (s.scheduled) return;
    s.scheduled = true;
    // Two checks start at least minSpacing apart unless the poll runs one.
    const double delay = std::max(after, minSpacing - (platform::Clock::uptime() - s.lastCheckAt));
    s.scheduledTimer = platform::MainLoop::postAfter(delay, [] {
        auto& st = state();
        st.scheduled = false;
        st.scheduledTimer.reset();
        const std::string trigger = ItemText::joined(st.pending, ", ");
        st.pending.clear();
        check(trigger);
    });
}

std::vector<DriftFlip> flips(const DriftSnapshot& was, const DriftSnapshot& now) {
    std::set<std::string> ids;
    for (const auto& [id, _] : was) ids.insert(id);
    for (const auto& [id, _] : now) ids.insert(id);
    std::vector<DriftFlip> out;
    for (const auto& id : ids) {
        const auto a = was.find(id);
        const auto b = now.find(id);
        std::optional<PlanSide> before, after;
        if (a != was.end()) before = a->second.row;
        if (b != now.end()) after = b->second.row;
        if (before != after) out.push_back({id, before, after});
    }
    return out;
}

std::pair<std::vector<DriftFlip>, std::vector<DriftFlip>> split(const std::vector<DriftFlip>& all) {
    std::pair<std::vector<DriftFlip>, std::vector<DriftFlip>> out;
    for (const auto& f : all) (f.was && f.now ? out.first : out.second).push_back(f);
    return out;
}

void check(const std::string& trigger) {
    platform::assertMain("DriftWatch::check");
    if (!QVPermissionProbes::accessibility() || Concealer27::inUse()) return;
    auto& s = state();
    s.lastCheckAt = platform::Clock::uptime();
    const int64_t startNanos = platform::Clock::monotonicNanos();
    // The bar is read off the main thread: a slow app's answers never hold it.
    Census::menuBarItemsOffMain(
        [trigger, startNanos](std::vector<BarItem> items) { checkWith(items, trigger, startNanos); });
}

void checkWith(const std::vector<BarItem>& items, const std::string& trigger, int64_t startNanos) {
    auto& s = state();
    if (items.empty()) return;
    const auto placed = BucketModel::placed(items);
    const auto anchors = BucketModel::zoneAnchors(placed);
    if (!BucketModel::dividerMeasured(placed, anchors.dividerX)) return;
    const bool twoDividers = Curtain::twoDividers();
    const PlanIndex index(IconPlan::load(), twoDividers);

    DriftSnapshot snap;
    std::map<std::string, std::string> names;
    for (const auto& p : placed) {
        if (p.ours || !p.onBar) continue;
        // Items known only through the catch-all are not tracked.
        const auto entry = index.entry(p);
        if (!entry || entry->second != PlanSide::keep) continue;
        const std::string id = BucketModel::identity(p);
        if (snap.count(id)) continue;
        DriftSeen seen;
        seen.row = BucketModel::realZone(p.x, anchors.dividerX, anchors.alwaysX, twoDividers);
        const auto wholeX = wholeNumber(p.x);
        for (const auto& item : items)
            if (item.label == p.label && wholeNumber(item.x()) == wholeX) {
                seen.pid = item.pid;
                break;
            }
        seen.x = wholeX.value_or(0);
        snap[id] = seen;
        names[id] = p.shortName();
    }
    for (auto& [id, name] : names) s.knownNames[id] = name;

    const std::string divider = dividerText(anchors.dividerX);
    const std::string ms = std::to_string((platform::Clock::monotonicNanos() - startNanos) / 1'000'000);

    if (!s.last) {
        std::vector<std::string> behind;
        for (const auto& [id, seen] : snap)
            if (seen.row != PlanSide::keep) behind.push_back(names[id]);
        std::sort(behind.begin(), behind.end());
        EventLog::record("drift.baseline",
                         std::to_string(snap.size()) + " planned Main Stage icons, " +
                             (behind.empty() ? std::string("all on the Main Stage")
                                             : "behind the curtain: " + ItemText::joined(behind, ", ")) +
                             "; divider x " + divider + " (" + ms + "ms)");
        s.last = std::move(snap);
        s.lastDividerX = anchors.dividerX;
        return;
    }

    const auto found = flips(*s.last, snap);
    if (!found.empty()) {
        const std::string suffix = "; divider x " + dividerText(s.lastDividerX) + " -> " + divider +
                                   "; trigger: " + trigger + "; " + ms + "ms";
        const auto [moves, presence] = split(found);
        if (!presence.empty()) {
            std::vector<std::string> parts;
            for (const auto& f : presence) parts.push_back(nameOf(f.identity) + " " + (f.now ? "back" : "gone"));
            EventLog::record("drift.presence", ItemText::joined(parts, "; ") + suffix);
        }
        if (!moves.empty()) {
            std::vector<std::string> parts, slid;
            for (const auto& f : moves) {
                const DriftSeen& a = s.last->at(f.identity);
                const DriftSeen& b = snap.at(f.identity);
                const std::string name = nameOf(f.identity);
                parts.push_back(name + " " + zone(f.was) + " -> " + zone(f.now) + " (x " + std::to_string(a.x) +
                                " -> " + std::to_string(b.x) +
                                (a.pid == b.pid ? std::string(", same process)")
                                                : ", NEW PROCESS " + std::to_string(a.pid) + " -> " +
                                                      std::to_string(b.pid) + ")"));
                if (f.was == PlanSide::keep && (f.now == PlanSide::hide || f.now == PlanSide::alwaysHide))
                    slid.push_back(name);
            }
            // Planned Main Stage icons went behind the curtain: a repair pass may help.
            if (!slid.empty() && BarServices::armRestoreAfterDrift)
                BarServices::armRestoreAfterDrift(ItemText::joined(slid, ", "));
            EventLog::record("drift.flip", ItemText::joined(parts, "; ") + suffix);
        }
    }
    s.last = std::move(snap);
    s.lastDividerX = anchors.dividerX;
}

void resetForTests() {
    auto& s = state();
    if (s.timer) platform::MainLoop::cancel(*s.timer);
    if (s.scheduledTimer) platform::MainLoop::cancel(*s.scheduledTimer);
    for (auto& token : s.observers) platform::NotificationCenter::workspace().removeObserver(token);
    s = State{};
}

const std::optional<DriftSnapshot>& lastSnapshot() { return state().last; }
bool checkScheduled() { return state().scheduled; }

} // namespace DriftWatch

// ---- hand moves ------------------------------------------------------------------------

namespace HandMoves {

namespace {
// Writes into the plan the zone each named application's one item sits in now.
void learnFrom(const std::vector<BarItem>& items, const std::set<std::string>& domains, bool reordered);

constexpr int toggleTries = 5;

std::string span(double from, double to) { return "x " + wholeText(from) + ".." + wholeText(to); }

// The toggle is welded to its divider: it follows a drag of it now, by the
// rule the next launch welds by, so that launch moves nothing. The drop's
// seat can reach this process's defaults a moment after the drop: while the
// pair still reads as welded, a few more tries follow, a second apart. A
// divider carried right past its toggle or the logo is left as dropped:
// either coming back right of it would push it aside. Where the toggle's
// landing span right of the divider (read off the walk that followed the
// drop) reaches under the notch, both stay as they show: the notch repair
// would otherwise move both back and undo the drag.
void followWithToggle(int triesLeft, const std::optional<std::vector<BarItem>>& bar) {
    const auto divider = SeatStore::seat(OwnItems::separatorName);
    const auto toggle = SeatStore::seat(OwnItems::toggleName), logo = SeatStore::seat(OwnItems::logoName);
    if (!divider || !toggle) return;
    if (*divider == *toggle + OwnItems::dividerPairGap) {
        if (triesLeft > 0)
            platform::MainLoop::postAfter(1, [triesLeft, bar] { followWithToggle(triesLeft - 1, bar); });
        return;
    }
    if (*divider <= *toggle || (logo && *divider <= *logo)) return;
    const auto place = bar ? OwnItems::toggleFollowSpan(*bar, *divider - OwnItems::dividerPairGap) : std::nullopt;
    const auto notch = place ? OwnItems::notchUnder(*place) : std::nullopt;
    const auto reading = place ? std::optional<bool>(notch.has_value()) : std::nullopt;
    // Only the toggle ever moves here: a pair the rule would weld by moving
    // the divider is not this drop's to mend.
    const auto step = OwnItems::mainPairStep(reading);
    if (step != OwnItems::PairStep::follow && step != OwnItems::PairStep::apart) return;
    const auto moved = OwnItems::enforceDividerPairs(reading);
    if (notch && moved.empty())
        EventLog::record("curtain.toggleStays",
                         "the divider stays where it was dropped and the toggle where it shows: right of the "
                         "divider the toggle would land in " + span(place->minX(), place->maxX()) +
                         ", which reaches under the notch (" + span(notch->minX, notch->maxX) + ")");
    if (!moved.empty()) SettingsBridge::run(SettingsBridge::rebuildHide);
}
} // namespace

void learn(const std::set<std::string>& domains, bool reordered) {
    if (domains.empty()) return;
    const double learnedAt = platform::Clock::wall();
    platform::MainLoop::postAfter(settleSeconds,
                                  [domains, learnedAt, reordered] { record(domains, learnedAt, reordered); });
}

void record(const std::set<std::string>& domains, double learnedAt, bool reordered) {
    if (!isHandMove(learnedAt, lastSyntheticMoveAt)) {
        EventLog::record("plan.handMove.skipped", "our own move, not a hand's");
        return;
    }
    if (!QVPermissionProbes::accessibility()) return;
    Census::walkOffMain([domains, reordered](std::optional<Census::Walk> walk) {
        if (!walk || walk->items.empty() || walk->truncated) {
            EventLog::record("plan.handMove.skipped", "NOT MEASURED: the bar walk ran out of time");
            return;
        }
        learnFrom(walk->items, domains, reordered);
    });
}

void learnDivider() {
    if (Concealer27::inUse()) return;
    const double learnedAt = platform::Clock::wall();
    platform::MainLoop::postAfter(settleSeconds, [learnedAt] {
        if (!isHandMove(learnedAt, lastSyntheticMoveAt)) {
            EventLog::record("plan.handMove.skipped", "the divider moved by our own move, not a hand's");
            return;
        }
        if (!QVPermissionProbes::accessibility()) return;
        Census::walkOffMain([](std::optional<Census::Walk> walk) {
            // The toggle is made anew only once this walk has read the bar.
            followWithToggle(toggleTries, walk && !walk->truncated ? std::optional(walk->items) : std::nullopt);
            if (!walk || walk->items.empty() || walk->truncated) {
                EventLog::record("plan.handMove.skipped", "NOT MEASURED: the bar walk ran out of time");
                return;
            }
            const auto placed = BucketModel::placed(walk->items);
            if (!mainDividerX(placed)) {
                EventLog::record("plan.handMove.skipped", "NOT MEASURED: no divider on the bar");
                return;
            }
            IconPlan plan = IconPlan::load();
            const auto changes = dividerSides(placed, Curtain::twoDividers(), plan);
            if (!changes.empty()) {
                if (!plan.save(true)) {
                    EventLog::record("plan.handMove.skipped", "the plan could not be saved");
                    return;
                }
                Stats::record("settings.change");
                EventLog::record("plan.handMove", "the divider's drag: " + ItemText::joined(changes, "; "));
            }
            // The boards' reading is this one from now: the next board to
            // open starts from the bar after the drag, not before it.
            (void)BucketModel::snapshot(walk->items);
            if (!changes.empty()) LogoLook::refresh();
        });
    });
}

std::vector<std::string> dividerSides(const std::vector<PlacedItem>& placed, bool twoDividers, IconPlan& plan) {
    std::vector<std::string> changes;
    const auto anchors = BucketModel::zoneAnchors(placed);
    if (!anchors.dividerX) return changes;
    for (const auto& p : placed) {
        if (p.ours || !p.onBar || p.isPinnedBySystem()) continue;
        // Read afresh: an edit may give an application's items ids of their own.
        const PlanSide planned = PlanIndex(plan, twoDividers).side(p);
        if (planned == PlanSide::unknown) continue;
        const PlanSide real = BucketModel::realZone(p.x, anchors.dividerX, anchors.alwaysX, twoDividers);
        if (planned == real) continue;
        IconPlanEditor::setSide(p, real, std::nullopt, plan);
        changes.push_back(p.fullName() + ": " + zoneName(planned) + " -> " + zoneName(real));
    }
    return changes;
}

namespace {
void learnFrom(const std::vector<BarItem>& items, const std::set<std::string>& domains, bool reordered) {
    const auto placed = BucketModel::placed(items);
    const auto dividerX = mainDividerX(placed);
    if (!dividerX) {
        EventLog::record("plan.handMove.skipped", "NOT MEASURED: no divider on the bar");
        return;
    }
    const auto anchors = BucketModel::zoneAnchors(placed);
    const bool twoDividers = Curtain::twoDividers();
    IconPlan plan = IconPlan::load();
    std::vector<std::string> changes;
    for (const auto& bundle : domains) { // a set: ascending
        const PlacedItem* only = nullptr;
        int count = 0;
        for (const auto& p : placed)
            if (p.bundle == bundle && !p.ours && p.onBar) {
                only = &p;
                ++count;
            }
        // An application with several items cannot be told apart here.
        if (count != 1) continue;
        const PlanSide real = BucketModel::realZone(only->x, *dividerX, anchors.alwaysX, twoDividers);
        const auto entry = PlanIndex(plan, twoDividers).entry(*only);
        if (entry && entry->second == real) continue;
        IconPlanEditor::setSide(*only, real, std::nullopt, plan);
        changes.push_back(only->fullName() + ": " + (entry ? zoneName(entry->second) : "not named") + " -> " +
                          zoneName(real));
    }
    if (changes.empty()) {
        // Rows unchanged: a reorder alone is layout sync's.
        if (reordered && BarServices::noteReorder) BarServices::noteReorder(domains);
        return;
    }
    if (!plan.save(true)) {
        EventLog::record("plan.handMove.skipped", "the plan could not be saved");
        return;
    }
    Stats::record("settings.change");
    EventLog::record("plan.handMove", ItemText::joined(changes, "; "));
}
} // namespace

} // namespace HandMoves

} // namespace orv
