#include "Orvelline/census/RunningApps.hpp"

#include <mutex>
#include <optional>

#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::RunningApps {
namespace {

std::mutex& lock() {
    static auto* m = new std::mutex();
    return *m;
}
std::optional<std::vector<App>> cached; // guarded by lock()
bool refreshQueued = false;             // guarded by lock()
platform::ObserverToken observation;    // main thread

std::vector<App> live() { return platform::ws::WindowServer::shared().runningApps(); }

} // namespace

void start() {
    refresh();
    if (observation) return;
    platform::ws::WindowServer::shared().startNotices();
    observation = platform::NotificationCenter::workspace().addObserver(
        platform::notices::runningApplicationsDidChange, platform::Delivery::PostingThread,
        [](const platform::Notification&) { platform::MainLoop::post([] { refresh(); }); });
}

std::vector<App> refresh() {
    if (!platform::MainLoop::isMainThread()) return list();
    std::vector<App> apps = live();
    std::lock_guard lk(lock());
    cached = apps;
    refreshQueued = false;
    return apps;
}

std::vector<App> list() {
    if (platform::MainLoop::isMainThread()) return refresh();
    std::optional<std::vector<App>> copy;
    bool wasQueued = false;
    {
        std::lock_guard lk(lock());
        copy = cached;
        wasQueued = refreshQueued;
        refreshQueued = true;
    }
    if (!wasQueued) platform::MainLoop::post([] { refresh(); });
    return copy ? std::move(*copy) : live();
}

bool seeded() {
    std::lock_guard lk(lock());
    return cached.has_value();
}

void resetForTests() {
    std::lock_guard lk(lock());
    cached.reset();
    refreshQueued = false;
}

} // namespace orv::RunningApps
