#include "tools/simmac/DockCommand.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/MenuBridge.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace simmac {

namespace {

using platform::ws::AppInfo;
using platform::ws::WindowServer;

int fail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

bool matches(const AppInfo& a, const std::string& key) {
    char* end = nullptr;
    const long pid = std::strtol(key.c_str(), &end, 10);
    return (a.bundleId && *a.bundleId == key) || a.name == key || (!key.empty() && *end == 0 && a.pid == pid);
}

std::vector<WindowServer::DockTile> tiles() { return WindowServer::shared().dockTiles(); }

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

int dockCommand(std::vector<std::string>& args) {
    if (args.empty()) return list();
    if (args.size() == 2 && args[0] == "click") return click(args[1]);
    std::fputs("usage: simmac dock [click <bundle id or name>]\n", stderr);
    return 64;
}

int frontCommand(std::vector<std::string>& args) {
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

namespace {

// How long the app has to answer: it may be busy for a moment.
constexpr double kMainMenuAnswer = 15;

struct MenuAnswer {
    bool answered = false;
    std::optional<std::string> entries, error;
};

MenuAnswer askMainMenu(const AppInfo& app, const std::optional<std::string>& pick) {
    auto& center = platform::DistributedNotificationCenter::defaultCenter();
    auto answer = std::make_shared<MenuAnswer>();
    const std::string token = std::to_string(::getpid()) + "-" + std::to_string(platform::Clock::wall());
    auto observer = center.addObserver(platform::notices::mainMenuReplyWire, token, [answer](const platform::Notification& n) {
        answer->answered = true;
        answer->entries = n.stringValue("entries");
        answer->error = n.stringValue("error");
    });
    platform::UserInfo info{{"pid", int64_t(app.pid)}};
    if (pick) info["pick"] = *pick;
    MenuAnswer out;
    if (auto posted = center.post(platform::notices::mainMenuWire, token, std::move(info)); !posted) {
        center.removeObserver(observer);
        out.error = "the request could not be sent: " + posted.error;
        out.answered = true;
        return out;
    }
    const double deadline = platform::Clock::uptime() + kMainMenuAnswer;
    while (!answer->answered && platform::Clock::uptime() < deadline && WindowServer::shared().isRunning(app.pid))
        platform::MainLoop::runOnce(std::min(platform::Clock::uptime() + 0.1, deadline));
    center.removeObserver(observer);
    return *answer;
}

} // namespace

int mainMenuCommand(std::vector<std::string>& args) {
    auto usage = [] {
        std::fputs("usage: simmac mainmenu [<bundle id, name or pid>] [pick <title> … <title>]\n", stderr);
        return 64;
    };
    std::optional<AppInfo> app;
    if (!args.empty() && args[0] != "pick") {
        for (const auto& a : WindowServer::shared().runningApps())
            if (matches(a, args[0])) app = a;
        if (!app) return fail(args[0] + " is not running");
        args.erase(args.begin());
    } else {
        app = WindowServer::shared().frontmostApp();
        if (!app) return fail("no app is in front");
    }
    std::optional<std::string> pick;
    if (!args.empty()) {
        if (args[0] != "pick" || args.size() < 2) return usage();
        std::string path;
        for (size_t i = 1; i < args.size(); ++i) path += (i > 1 ? "\x1f" : "") + args[i];
        pick = path;
    }
    if (app->simulated) return fail(app->name + " shows the standard menus only; it publishes no main menu of its own");
    const auto answer = askMainMenu(*app, pick);
    if (!answer.answered) return fail(app->name + " did not answer within " + std::to_string(int(kMainMenuAnswer)) + " s");
    if (answer.error) return fail(*answer.error);
    if (pick) {
        std::string shown;
        for (size_t i = 1; i < args.size(); ++i) shown += (i > 1 ? " > " : "") + args[i];
        std::printf("picked %s\n", shown.c_str());
        return 0;
    }
    const auto entries = platform::ui::MenuBridge::decodeEntries(answer.entries.value_or(""));
    if (entries.empty()) std::printf("%s has an empty main menu\n", app->name.c_str());
    for (const auto& e : entries) {
        const std::string indent(size_t(e.depth) * 2, ' ');
        if (e.separator) {
            std::printf("%s---\n", indent.c_str());
            continue;
        }
        const char* mark = e.state == 1 ? "✓ " : e.state == -1 ? "– " : "";
        std::printf("%s%s%s%s\n", indent.c_str(), mark, e.title.c_str(), e.enabled ? "" : " (disabled)");
    }
    return 0;
}

} // namespace simmac
