#include "Orvelline/layoutsync/LayoutRealize.hpp"

#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/RealizeLog.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/restore/ItemDrag.hpp"
#include "Orvelline/restore/LayoutRestore.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::LayoutSync {

namespace {

bool quietNow() { return ItemDrag::secondsSinceLastInput() >= quietSeconds; }

void tickAfter(double seconds, int generation) {
    platform::MainLoop::postAfter(seconds, [generation] { realizeTick(generation); });
}

} // namespace

OrderSource::OrderSource(const std::vector<std::string>& order, std::string label, double stamp, bool follow,
                         std::string setup)
    : order(StageOrder::buttonFirst(order)), label(std::move(label)), stamp(stamp), follow(follow),
      setup(std::move(setup)) {}

Realization& realization() {
    static Realization r;
    return r;
}

void resetRealizationForTests() {
    realization() = Realization{};
    RelaunchWait::refused().clear();
}

void armRealize() {
    Realization& r = realization();
    r.realizePending = true;
    r.realizeWaits = 0;
    r.realizeGeneration += 1;
    r.realizeDeadline = platform::Clock::uptime() + giveUpAfter;
    tickAfter(firstTickDelay, r.realizeGeneration);
}

void realizeTick(int generation) {
    Realization& r = realization();
    if (!r.realizePending || generation != r.realizeGeneration) return;
    if (!Permissions::canListIcons()) {
        r.realizePending = false;
        logRealize("skipped: accessibility is off, so icons cannot be moved");
        return;
    }
    if (ItemDrag::mayPostSyntheticInput(false, ItemDrag::secondsSinceLastInput(), ItemDrag::idleFloor)) {
        r.realizePending = false;
        realizeNow();
        return;
    }
    r.realizeWaits += 1;
    if (r.realizeWaits == 1)
        logRealize("waiting for " + std::to_string(int(ItemDrag::idleFloor)) + "s of idle before moving icons");
    if (platform::Clock::uptime() > r.realizeDeadline) {
        r.realizePending = false;
        logRealize("gave up after 4 hours without an idle minute; the plan is saved and the next adoption or login retries");
        return;
    }
    tickAfter(tickPeriod, generation);
}

void realizeNow() {
    Realization& r = realization();
    if (r.rowReserved) {
        r.rowRerun = true;
        return;
    }
    if (r.orderPass) {
        r.orderPass->rerun = true;
        return;
    }
    if (LayoutRestore::running) {
        LayoutRestore::realizeDeferred = true;
        return;
    }
    if (r.ownReadoutsPending) {
        r.ownReadoutsPending = false;
        const auto src = orderSource();
        if (src && !src->follow) {
            auto pass = std::make_shared<OrderPass>();
            pass->src = OrderSource(src->order, "this Mac's own layout", src->stamp, false);
            r.orderPass = pass;
            const auto order = pass->src.order;
            const auto label = pass->src.label;
            readBar([order, label](std::optional<std::vector<BarItem>> items) {
                bringReadoutsOnStage(order, label, items, [] {
                    readBar([](std::optional<std::vector<BarItem>> again) {
                        if (realization().orderPass) endOrderPass(again);
                    });
                });
            });
            return;
        }
    }
    if (Concealer27::inUse()) {
        Curtain::refreshConcealment(true);
        afterRows();
        return;
    }
    realizeRows([](std::vector<std::string>, std::vector<std::string>) { afterRows(); });
}

std::optional<OrderSource> orderSource() {
    const Realization& r = realization();
    if (r.pendingLocal && (r.pendingLocal->setup.empty() || r.pendingLocal->setup == DisplayProfiles::liveConfigID()))
        return r.pendingLocal;
    if (Personas::isActive()) {
        const auto stamp = Personas::stamp(DisplayProfiles::liveConfigID());
        if (stamp && stamp->mainOrder.size() >= 2)
            return OrderSource(stamp->mainOrder, "the " + stamp->personaName + " persona", stamp->appliedAt, true);
        return std::nullopt;
    }
    const auto layout = read();
    if (!layout || !layout->mainOrder) return std::nullopt;
    return OrderSource(*layout->mainOrder, layout->editedOnName, layout->editedAt, layout->editedOn != deviceID());
}

void setPendingLocal(std::optional<OrderSource> source) {
    Realization& r = realization();
    const bool ended = !source && r.pendingLocal;
    r.pendingLocal = std::move(source);
    if (!ended) return;
    auto done = std::move(r.pendingDone);
    r.pendingDone = nullptr;
    if (done) done(r.pendingLanded);
}

void finishPending(double stamp) {
    Realization& r = realization();
    if (!r.pendingLocal || r.pendingLocal->stamp != stamp) return;
    r.pendingLanded = true;
    setPendingLocal(std::nullopt);
}

void followOnce(const std::vector<std::string>& order, const std::string& label, const std::string& setup,
                std::function<void(bool)> done) {
    Realization& r = realization();
    r.pendingLanded = false;
    // The superseded order's caller hears that it did not land.
    if (auto previous = std::move(r.pendingDone)) {
        r.pendingDone = nullptr;
        previous(false);
    }
    r.pendingLocal = OrderSource(order, label, platform::Clock::wall(), true, setup);
    r.pendingDone = std::move(done);
    armRealize();
}

void waitForQuiet(double since, std::function<void(bool)> then) {
    if (quietNow()) return then(true);
    if (platform::Clock::uptime() - since < quietBudget) {
        platform::MainLoop::postAfter(quietPoll, [since, then = std::move(then)]() mutable {
            waitForQuiet(since, std::move(then));
        });
        return;
    }
    then(false);
}

void whenQuiet(double until, std::function<void(bool)> then) {
    if (quietNow()) return then(true);
    if (platform::Clock::uptime() < until) {
        platform::MainLoop::postAfter(quietPoll, [until, then = std::move(then)]() mutable {
            whenQuiet(until, std::move(then));
        });
        return;
    }
    then(false);
}

bool passInFlight() {
    const Realization& r = realization();
    return r.orderPass != nullptr || r.rowReserved;
}

} // namespace orv::LayoutSync
