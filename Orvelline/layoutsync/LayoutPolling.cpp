#include <algorithm>
#include <cmath>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/conceal27/ButtonSide27.hpp"
#include "Orvelline/layoutsync/LayoutPolling.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutSyncServices.hpp"
#include "Orvelline/settingssync/SyncCadence.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::LayoutSync {

namespace {

struct Polling {
    std::optional<platform::TimerId> timer;
    std::optional<platform::TimerId> checkTimer;
    platform::ObserverToken wakeToken;
    platform::ObserverToken resolvedToken;
    bool wasInUse = false;
};

Polling& polling() {
    static Polling p;
    return p;
}

void pull(const std::string& reason, bool cheap) {
    if (!LayoutSyncServices::pullAccount) return;
    LayoutSyncServices::pullAccount(reason, cheap, [](bool applied) {
        if (!applied) return;
        platform::MainLoop::post([] { afterPull("pulled from the account"); });
    });
}

void barCheck() {
    if (!QVPermissionProbes::accessibility() || !Census::mayWalk()) {
        followOrderIfDrifted(std::nullopt);
        ButtonSide27::armIfNeeded();
        return;
    }
    const double budget = Census::walkBudget.load();
    platform::dispatchGlobal(platform::QoS::Utility, [budget] {
        auto walk = std::make_shared<Census::Walk>(Census::walk(budget));
        platform::MainLoop::post([walk] {
            Census::land(*walk);
            followOrderIfDrifted(walk->items);
            ButtonSide27::armIfNeeded();
        });
    });
}

} // namespace

bool inUse() {
    auto& server = platform::ws::WindowServer::shared();
    const double since = server.secondsSinceLastEvent(0xFFFFFFFFu);
    if (!(since >= 0 && since < inUseWindow)) return false;
    const platform::Value session = server.sessionDictionary();
    if (const auto* d = session.asDictionary())
        if (auto it = d->find("CGSSessionScreenIsLocked"); it != d->end() && it->second.isBool() && *it->second.asBool())
            return false;
    return true;
}

void pollTick() {
    platform::MainLoop::post(barCheck);
    pull("pull", false);
}

void scheduleCheck(double after) {
    Polling& p = polling();
    if (p.checkTimer) platform::MainLoop::cancel(*p.checkTimer);
    p.checkTimer = platform::MainLoop::postAfter(after, checkTick);
}

void startRevisionChecks() {
    if (!polling().checkTimer) scheduleCheck(firstCheckDelay);
}

void checkTick() {
    const int failures = LayoutSyncServices::pullFailures ? LayoutSyncServices::pullFailures() : 0;
    scheduleCheck(SyncCadence::checkInterval(failures));
    Polling& p = polling();
    const bool now = inUse(), before = p.wasInUse;
    p.wasInUse = now;
    if (!now) return;
    if (before)
        pull("check", true);
    else
        pull("use", false);
}

void startPolling(double every) {
    Polling& p = polling();
    if (p.timer) return;
    p.timer = platform::MainLoop::repeating(every, pollTick, platform::TimerModes::Default, pollTolerance);
    startRevisionChecks();
    p.wakeToken = platform::NotificationCenter::workspace().addObserver(
        platform::notices::didWake, platform::Delivery::MainQueue,
        [](const platform::Notification&) { platform::MainLoop::postAfter(wakePullDelay, pollTick); });
    p.resolvedToken = platform::NotificationCenter::defaultCenter().addObserver(
        resolvedFromAccountNotice, platform::Delivery::MainQueue,
        [](const platform::Notification&) { afterPull("read before an upload"); });
}

bool pollingStarted() { return polling().timer.has_value(); }

void resetPollingForTests() {
    Polling& p = polling();
    if (p.timer) platform::MainLoop::cancel(*p.timer);
    if (p.checkTimer) platform::MainLoop::cancel(*p.checkTimer);
    p = Polling{};
}

} // namespace orv::LayoutSync
