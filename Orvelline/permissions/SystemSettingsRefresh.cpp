#include "Orvelline/permissions/SystemSettingsRefresh.hpp"

#include <csignal>
#include <vector>

#include "Orvelline/permissions/PermissionWizard.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::QVSystemSettingsRefresh {

std::optional<QuitResult> quitResultFromRaw(const std::string& raw) {
    for (QuitResult r : {QuitResult::notRunning, QuitResult::quit, QuitResult::forced, QuitResult::failed})
        if (rawValue(r) == raw) return r;
    return std::nullopt;
}

std::string rawValue(QuitResult result) {
    switch (result) {
    case QuitResult::notRunning: return "notRunning";
    case QuitResult::quit: return "quit";
    case QuitResult::forced: return "forced";
    case QuitResult::failed: return "failed";
    }
    return {};
}

bool shouldRelaunchForPane(bool settingsRunning, const std::optional<std::string>& lastOpened,
                           const std::string& target) {
    if (!settingsRunning) return false;
    if (!lastOpened) return true;
    return *lastOpened != target;
}

std::string identityEpochKey(const std::string& slug) { return "QVSystemSettingsRefresh.identityEpoch." + slug; }

void recordIdentityChange(const std::string& slug, double at) {
    auto& store = QVPermissionWizard::qvStore();
    const std::string key = identityEpochKey(slug);
    if (store.isNumber(key) && store.getDouble(key) >= at) return;
    store.set(key, platform::Value(at));
}

namespace {

std::optional<std::string> lastOpenedPane;

std::vector<platform::ws::AppInfo> settingsApps() {
    std::vector<platform::ws::AppInfo> out;
    for (const auto& app : platform::ws::WindowServer::shared().runningApps())
        if (app.bundleId && *app.bundleId == settingsBundleID) out.push_back(app);
    return out;
}

// Seconds since 1970 of the slug's identity change, when one is stored.
std::optional<double> identityEpoch(const std::string& slug) {
    auto& store = QVPermissionWizard::qvStore();
    const std::string key = identityEpochKey(slug);
    if (!store.isNumber(key)) return std::nullopt;
    return store.getDouble(key);
}

bool gone(int pid) { return !platform::ws::WindowServer::shared().signal(pid, 0); }

bool waitGone(const std::vector<int>& pids, double grace) {
    const auto all = [&] {
        for (int pid : pids)
            if (!gone(pid)) return false;
        return true;
    };
    const double deadline = platform::Clock::uptime() + grace;
    while (platform::Clock::uptime() < deadline) {
        if (all()) return true;
        platform::sleepThread(0.1);
    }
    return all();
}

} // namespace

Status& Status::shared() {
    static Status status;
    return status;
}

bool wouldQuitNow(const QVWizardProduct& product) {
    if (product.legacyBundleIdentifiers.empty()) return false;
    const auto epoch = identityEpoch(product.slug);
    if (!epoch) return false;
    for (const auto& app : settingsApps())
        if (!app.launchDate || *app.launchDate < *epoch) return true;
    return false;
}

std::optional<std::string> lastOpened() { return lastOpenedPane; }

void open(const std::string& url, const QVWizardProduct& product, std::function<void()> then) {
    platform::assertMain("QVSystemSettingsRefresh::open");
    const auto previous = lastOpenedPane;
    lastOpenedPane = url;
    const bool running = !settingsApps().empty();
    const bool stale = wouldQuitNow(product);
    if (!stale && !shouldRelaunchForPane(running, previous, url)) {
        (void)platform::ui::feedback::openURL(url);
        if (then) then();
        return;
    }
    // Before the identity change: quit every copy; another pane: any copy.
    const std::optional<double> cutoff = stale ? identityEpoch(product.slug) : std::nullopt;
    platform::dispatchGlobal(platform::QoS::UserInitiated, [url, cutoff, then = std::move(then)]() mutable {
        const QuitResult result = quit(settingsBundleID, cutoff);
        platform::MainLoop::post([url, result, then = std::move(then)]() mutable {
            if (result == QuitResult::quit || result == QuitResult::forced)
                Status::shared().restartedAt = platform::Clock::wall();
            platform::MainLoop::postAfter(reopenDelay, [url, then = std::move(then)] {
                (void)platform::ui::feedback::openURL(url);
                if (then) then();
            });
        });
    });
}

QuitResult quit(const std::string& bundleID, std::optional<double> launchedBefore, double grace) {
    auto& ws = platform::ws::WindowServer::shared();
    std::vector<int> kept;
    for (const auto& app : ws.runningApps()) {
        if (!app.bundleId || *app.bundleId != bundleID) continue;
        if (launchedBefore && app.launchDate && *app.launchDate >= *launchedBefore) continue;
        kept.push_back(app.pid);
    }
    if (kept.empty()) return QuitResult::notRunning;
    for (int pid : kept) ws.signal(pid, SIGTERM);
    if (waitGone(kept, grace)) return QuitResult::quit;
    for (int pid : kept)
        if (!gone(pid)) ws.signal(pid, SIGKILL);
    return waitGone(kept, grace) ? QuitResult::forced : QuitResult::failed;
}

void resetForTests() {
    lastOpenedPane.reset();
    Status::shared().restartedAt.reset();
}

} // namespace orv::QVSystemSettingsRefresh
