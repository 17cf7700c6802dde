#include "Orvelline/census/Census.hpp"

#include <algorithm>

#include "Orvelline/census/CensusServices.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/RunningApps.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/host/Host.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/LoopResets.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv {

namespace ax = platform::ax;

void BarItem::press() const { ax::performAction(el, "AXPress"); }

namespace Census {

std::atomic<double> walkBudget = 4.0;
std::atomic<bool> lastWalkTruncated = false;
std::atomic<int> lastWalkSkipped = 0;
std::atomic<int> lastWalkPhantoms = 0;
std::atomic<double> lastWalkMs = 0;
std::atomic<bool> lastWalkRefusedForeign = false;
std::atomic<int> walksOnMainThread = 0;

namespace {

// The walk shared by every off-main caller that arrives while it runs.
struct Flight {
    std::vector<std::function<void(std::optional<Walk>)>> waiters;
    uint64_t loopResets = platform::mainLoopResets(); // its landing is queued on this loop
};
std::shared_ptr<Flight> inFlight; // main thread only

platform::SerialQueue& walkQueue() {
    static auto* q = new platform::SerialQueue("com.zentrova.orvelline.census", platform::QoS::UserInitiated);
    return *q;
}

std::string appName(const RunningApps::App& app) {
    if (!app.name.empty()) return app.name;
    if (app.bundleId && !app.bundleId->empty()) return *app.bundleId;
    return "pid " + std::to_string(app.pid);
}

const std::string* nonEmptyString(const ax::AttrValue& v) {
    auto* s = std::get_if<std::string>(&v);
    return s && !s->empty() ? s : nullptr;
}

// Reads one application's extras menu bar into the walk.
void readApp(const RunningApps::App& app, const std::string& name, Walk& w) {
    ax::Element element = ax::Element::application(app.pid);
    ax::setMessagingTimeout(element, perAppTimeout);
    ax::AttrValue value;
    // An app that does not answer is named, never taken for one with no items.
    auto answered = [&](ax::Error e) {
        if (e == ax::Error::CannotComplete) w.unanswered.push_back(name);
        return e == ax::Error::Success;
    };
    if (!answered(ax::copyAttributeValue(element, "AXExtrasMenuBar", value))) return;
    auto* extras = std::get_if<ax::Element>(&value);
    if (!extras || !*extras) return;
    ax::Element bar = *extras;
    ax::setMessagingTimeout(bar, perAppTimeout);
    if (!answered(ax::copyAttributeValue(bar, "AXChildren", value))) return;
    auto* children = std::get_if<ax::ElementList>(&value);
    if (!children) return;
    ax::ElementList list = std::move(*children);
    for (ax::Element& child : list) {
        ax::setMessagingTimeout(child, perAppTimeout);
        ax::AttrValue description, title, position, size, identifier;
        ax::copyAttributeValue(child, "AXDescription", description);
        ax::copyAttributeValue(child, "AXTitle", title);
        ax::copyAttributeValue(child, "AXPosition", position);
        ax::copyAttributeValue(child, "AXSize", size);
        ax::copyAttributeValue(child, "AXIdentifier", identifier);
        const auto* origin = std::get_if<platform::Point>(&position);
        const auto* extent = std::get_if<platform::Size>(&size);
        const platform::Point at = origin ? *origin : platform::Point{};
        if (at.x == 0) {
            ++w.phantoms;
            continue;
        }
        BarItem item;
        item.pid = app.pid;
        item.app = name;
        if (auto* d = nonEmptyString(description)) item.label = *d;
        else if (auto* t = nonEmptyString(title)) item.label = *t;
        else item.label = name;
        if (auto* id = std::get_if<std::string>(&identifier)) item.identifier = *id;
        item.frame = platform::Rect(at, extent ? *extent : platform::Size{});
        item.el = std::move(child);
        w.items.push_back(std::move(item));
    }
}

void close(Walk& w, double start, std::vector<SlowApp> timing) {
    w.ms = (platform::Clock::uptime() - start) * 1000;
    std::stable_sort(timing.begin(), timing.end(), [](const SlowApp& a, const SlowApp& b) { return a.ms > b.ms; });
    if (timing.size() > 3) timing.resize(3);
    w.slowest = std::move(timing);
    if (w.ms <= slowWalkMs) return;
    std::string detail = "the menu-bar walk took " + std::to_string(int64_t(w.ms)) + " ms over " +
                         std::to_string(w.visited) + " apps";
    if (w.truncated) detail += " (stopped at the budget, " + std::to_string(w.skipped) + " unread)";
    detail += "; slowest: ";
    for (size_t i = 0; i < w.slowest.size(); ++i) {
        if (i) detail += ", ";
        detail += w.slowest[i].name + " " + std::to_string(int64_t(w.slowest[i].ms)) + " ms";
    }
    EventLog::record("census.slow", detail);
}

} // namespace

bool neverOwnsStatusItem(const std::optional<std::string>& bundlePath, const std::optional<std::string>& bundleID) {
    if (bundlePath && (bundlePath->find("/XPCServices/") != std::string::npos ||
                       bundlePath->find(".xpc/") != std::string::npos))
        return true;
    // WebKit helpers may be listed without a bundle path.
    return bundleID && bundleID->rfind("com.apple.WebKit.", 0) == 0;
}

Walk walk(double budget) {
    Walk w;
    w.onMainThread = platform::MainLoop::isMainThread();
    if (w.onMainThread) ++walksOnMainThread;
    // Deadline and duration on the monotonic clock: a wall-clock change
    // during a walk neither stretches nor cuts its budget.
    const double start = platform::Clock::uptime();
    std::vector<SlowApp> timing;
    if (!QVPermissionProbes::accessibility()) {
        close(w, start, std::move(timing));
        return w;
    }
    const double deadline = start + budget;
    std::vector<RunningApps::App> apps = RunningApps::list();
    // Our own items first: a walk cut short by its budget on a loaded
    // machine still measures the divider everything else is placed against.
    const int self = platform::host::pid();
    std::stable_partition(apps.begin(), apps.end(), [self](const RunningApps::App& a) { return a.pid == self; });
    for (size_t i = 0; i < apps.size(); ++i) {
        if (platform::Clock::uptime() > deadline) {
            w.truncated = true;
            w.skipped = int(apps.size() - i);
            break;
        }
        const RunningApps::App& app = apps[i];
        if (app.policy == platform::ws::Policy::Prohibited && !app.bundleId) continue;
        std::optional<std::string> path = app.bundlePath;
        if (!path && !app.executablePath.empty()) path = app.executablePath;
        if (neverOwnsStatusItem(path, app.bundleId)) continue;
        ++w.visited;
        const double appStart = platform::Clock::uptime();
        const std::string name = appName(app);
        readApp(app, name, w);
        timing.push_back({name, (platform::Clock::uptime() - appStart) * 1000});
    }
    close(w, start, std::move(timing));
    return w;
}

void land(const Walk& w) {
    lastWalkTruncated = w.truncated;
    lastWalkSkipped = w.skipped;
    lastWalkPhantoms = w.phantoms;
    lastWalkMs = w.ms;
    std::vector<std::string> own;
    const int self = platform::host::pid();
    for (const auto& item : w.items)
        if (item.pid == self) own.push_back(item.identifier);
    auto tell = [own = std::move(own)] {
        if (CensusServices::ownItemsFound) CensusServices::ownItemsFound(own);
    };
    if (platform::MainLoop::isMainThread()) tell();
    else platform::MainLoop::post(std::move(tell));
}

namespace {
bool installedCopy() {
    return CensusServices::runningFromInstalledCopy && CensusServices::runningFromInstalledCopy();
}
} // namespace

bool mayWalkOtherApps(bool installed, bool selfResponsible) { return !(installed && !selfResponsible); }

bool selfIsResponsible() {
    // The simulated Mac answers who is responsible for a process through the
    // identity its grants are checked against.
    return platform::privacy::effectiveClient() == platform::privacy::ownClient();
}

bool mayWalk() {
    if (!Permissions::canListIcons()) return false;
    if (!mayWalkOtherApps(installedCopy(), selfIsResponsible())) {
        lastWalkRefusedForeign = true;
        return false;
    }
    return true;
}

std::vector<BarItem> menuBarItems() {
    if (!mayWalk()) return {};
    Walk w = walk(walkBudget);
    land(w);
    return std::move(w.items);
}

std::vector<BarItem> hiddenItems(const std::vector<BarItem>& items) {
    std::vector<BarItem> out;
    const int self = platform::host::pid();
    for (const auto& item : items)
        if (item.x() < -1 && item.pid != self) out.push_back(item);
    return out;
}

std::vector<BarItem> hiddenItems() { return hiddenItems(menuBarItems()); }

void waitForWalks() { walkQueue().sync([] {}); }

namespace {
void startOffMain(std::function<void(std::optional<Walk>)> done, bool joinInFlight) {
    // A loop reset dropped the landing of the walk under way: it never lands.
    if (inFlight && inFlight->loopResets != platform::mainLoopResets()) inFlight.reset();
    if (inFlight && joinInFlight) {
        inFlight->waiters.push_back(std::move(done));
        return;
    }
    if (!mayWalk()) {
        done(std::nullopt);
        return;
    }
    auto flight = std::make_shared<Flight>();
    flight->waiters.push_back(std::move(done));
    inFlight = flight;
    RunningApps::refresh();
    const double budget = walkBudget;
    walkQueue().async([flight, budget] {
        Walk w = walk(budget);
        platform::MainLoop::post([flight, w = std::move(w)] {
            land(w);
            if (inFlight == flight) inFlight.reset();
            for (auto& waiter : flight->waiters) waiter(w);
        });
    });
}
} // namespace

void walkOffMain(std::function<void(std::optional<Walk>)> done) {
    platform::assertMain("Census::walkOffMain");
    startOffMain(std::move(done), true);
}

void walkFreshOffMain(std::function<void(std::optional<Walk>)> done) {
    platform::assertMain("Census::walkFreshOffMain");
    // Queued behind any walk under way, which later callers then no longer join.
    startOffMain(std::move(done), false);
}

void menuBarItemsOffMain(std::function<void(std::vector<BarItem>)> done) {
    walkOffMain([done = std::move(done)](std::optional<Walk> w) { done(w ? std::move(w->items) : std::vector<BarItem>{}); });
}

void WalkGeneration::walkOffMain(std::function<void(std::optional<Walk>)> done) {
    platform::assertMain("WalkGeneration::walkOffMain");
    const uint64_t mine = ++*value_;
    std::weak_ptr<uint64_t> value = value_;
    std::weak_ptr<int> dropped = dropped_;
    Census::walkOffMain([mine, value, dropped, done = std::move(done)](std::optional<Walk> w) {
        auto now = value.lock();
        if (!now) return; // the owner is gone
        if (*now != mine) {
            if (auto d = dropped.lock()) ++*d;
            return;
        }
        done(std::move(w));
    });
}

void WalkGeneration::menuBarItemsOffMain(std::function<void(std::vector<BarItem>)> done) {
    walkOffMain([done = std::move(done)](std::optional<Walk> w) { done(w ? std::move(w->items) : std::vector<BarItem>{}); });
}

void requestAccess() {
    if (CensusServices::requestAccessibilityPrompt) CensusServices::requestAccessibilityPrompt();
    else ax::isProcessTrustedWithOptions(true);
}

void resetForTests() {
    walkBudget = 4.0;
    lastWalkTruncated = false;
    lastWalkSkipped = 0;
    lastWalkPhantoms = 0;
    lastWalkMs = 0;
    lastWalkRefusedForeign = false;
    walksOnMainThread = 0;
    inFlight.reset();
}

} // namespace Census

namespace QVPermissionProbes {
bool accessibility() { return ax::isProcessTrusted(); }
} // namespace QVPermissionProbes

} // namespace orv
