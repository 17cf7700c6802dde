// Automatic restore passes: after launch, a display-setup change and drift.
// Each chain belongs to a generation; a newer arming silently ends the older
// chain. Drags wait for the idle floor, re-checking every minute.
#include "Orvelline/restore/LayoutRestore.hpp"

#include <algorithm>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/restore/ItemDrag.hpp"
#include "Orvelline/restore/PlanReturn.hpp"
#include "Orvelline/restore/RestoreReading.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::LayoutRestore {
namespace {

const std::string busyNote = "waiting: another layout pass is running; retrying in 30s";
const std::string giveUpNote = "idle never came in " + std::to_string(retryLimit) +
                               " checks; restoring now, drags still idle-gated";

void retickLater(int64_t gen) {
    platform::MainLoop::postAfter(busyDelay, [gen] {
        if (gen == passGeneration) postBootTick(gen);
    });
}

void afterPass(int64_t gen, bool concealing, bool hadFixes, const Outcome& outcome) {
    if (gen != passGeneration) return;
    if (outcome.turnedAway) {
        note(busyNote);
        retickLater(gen);
        return;
    }
    if (concealing && hadFixes) ButtonSide27::realize(12, {});
    // An unreadable bar clears once it settles: read it again, as the pass's sentence promises.
    if ((outcome.dragsSkippedNotIdle || outcome.barUnreadable) && autoRetries <= retryLimit) {
        ++autoRetries;
        note(outcome.barUnreadable ? "the bar could not be read (nothing on any bar); retrying in 60s"
                                   : "the return was postponed because the Mac was in use; retrying in 60s");
        armPostBootPass(retryDelay);
    }
}

} // namespace

void note(const std::string& text) {
    if (lastPostBootNote == text) return;
    lastPostBootNote = text;
    EventLog::record("layout.postBoot", text);
}

bool driftArmAllowed(const std::vector<double>& previous, double now) {
    int recent = 0;
    for (double t : previous) {
        if (!(now - t < driftWindow)) continue;
        if (now - t < driftSpacing) return false;
        ++recent;
    }
    return recent <= 2;
}

void armPostBootPass(double delay) {
    const int64_t gen = passGeneration;
    platform::MainLoop::postAfter(delay, [gen] {
        if (gen == passGeneration) postBootTick(gen);
    });
}

void armAfterSetupChange() {
    ++passGeneration;
    ItemDrag::forgetFutile("the display setup changed");
    autoRetries = 0;
    lastPostBootNote.reset();
    note("armed after a display change");
    armPostBootPass(20);
}

bool armAfterDrift(const std::string& reason, std::optional<double> now) {
    if (Concealer27::inUse()) return false;
    const double t = now.value_or(platform::Clock::wall());
    if (!driftArmAllowed(driftArms, t)) return false;
    std::erase_if(driftArms, [t](double a) { return !(t - a < driftWindow); });
    driftArms.push_back(t);
    ++passGeneration;
    autoRetries = 0;
    lastPostBootNote.reset();
    note("armed after drift: " + reason);
    armPostBootPass(20);
    return true;
}

void postBootTick(int64_t gen) {
    if (!QVPermissionProbes::accessibility()) {
        note("skipped: NOT MEASURED, the bar census is not trusted (Accessibility)");
        return;
    }
    Census::walkOffMain([gen](std::optional<Census::Walk> walk) {
        if (!walk) {
            note("skipped: NOT MEASURED, the bar could not be read");
            return;
        }
        if (gen != passGeneration) return;
        if (layoutSyncPassInFlight() || running) {
            note(busyNote);
            retickLater(gen);
            return;
        }
        postBootDecide(walk->items, gen);
    });
}

void postBootDecide(const std::vector<BarItem>& items, int64_t gen) {
    const bool concealing = Concealer27::inUse();
    const auto stranded = StrandedItems::live(items);
    const auto fixes = orderFixes(Reading::take(items), concealing);
    bool plannedOwed = false;
    if (PlanReturn::enabled() && !concealing)
        plannedOwed = !BucketModel::plannedShownButHidden(BucketModel::snapshot(items).tiles, IconPlan::load()).empty();
    if (stranded.empty() && fixes.empty() && !plannedOwed) {
        note("nothing to do: no stranded icons, no order fixes, nothing planned back");
        return;
    }
    const bool dragWork = plannedOwed || !fixes.empty() ||
                          std::any_of(stranded.begin(), stranded.end(), [](const StrandRow& r) { return r.onBar; });
    const bool idle = ItemDrag::secondsSinceLastInput() >= ItemDrag::idleFloor;
    if (dragWork && !idle) {
        ++autoRetries;
        if (autoRetries <= retryLimit) {
            note("waiting for " + std::to_string(int(ItemDrag::idleFloor)) +
                 "s of idle before any drag; re-checking every 60s, up to " + std::to_string(retryLimit) + " times");
            armPostBootPass(retryDelay);
            return;
        }
        note(giveUpNote);
    } else if (autoRetries > retryLimit) {
        note(giveUpNote);
    }
    // 6. Run.
    if (!stranded.empty() || !concealing) {
        const bool hadFixes = !fixes.empty();
        restore(false, [gen, concealing, hadFixes](const Outcome& o) { afterPass(gen, concealing, hadFixes, o); });
        return;
    }
    std::string labels;
    for (const auto& f : fixes) labels += (labels.empty() ? "" : ", ") + PlanReturn::logged(f.label);
    note("macOS 27: " + labels + " sit left of the Orvelline button; the button-side pass moves them");
    ButtonSide27::realize(12, {});
}

} // namespace orv::LayoutRestore

namespace orv::LayoutRestore {

void resetForTests() {
    running = realizeDeferred = pendingUserRestore = false;
    syncPassInFlight = nullptr;
    syncArmRealize = nullptr;
    passGeneration = 0;
    autoRetries = 0;
    lastPostBootNote.reset();
    driftArms.clear();
}

} // namespace orv::LayoutRestore
