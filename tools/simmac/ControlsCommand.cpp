#include "tools/simmac/ControlsCommand.hpp"

#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"

using namespace platform;
using ws::WindowServer;

namespace simmac {

namespace {

using Args = std::vector<std::string>;

struct Control {
    uint32_t window = 0;
    std::string kind, name, value;
    bool enabled = true, scrolledOut = false, keyboard = false;
    ws::Point centre, scrollCentre;
    double scrollBy = 0;
};

std::optional<std::string> takeOption(Args& a, const std::string& name) {
    for (size_t i = 0; i + 1 < a.size(); ++i)
        if (a[i] == name) {
            std::string v = a[i + 1];
            a.erase(a.begin() + long(i), a.begin() + long(i) + 2);
            return v;
        }
    return std::nullopt;
}

bool wholeNumber(const std::string& s, long& out) {
    char* end = nullptr;
    out = std::strtol(s.c_str(), &end, 10);
    return !s.empty() && end && *end == '\0' && out >= 0;
}

// The controls of every visible app window (or the one named), front first.
std::vector<Control> readControls(std::optional<uint32_t> only) {
    std::vector<Control> out;
    for (const auto& w : WindowServer::shared().windows()) {
        if (w.kind == "prompt" && w.onScreen && (!only || w.number == *only)) {
            // The system's permission prompt: its buttons.
            if (auto prompt = WindowServer::shared().permissionPrompt(w.number))
                for (const auto& b : prompt->buttons) {
                    Control c;
                    c.window = w.number;
                    c.kind = "button", c.name = b.title;
                    c.centre = c.scrollCentre = {b.frame.midX(), b.frame.midY()};
                    out.push_back(std::move(c));
                }
            continue;
        }
        if (w.kind != "app" || !w.onScreen || (only && w.number != *only)) continue;
        if (auto pane = WindowServer::shared().settingsPane(w.number)) {
            // System Settings: the switches of its privacy list.
            for (const auto& row : pane->rows) {
                Control c;
                c.window = w.number;
                c.kind = "switch", c.name = row.name, c.value = row.on ? "on" : "off";
                c.centre = c.scrollCentre = {row.switchFrame.midX(), row.switchFrame.midY()};
                out.push_back(std::move(c));
            }
            continue;
        }
        const auto text = fs::readFile(fs::join(fs::simmacRoot(), "art/window-" + std::to_string(w.number) + ".controls"));
        if (!text) continue;
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> f;
            std::istringstream cells(line);
            std::string cell;
            while (std::getline(cells, cell, '\t')) f.push_back(cell);
            if ((f.size() != 10 && f.size() != 11) || f[0] == "menu item") continue; // a drawn menu's rows: `simmac menu`
            Control c;
            c.window = w.number;
            c.kind = f[0], c.name = f[1], c.value = f[2];
            c.enabled = f[3] == "1", c.scrolledOut = f[4] == "1";
            c.centre = {std::atof(f[5].c_str()), std::atof(f[6].c_str())};
            c.scrollCentre = {std::atof(f[7].c_str()), std::atof(f[8].c_str())};
            c.scrollBy = std::atof(f[9].c_str());
            c.keyboard = f.size() > 10 && f[10] == "1";
            out.push_back(std::move(c));
        }
    }
    return out;
}

// How long an app has to publish its controls as they are: it may be busy.
constexpr double kSettleSeconds = 5;

// Asks the processes `pids` to publish their controls once the input sent before now is handled, and waits for their
// answers: a press right after another, or after a keystroke that lays a
// window out again, then finds the controls where they are now. An app that
// does not answer in time leaves the controls as last published; the pids
// that did not answer.
std::set<int> settlePids(const std::set<int>& pids, double seconds) {
    if (pids.empty()) return {};
    auto& center = DistributedNotificationCenter::defaultCenter();
    const std::string token = "controls-" + std::to_string(::getpid()) + "-" + std::to_string(Clock::wall());
    auto waiting = std::make_shared<std::set<int>>(pids);
    auto observer = center.addObserver(notices::controlsReplyWire, token,
                                       [waiting](const Notification& n) { waiting->erase(n.senderPid); });
    for (int pid : pids)
        if (!center.post(notices::controlsWire, token, {{"pid", int64_t(pid)}})) waiting->erase(pid);
    const double deadline = Clock::uptime() + seconds;
    while (!waiting->empty() && Clock::uptime() < deadline) {
        for (auto it = waiting->begin(); it != waiting->end();)
            it = WindowServer::shared().isRunning(*it) ? std::next(it) : waiting->erase(it);
        MainLoop::runOnce(std::min(Clock::uptime() + 0.1, deadline));
    }
    center.removeObserver(observer);
    return *waiting;
}

// Only real processes answer: the simulated apps publish nothing.
bool answers(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// The same for the owners of the windows on screen (or the one named).
std::set<int> settle(std::optional<uint32_t> only) {
    std::set<int> pids;
    for (const auto& w : WindowServer::shared().windows())
        if (w.kind == "app" && w.onScreen && (!only || w.number == *only) &&
            !WindowServer::shared().settingsPane(w.number) && answers(w.ownerPid))
            pids.insert(w.ownerPid);
    return settlePids(pids, kSettleSeconds);
}

// "Orvelline did not answer within 5 s" for the owners that stayed silent.
std::string silentOwners(const std::set<int>& pids) {
    std::string names;
    for (int pid : pids) {
        auto app = WindowServer::shared().app(pid);
        names += (names.empty() ? "" : " and ") + (app ? app->name : "pid " + std::to_string(pid));
    }
    return names + " did not answer within " +
           std::to_string(int(kSettleSeconds)) + " s";
}

std::optional<Control> find(const std::string& name, const std::optional<std::string>& role,
                            std::optional<uint32_t> window, long nth) {
    long seen = 0;
    for (const auto& c : readControls(window)) {
        if (c.name != name) continue;
        // A text is pressed only when asked for, so a row's title never shadows its control.
        if (role ? c.kind != *role : c.kind == "text") continue;
        if (++seen == nth) return c;
    }
    return std::nullopt;
}

void personClick(ws::Point at) {
    for (auto type : {events::EventType::LeftMouseDown, events::EventType::LeftMouseUp})
        events::personEvent(events::Event::mouse(nullptr, type, at));
}

std::optional<uint32_t> windowOption(Args& a, bool& bad) {
    auto v = takeOption(a, "--window");
    if (!v) return std::nullopt;
    long n = 0;
    if (!wholeNumber(*v, n)) bad = true;
    return uint32_t(n);
}

} // namespace

int controlsCommand(Args& a) {
    bool bad = false;
    std::optional<uint32_t> only;
    if (a.size() == 1) {
        long n = 0;
        if (!wholeNumber(a[0], n)) bad = true;
        only = uint32_t(n);
    }
    if (bad || a.size() > 1) {
        std::fputs("usage: simmac controls [<window id>]\n", stderr);
        return 2;
    }
    // What the input sent just before did (a typed text, a click) is
    // listed: the owners publish once they handled it.
    if (const auto silent = settle(only); !silent.empty())
        std::fprintf(stderr, "simmac: %s; listed as last published\n", silentOwners(silent).c_str());
    uint32_t last = 0;
    for (const auto& c : readControls(only)) {
        if (c.window != last) std::printf("window %u\n", c.window);
        last = c.window;
        std::printf("  %-11s \"%s\"", c.kind.c_str(), c.name.c_str());
        if (!c.value.empty()) std::printf("  %s", c.value.c_str());
        if (!c.enabled) std::printf("  disabled");
        if (c.scrolledOut) std::printf("  scrolled out");
        std::printf("  (%.0f, %.0f)", c.centre.x, c.centre.y);
        std::printf("%s\n", c.keyboard ? "  has the keyboard" : "");
    }
    return 0;
}

std::optional<std::string> keyboardField(std::string& why) {
    auto& server = WindowServer::shared();
    for (const auto& w : server.windows())
        if (w.ownerName == ws::kPromptOwner && w.onScreen) {
            why = "a permission prompt has the keyboard: answer it first";
            return std::nullopt;
        }
    const auto front = server.frontmostApp();
    if (!front) {
        why = "no app is in front";
        return std::nullopt;
    }
    // Keys go to the front app, which hands them to its key window: the one
    // whose first responder has the keyboard, whatever panels (an anchor, a
    // toast) it shows above it (the list is front first).
    // Only a control that takes text counts: a switch or button with the
    // keyboard takes a space or Return, never typing.
    std::optional<ws::WindowInfo> shown;
    std::string holder;
    for (const auto& w : server.windows()) {
        if (w.ownerPid != front->pid || w.kind != "app" || !w.onScreen || !w.clientNumber) continue;
        if (!shown || (shown->title.empty() && !w.title.empty())) shown = w;
        for (const auto& c : readControls(w.number)) {
            if (!c.keyboard) continue;
            if (c.kind == "field") return "\"" + c.name + "\" in " + front->name + "'s window \"" + w.title + "\"";
            if (holder.empty())
                holder = "the " + c.kind + " \"" + c.name + "\" of " + front->name + "'s window \"" + w.title +
                         "\" has the keyboard, and it takes no text";
        }
    }
    if (!shown) {
        why = front->name + " has no window in front";
        return std::nullopt;
    }
    if (!holder.empty()) {
        why = holder;
        return std::nullopt;
    }
    why = "no field of " + front->name + "'s window \"" + shown->title + "\" has the keyboard";
    return std::nullopt;
}

void settleControls() { (void)settle(std::nullopt); }

std::set<int> settleItemOwners(double seconds) {
    std::set<int> pids;
    const auto state = WindowServer::shared().state();
    for (const auto& it : state->items)
        if (!ws::isSimulatedPid(it.pid) && answers(it.pid)) pids.insert(it.pid);
    return settlePids(pids, seconds);
}

int pressCommand(Args& a) {
    bool bad = false;
    const auto role = takeOption(a, "--role");
    const auto window = windowOption(a, bad);
    long nth = 1;
    if (auto v = takeOption(a, "--nth"); v && (!wholeNumber(*v, nth) || nth < 1)) bad = true;
    if (bad || a.size() != 1) {
        std::fputs("usage: simmac press \"<name>\" [--role <kind>] [--window <id>] [--nth <n>]\n", stderr);
        return 2;
    }
    const auto silent = settle(window);
    auto c = find(a[0], role, window, nth);
    if (!c) {
        if (!silent.empty())
            std::fprintf(stderr, "simmac: %s, and its controls as last published have none named \"%s\"\n",
                         silentOwners(silent).c_str(), a[0].c_str());
        std::fprintf(stderr, "no control named \"%s\"%s; there are:\n", a[0].c_str(),
                     role ? (" of kind " + *role).c_str() : "");
        for (const auto& other : readControls(window))
            if (other.kind != "text") std::fprintf(stderr, "  %s \"%s\"\n", other.kind.c_str(), other.name.c_str());
        return 1;
    }
    if (c->scrolledOut) {
        // As a screen reader's press: its scroll view brings it into view first.
        events::personEvent(events::Event::mouse(nullptr, events::EventType::MouseMoved, c->scrollCentre));
        auto e = events::Event::scroll(nullptr, int32_t(c->scrollBy), 0);
        e.location = c->scrollCentre;
        e.scrollPointDeltaY = c->scrollBy;
        events::personEvent(e);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            auto now = find(a[0], role, window, nth);
            if (now && !now->scrolledOut) {
                c = now;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "\"%s\" did not scroll into view\n", a[0].c_str());
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The system's prompt lies over every app's window: the click would meet it.
    if (const auto over = WindowServer::shared().frontWindowAt(c->centre);
        over && over->kind == "prompt" && over->number != c->window) {
        std::fprintf(stderr, "the system's prompt \"%s\" lies over \"%s\"; answer it first (`simmac controls %u`)\n",
                     over->title.c_str(), a[0].c_str(), over->number);
        return 1;
    }
    personClick(c->centre);
    if (!silent.empty()) {
        std::fprintf(stderr, "simmac: %s, so the press went to %s controls as last published\n",
                     silentOwners(silent).c_str(), silent.size() == 1 ? "its" : "their");
    } else {
        // As on a Mac, the click has made its window key (and the field the
        // first responder) by the time the person looks: what comes next,
        // keys included, goes there.
        (void)settle(c->window);
    }
    std::printf("pressed %s \"%s\" at %.0f %.0f\n", c->kind.c_str(), c->name.c_str(), c->centre.x, c->centre.y);
    return 0;
}

} // namespace simmac
