#include "tools/simmac/ItemInput.hpp"

#include "tools/simmac/InputCommands.hpp"

#include "tools/simmac/ControlsCommand.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include <optional>
#include <set>
#include <sstream>

#include "platform/runloop/Clock.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/MenuBridge.hpp"
#include "platform/windowserver/WindowServer.hpp"

using namespace platform;
using ws::WindowServer;

namespace simmac {

namespace {

using Args = std::vector<std::string>;

int fail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

bool takeFlag(Args& args, const std::string& name) {
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end()) return false;
    args.erase(it);
    return true;
}

bool number(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == 0 && std::isfinite(out);
}

std::optional<ws::AppInfo> running(const std::string& key) {
    for (auto& a : WindowServer::shared().runningApps())
        if ((a.bundleId && *a.bundleId == key) || a.name == key || a.executablePath == key) return a;
    return std::nullopt;
}

std::string ownerName(int pid) {
    auto a = WindowServer::shared().app(pid);
    if (!a) return "pid " + std::to_string(pid);
    return a->bundleId ? *a->bundleId : a->name;
}

} // namespace

int clickItemCommand(Args& a) {
    const bool right = takeFlag(a, "--right");
    const bool control = takeFlag(a, "--control");
    const bool option = takeFlag(a, "--option");
    int count = 1;
    if (auto it = std::find(a.begin(), a.end(), "--count"); it != a.end()) {
        if (it + 1 == a.end() || (it[1] != "1" && it[1] != "2")) return fail("--count is 1 or 2");
        count = it[1] == "2" ? 2 : 1;
        a.erase(it, it + 2);
    }
    if (a.size() != 2) {
        std::fputs("usage: simmac click-item <bundle> <autosave> [--right] [--control] [--option] [--count 2]\n", stderr);
        return 2;
    }
    auto app = running(a[0]);
    if (!app) return fail(a[0] + " is not running, so nothing was clicked");
    std::optional<ws::ItemInfo> item;
    const auto state = WindowServer::shared().state();
    for (auto& it : state->items)
        if (it.pid == app->pid && it.autosave == a[1]) item = WindowServer::shared().item(it.serial);
    if (!item) return fail(a[0] + " has no item called " + a[1]);
    if (!ws::isHittable(item->state) || item->width <= 0)
        return fail(a[1] + " of " + a[0] + " is " + (item->laidOut ? ws::stateName(item->state) : "hidden") +
                    (item->width <= 0 ? " and takes no room" : "") + ", where a person cannot click it");
    auto bar = WindowServer::shared().bar();
    // The middle of the part a person can see.
    const double left = std::max(item->axFrame.minX(), bar.display.minX());
    const double rightEdge = std::min(item->axFrame.maxX(), bar.display.maxX());
    double x = (left + rightEdge) / 2;
    if (bar.deadZone && x >= bar.deadZone->first && x < bar.deadZone->second)
        x = left < bar.deadZone->first ? (left + bar.deadZone->first) / 2 : (bar.deadZone->second + rightEdge) / 2;
    const ws::Point at{x, item->axFrame.midY()};
    const uint64_t flags = (control ? events::kFlagControl : 0) | (option ? events::kFlagOption : 0);
    const auto down = right ? events::EventType::RightMouseDown : events::EventType::LeftMouseDown;
    const auto up = right ? events::EventType::RightMouseUp : events::EventType::LeftMouseUp;
    std::vector<events::Event> sent;
    for (int k = 1; k <= count; ++k)
        for (auto type : {down, up}) {
            auto e = events::Event::mouse(nullptr, type, at, right ? 1 : 0);
            e.flags = flags;
            e.clickState = k;
            sent.push_back(e);
        }
    if (int rc = personEvents(sent, "click"); rc != 0) return rc;
    std::printf("clicked %s of %s at %.1f %.1f\n", a[1].c_str(), a[0].c_str(), at.x, at.y);
    return 0;
}

int scrollCommand(Args& a) {
    double dx, dy;
    std::optional<ws::Point> at;
    for (size_t i = 0; i + 2 < a.size(); ++i)
        if (a[i] == "--at") {
            double x, y;
            if (!number(a[i + 1], x) || !number(a[i + 2], y)) break;
            at = ws::Point{x, y};
            a.erase(a.begin() + long(i), a.begin() + long(i) + 3);
            break;
        }
    if (a.size() != 2 || !number(a[0], dx) || !number(a[1], dy)) {
        std::fputs("usage: simmac scroll <dx> <dy> [--at <x> <y>]\n", stderr);
        return 2;
    }
    auto& server = WindowServer::shared();
    if (at) {
        // Over whatever lies there: an app's window gets it.
        events::personEvent(events::Event::mouse(nullptr, events::EventType::MouseMoved, *at));
        auto e = events::Event::scroll(nullptr, int32_t(std::lround(dy)), int32_t(std::lround(dx)));
        e.location = *at;
        e.scrollPointDeltaX = dx;
        e.scrollPointDeltaY = dy;
        if (int rc = personEvents({e}, "scroll"); rc != 0) return rc;
        std::printf("scrolled %g %g at %.1f %.1f\n", dx, dy, at->x, at->y);
        return 0;
    }
    auto bar = server.bar();
    if (!bar.present || bar.height <= 0) return fail("no menu bar shows, so there is nothing to scroll over");
    ws::Point p = server.pointer();
    if (!(p.y >= bar.top && p.y < bar.top + bar.height && p.x >= bar.display.minX() && p.x < bar.display.maxX())) {
        // The person first moves onto the bar, straight up.
        p = {std::clamp(p.x, bar.display.minX(), bar.display.maxX() - 1), bar.top + bar.height / 2};
        events::personEvent(events::Event::mouse(nullptr, events::EventType::MouseMoved, p));
    }
    auto e = events::Event::scroll(nullptr, int32_t(std::lround(dy)), int32_t(std::lround(dx)));
    e.location = p;
    e.scrollPointDeltaX = dx;
    e.scrollPointDeltaY = dy;
    if (int rc = personEvents({e}, "scroll"); rc != 0) return rc;
    std::printf("scrolled %g %g at %.1f %.1f\n", dx, dy, p.x, p.y);
    return 0;
}

namespace {

// A menu an app draws in a window of its own (a kit picker or action list):
// its rows are published with the window's controls.
struct DrawnMenu {
    ws::Window window;
    std::vector<ui::MenuBridge::Entry> entries;
};

std::vector<DrawnMenu> drawnMenus(const std::vector<ws::Window>& windows) {
    std::vector<DrawnMenu> out;
    for (const auto& w : windows) {
        if (w.kind != "app" || !w.onScreen || !w.clientNumber) continue;
        const auto text = fs::readFile(fs::join(fs::simmacRoot(), "art/window-" + std::to_string(w.id) + ".controls"));
        if (!text) continue;
        DrawnMenu m{w, {}};
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> f;
            std::istringstream cells(line);
            std::string cell;
            while (std::getline(cells, cell, '\t')) f.push_back(cell);
            if (f.size() >= 4 && f[0] == "menu item") m.entries.push_back({f[1], f[3] == "1", std::atoi(f[2].c_str())});
        }
        if (!m.entries.empty()) out.push_back(std::move(m));
    }
    return out;
}

// How long the app has to answer a pick: it may be busy for a moment.
constexpr double kDrawnMenuAnswer = 15;

// Sends the pick (or dismissal) and waits for the app's word on it: the
// error when no row took it, nothing when one did.
std::optional<std::string> postToDrawnMenu(const ws::Window& w, const std::string& title, bool dismiss) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    struct Answer {
        bool answered = false, taken = false;
        std::string error;
    };
    auto answer = std::make_shared<Answer>();
    const std::string token = std::to_string(::getpid()) + "-" + std::to_string(Clock::wall());
    auto observer = center.addObserver(notices::windowMenuReplyWire, token, [answer](const Notification& n) {
        answer->answered = true;
        answer->taken = n.intValue("taken").value_or(0) != 0;
        answer->error = n.stringValue("error").value_or("");
    });
    auto posted = center.post(notices::windowMenuWire, token,
                              {{"pid", int64_t(w.pid)}, {"client", int64_t(w.clientNumber)}, {"title", title},
                               {"dismiss", int64_t(dismiss ? 1 : 0)}});
    if (!posted) {
        center.removeObserver(observer);
        return "the pick could not be sent: " + posted.error;
    }
    auto& server = WindowServer::shared();
    const double deadline = Clock::uptime() + kDrawnMenuAnswer;
    while (!answer->answered && Clock::uptime() < deadline && server.isRunning(w.pid))
        MainLoop::runOnce(std::min(Clock::uptime() + 0.1, deadline));
    center.removeObserver(observer);
    if (!answer->answered) return std::string("the app did not answer the pick");
    if (!answer->taken) return answer->error.empty() ? std::string("the app did not take the pick") : answer->error;
    return std::nullopt;
}

void printEntries(const std::vector<ui::MenuBridge::Entry>& entries) {
    for (auto& e : entries) {
        if (e.title == "-") std::printf("  ----\n");
        else
            std::printf("  %s%s%s\n", e.state == 1 ? "✓ " : e.state == -1 ? "– " : "", e.title.c_str(),
                        e.enabled ? "" : " (disabled)");
    }
}

} // namespace

// How long a pick waits, at most, for a busy app to handle the click that
// opens a menu.
constexpr double kMenuShowsWithin = 30;

int menuCommand(Args& a) {
    // A menu the app draws in its own window is listed from the controls it
    // publishes: asked for as they are now, so one opened a moment ago counts.
    settleControls();
    auto& server = WindowServer::shared();
    std::vector<ws::Window> open;
    std::vector<DrawnMenu> drawn;
    auto look = [&] {
        open.clear();
        const auto state = server.state();
        for (auto& w : state->windows)
            if (w.kind == "menu") open.push_back(w);
        drawn = drawnMenus(state->windows);
    };
    // A menu is there to pick in once its entries are published.
    auto pickable = [&] {
        return !drawn.empty() ||
               std::any_of(open.begin(), open.end(), [](auto& w) { return ui::MenuBridge::entries(w.id).has_value(); });
    };
    look();
    std::set<int> silent; // owners that did not answer while a pick waited
    if ((a.empty() || (a.size() == 2 && a[0] == "pick")) && !pickable()) {
        // Right after the click that opens it, the menu may not be published
        // yet: the items' owners answer once they handled the input sent
        // before now, and again after the turn that follows (a menu may open
        // on it). A menu open by then is picked; none is, and none comes.
        const double deadline = Clock::uptime() + kMenuShowsWithin;
        for (int round = 0; round < 2 && !pickable() && silent.empty(); ++round) {
            silent = settleItemOwners(std::max(0.0, deadline - Clock::uptime()));
            settleControls();
            look();
        }
    }
    if (a.size() == 1 && a[0] == "close") {
        server.closeMenus();
        for (const auto& m : drawn) (void)postToDrawnMenu(m.window, "", true);
        return 0;
    }
    if (a.empty()) {
        if (open.empty() && drawn.empty()) {
            std::printf("No menu is open.\n");
            return 0;
        }
        for (auto& w : open) {
            std::printf("Menu of %s (window %u):\n", ownerName(w.pid).c_str(), w.id);
            auto entries = ui::MenuBridge::entries(w.id);
            if (!entries) {
                std::printf("  (its entries are not published)\n");
                continue;
            }
            printEntries(*entries);
        }
        for (const auto& m : drawn) {
            std::printf("Menu of %s (window %u):\n", ownerName(m.window.pid).c_str(), m.window.id);
            printEntries(m.entries);
        }
        return 0;
    }
    if (a.size() == 2 && a[0] == "pick") {
        auto check = [&](const std::vector<ui::MenuBridge::Entry>& entries) -> std::optional<int> {
            auto it = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.title == a[1]; });
            if (it == entries.end()) return fail("the open menu has no entry \"" + a[1] + "\"");
            if (!it->enabled) return fail("\"" + a[1] + "\" is disabled");
            return std::nullopt;
        };
        for (auto& w : open) {
            auto entries = ui::MenuBridge::entries(w.id);
            if (!entries) continue;
            if (auto refused = check(*entries)) return *refused;
            if (!ui::MenuBridge::pick(w.id, a[1])) return fail("the menu closed before the pick reached it");
            std::printf("picked %s\n", a[1].c_str());
            return 0;
        }
        for (const auto& m : drawn) {
            if (auto refused = check(m.entries)) return *refused;
            if (auto error = postToDrawnMenu(m.window, a[1], false)) return fail(*error);
            std::printf("picked %s\n", a[1].c_str());
            return 0;
        }
        std::string names;
        for (int pid : silent) names += (names.empty() ? "" : " and ") + ownerName(pid);
        return fail(silent.empty() ? std::string("no menu of the product is open")
                                   : "no menu of the product is open: " + names + " did not answer within " +
                                         std::to_string(int(kMenuShowsWithin)) + " s");
    }
    std::fputs("usage: simmac menu | menu pick <title> | menu close\n", stderr);
    return 2;
}

} // namespace simmac
