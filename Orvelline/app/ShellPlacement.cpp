// Checking, a few seconds after launch and after a swap of the readouts,
// that the own items landed on the bar; bounded repairs and retries.
#include "Orvelline/app/Shell.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/StatusBar.hpp"

namespace orv {

namespace {
constexpr double kRetryDelay = 8;

const char* verdictName(OwnItems::PlacementVerdict v) {
    switch (v) {
    case OwnItems::PlacementVerdict::placed: return "placed";
    case OwnItems::PlacementVerdict::parked: return "parked";
    case OwnItems::PlacementVerdict::notched: return "notched";
    case OwnItems::PlacementVerdict::logoUnreachable: return "logoUnreachable";
    }
    return "placed";
}
// An item that takes no room (the toggle while the logo owns the curtain)
// is neither on nor off the bar: it is left out of every judgement.
std::vector<BarItem> takingRoom(const std::vector<BarItem>& items) {
    std::vector<BarItem> out;
    for (const auto& i : items)
        if (i.frame.width() > 0) out.push_back(i);
    return out;
}

} // namespace

void Shell::verifyLater(int attempt) {
    std::weak_ptr<Shell> weak = weak_from_this();
    platform::MainLoop::postAfter(kRetryDelay, [weak, attempt] {
        if (auto self = weak.lock()) self->verifyPlacement(attempt);
    });
}

void Shell::verifySwapLater(int attempt) {
    std::weak_ptr<Shell> weak = weak_from_this();
    platform::MainLoop::postAfter(kRetryDelay, [weak, attempt] {
        if (auto self = weak.lock()) self->verifySwapPlacement(attempt);
    });
}

void Shell::verifyPlacement(int attempt) {
    if (logoHiddenByChoice()) {
        EventLog::record("placement.skipped", "logo hidden by the Dock only choice");
        return;
    }
    const int gen = ++placementGen_;
    std::weak_ptr<Shell> weak = weak_from_this();
    Census::menuBarItemsOffMain([weak, gen, attempt](std::vector<BarItem> items) {
        auto self = weak.lock();
        if (!self || self->placementGen_ != gen) return; // a later check took over
        if (logoHiddenByChoice()) return;               // switched to Dock only meanwhile
        self->judgePlacement(attempt, items);
    });
}

void Shell::judgePlacement(int attempt, const std::vector<BarItem>& walked) {
    const auto items = takingRoom(walked);
    const auto placed = Census::placed(items);
    const bool clusterNotched = OwnItems::anyOwnItemInNotch(placed, OwnItems::notchGap());
    // A logo under the notch is on the bar, out of sight: notched, not parked.
    const bool onBar = logoAtBarHeight() || logoUnderNotch();
    const auto reachable = OwnItems::logoReachable(items);
    const auto verdict = OwnItems::placementVerdict(onBar, reachable, clusterNotched);
    EventLog::record(std::string("placement.") + verdictName(verdict),
                     "attempt " + std::to_string(attempt) + ", notched " + (clusterNotched ? "true" : "false") +
                         ", items " + std::to_string(placed.size()));
    if (putBackGivenWayIfDue(placed) || giveWayForLogoIfNeeded(placed)) {
        verifyLater(attempt);
        return;
    }

    switch (verdict) {
    case OwnItems::PlacementVerdict::placed:
        if (attempt >= 1) Stats::record("cluster.repaired");
        // Whatever was wrong before (a display that went and came back) is
        // over: the note and the hold on the curtain go with it.
        // Icons still standing aside keep their own sentence until they return.
        OwnItems::parkedNote.clear();
        logoKeptOpen_ = false;
        return;
    case OwnItems::PlacementVerdict::notched: {
        const auto repair = repairNotchIfNeeded(placed);
        if (repair.repaired) {
            verifyLater(attempt);
        } else if (repair.blockedReason) {
            Stats::record("cluster.notchBlocked");
            EventLog::record("notch.blocked", *repair.blockedReason);
            platform::host::systemLog("Orvelline: notch repair BLOCKED — " + *repair.blockedReason +
                                      " (cluster.notchBlocked)");
            OwnItems::parkedNote = "Orvelline's divider is sitting in the notch, where macOS draws no menu bar at "
                                   "all, so it is invisible and hiding does nothing. The automatic move was refused "
                                   "rather than guessed at: " +
                                   *repair.blockedReason +
                                   " Command-drag the divider to the right of the camera housing to fix it, or "
                                   "free some bar width and relaunch.";
        }
        return;
    }
    case OwnItems::PlacementVerdict::parked:
        Stats::record("cluster.parked");
        if (repairNotchIfNeeded(placed).repaired || repairCollapseSpiralIfNeeded(placed)) {
            verifyLater(attempt);
        } else if (attempt != 0) {
            OwnItems::parkedNote =
                "macOS parked Orvelline's menu bar icons off-screen this launch and refused the retry. This is "
                "login-session state, not a Orvelline setting: logging out and back in (or restarting the Mac) "
                "clears it.";
            platform::host::systemLog("Orvelline: own status items are PARKED off the menu bar; rebuild retry "
                                      "failed. A logout/restart clears the refusal. (cluster.parked)");
        } else {
            rebuildOwnItems();
            verifyLater(1);
        }
        return;
    case OwnItems::PlacementVerdict::logoUnreachable:
        Stats::record("cluster.parked");
        if (repairCollapseSpiralIfNeeded(placed)) {
            verifyLater(attempt);
        } else if (attempt != 0) {
            OwnItems::parkedNote =
                "Orvelline's own icon is sitting on the hidden side of its divider, so the app disappears whenever "
                "the bar collapses. Command-drag the Orvelline icon to the RIGHT of the divider line; it will stay "
                "where you put it.";
            platform::host::systemLog("Orvelline: logo is BEHIND our own divider (unreachable when collapsed); "
                                      "rebuild retry did not move it. (logo.unreachable)");
            if (Curtain::collapsed()) {
                Curtain::setCollapsed(false, StageCause::rebuild);
                if (hide_) hide_->sync();
                Stats::record("collapse.ateLogo.unrepaired");
            }
        } else {
            rebuildOwnItems();
            verifyLater(1);
        }
        return;
    }
}

void Shell::verifySwapPlacement(int attempt) {
    const int gen = ++swapPlacementGen_;
    std::weak_ptr<Shell> weak = weak_from_this();
    Census::menuBarItemsOffMain([weak, gen, attempt](std::vector<BarItem> items) {
        auto self = weak.lock();
        if (!self || self->swapPlacementGen_ != gen) return;
        self->judgeSwapPlacement(attempt, items);
    });
}

void Shell::judgeSwapPlacement(int attempt, const std::vector<BarItem>& walked) {
    const auto items = takingRoom(walked);
    const bool collapsed = Curtain::collapsed();
    bool any = false;
    std::vector<std::string> off;
    const auto placed = Census::placed(items);
    for (const auto& p : placed) {
        if (!p.ours || p.isOrvellineDivider()) continue;
        any = true;
        // Crowded under the notch beside another display: not the swap's doing.
        if (OwnItems::crowdedUnderNotch(p)) continue;
        if (OwnItems::isOffBarRepairOwed(p.onBar, p.x, collapsed)) off.push_back(p.shortName());
    }
    if (!any) return;
    if (off.empty()) {
        if (attempt >= 1) Stats::record("swap.repaired");
        return;
    }
    Stats::record("swap.evicted");
    if (repairCollapseSpiralIfNeeded(placed)) {
        verifySwapLater(attempt);
    } else if (attempt != 0) {
        platform::host::systemLog("Orvelline: still off the bar after the swap repair (" + ItemText::joined(off) +
                                  ") — the bar is overfull. (swap.evicted)");
    } else {
        OwnItems::restoreEatenSeats();
        OwnItems::seedPositions();
        rebuildOwnItems();
        verifySwapLater(1);
    }
}

} // namespace orv
