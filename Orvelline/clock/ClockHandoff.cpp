#include "Orvelline/clock/ClockHandoff.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::TarrowinClockHandoff {
namespace {

struct Watch {
    std::vector<std::pair<bool, platform::ObserverToken>> tokens; // distributed?, token
    std::optional<bool> last;
    std::function<void()> onChange;
    int pending = 0;
};

Watch& handoffState() {
    static auto* w = new Watch();
    return *w;
}

void handoffCheck() {
    auto& s = handoffState();
    if (s.pending > 0) --s.pending;
    if (s.tokens.empty()) return; // the watch was reset meanwhile
    const bool owned = tarrowinOwnsClockNow();
    if (s.last && *s.last == owned) return;
    s.last = owned;
    Stats::record(owned ? "clock.handoff.tarrowin" : "clock.handoff.orvelline");
    // Other passes read the ownership afresh too; this line says the change came from the watch.
    EventLog::record("clock.handoff", owned ? "Tarrowin shows the time: the clock stands aside"
                                            : "Tarrowin gave the time back: the clock returns");
    if (s.onChange) s.onChange();
}

void handoffNoticed(const platform::Notification& n) {
    // A launch or quit names the application; only the sibling's count.
    if (n.hasInfo("pid")) {
        const auto bundle = n.stringValue("bundleId");
        if (!bundle || *bundle != tarrowinBundle) return;
    }
    ++handoffState().pending;
    platform::MainLoop::postAfter(checkDelay, handoffCheck);
}

} // namespace

bool owns(bool running, std::optional<bool> flag) { return running && flag.value_or(false); }

bool tarrowinRunning() {
    for (const auto& app : platform::ws::WindowServer::shared().runningApps())
        if (app.bundleId && *app.bundleId == tarrowinBundle) return true;
    return false;
}

std::optional<bool> tarrowinFlag() {
    const auto domain = platform::Defaults::standard().persistentDomain(tarrowinBundle);
    if (!domain) return std::nullopt;
    const auto it = domain->find(ownerKey);
    return it == domain->end() ? std::nullopt : it->second.asBool();
}

bool tarrowinOwnsClockNow() {
    const bool running = tarrowinRunning();
    return owns(running, tarrowinFlag());
}

void watch(std::function<void()> onChange) {
    platform::assertMain("TarrowinClockHandoff::watch");
    auto& s = handoffState();
    if (!s.tokens.empty()) return;
    s.last = tarrowinOwnsClockNow();
    s.onChange = std::move(onChange);
    platform::ws::WindowServer::shared().startNotices(); // launches and quits reach this process
    auto& ws = platform::NotificationCenter::workspace();
    s.tokens.emplace_back(false, ws.addObserver(platform::notices::didLaunchApplication,
                                                platform::Delivery::MainQueue, handoffNoticed));
    s.tokens.emplace_back(false, ws.addObserver(platform::notices::didTerminateApplication,
                                                platform::Delivery::MainQueue, handoffNoticed));
    s.tokens.emplace_back(
        true, platform::DistributedNotificationCenter::defaultCenter().addObserver(changed, tarrowinBundle, handoffNoticed));
}

void selftest(const Check& check) {
    const struct {
        const char* label;
        bool running;
        std::optional<bool> flag;
        bool owned;
    } cases[] = {
        {"clock handoff: Orvelline alone keeps its clock", false, std::nullopt, false},
        {"clock handoff: Tarrowin installed but quit keeps Orvelline's clock", false, true, false},
        {"clock handoff: Tarrowin running in date or mark mode keeps Orvelline's clock", true, false, false},
        {"clock handoff: Tarrowin running with no flag yet keeps Orvelline's clock", true, std::nullopt, false},
        {"clock handoff: Tarrowin running and showing the time owns the clock", true, true, true},
    };
    for (const auto& c : cases) check(c.label, owns(c.running, c.flag) == c.owned);
}

bool watching() { return !handoffState().tokens.empty(); }
int pendingChecks() { return handoffState().pending; }

void resetForTests() {
    auto& s = handoffState();
    for (const auto& [distributed, token] : s.tokens) {
        if (distributed) platform::DistributedNotificationCenter::defaultCenter().removeObserver(token);
        else platform::NotificationCenter::workspace().removeObserver(token);
    }
    s = Watch();
}

} // namespace orv::TarrowinClockHandoff
