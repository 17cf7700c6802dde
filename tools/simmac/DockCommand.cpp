#include "tools/simmac/DockCommand.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace simmac {

namespace {

using platform::ws::AppInfo;
using platform::ws::WindowServer;

constexpr const char* kFinder = "com.apple.finder";

int fail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

bool matches(const AppInfo& a, const std::string& key) {
    char* end = nullptr;
    const long pid = std::strtol(key.c_str(), &end, 10);
    return (a.bundleId && *a.bundleId == key) || a.name == key || (!key.empty() && *end == 0 && a.pid == pid);
}

// Finder first, then every running app of regular policy in launch order.
struct Tile {
    std::string name, bundleId;
    std::optional<AppInfo> app;
};

std::vector<Tile> tiles() {
    auto& server = WindowServer::shared();
    const auto apps = server.runningApps();
    std::vector<Tile> out;
    Tile finder{"Finder", kFinder, std::nullopt};
    for (const auto& a : apps)
        if (a.bundleId == kFinder) finder.app = a;
    if (!finder.app)
        if (auto spec = server.installedApp(kFinder)) finder.name = spec->name;
    out.push_back(finder);
    for (const auto& a : apps)
        if (a.policy == platform::ws::Policy::Regular && a.bundleId != kFinder)
            out.push_back({a.name, a.bundleId.value_or("-"), a});
    return out;
}

// A running product process hears the reopen on its main thread.
void reopen(const AppInfo& app) {
    if (app.simulated) return;
    (void)platform::DistributedNotificationCenter::defaultCenter().post(platform::notices::reopenWire, std::nullopt,
                                                                         {{"pid", int64_t(app.pid)}});
}

int list() {
    std::printf("Dock:\n");
    for (const auto& t : tiles())
        std::printf("  %-24s %-36s %9s %s\n", t.name.c_str(), t.bundleId.c_str(),
                    t.app ? std::to_string(t.app->pid).c_str() : "-", t.app && t.app->active ? "front" : "");
    std::printf("App switcher:\n");
    for (const auto& a : WindowServer::shared().runningApps())
        if (a.policy == platform::ws::Policy::Regular)
            std::printf("  %-24s %-36s %9d %s\n", a.name.c_str(), a.bundleId.value_or("-").c_str(), a.pid,
                        a.active ? "front" : "");
    return 0;
}

int click(const std::string& key) {
    for (const auto& t : tiles()) {
        if (!(t.app ? matches(*t.app, key) : (t.bundleId == key || t.name == key))) continue;
        auto& server = WindowServer::shared();
        if (!t.app) {
            std::string error;
            if (!server.launch(t.bundleId, &error)) return fail(error);
            return 0;
        }
        if (auto out = server.activate(t.app->pid); !out) return fail(out.error);
        reopen(*t.app);
        return 0;
    }
    return fail("the Dock has no tile for " + key);
}

} // namespace

int dock(std::vector<std::string>& args) {
    if (args.empty()) return list();
    if (args.size() == 2 && args[0] == "click") return click(args[1]);
    std::fputs("usage: simmac dock [click <bundle id or name>]\n", stderr);
    return 64;
}

int front(std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fputs("usage: simmac front <bundle id, name or pid>\n", stderr);
        return 64;
    }
    for (const auto& a : WindowServer::shared().runningApps())
        if (matches(a, args[0])) {
            auto out = WindowServer::shared().activate(a.pid);
            return out ? 0 : fail(out.error);
        }
    return fail(args[0] + " is not running");
}

} // namespace simmac
