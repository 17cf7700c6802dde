#include "tools/simmac/InputCommands.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>

#include "platform/events/Events.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tools/simmac/CommandArgs.hpp"

using namespace platform;
using ws::WindowServer;

namespace simmac {

namespace {

void personDrag(ws::Point from, ws::Point to, uint64_t flags) {
    auto down = events::Event::mouse(nullptr, events::EventType::LeftMouseDown, from);
    down.flags = flags;
    events::personEvent(down);
    for (int i = 1; i <= 8; ++i) {
        ws::Point p{from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8};
        auto drag = events::Event::mouse(nullptr, events::EventType::LeftMouseDragged, p);
        drag.flags = flags;
        events::personEvent(drag);
    }
    auto up = events::Event::mouse(nullptr, events::EventType::LeftMouseUp, to);
    up.flags = flags;
    events::personEvent(up);
}


} // namespace

int personEvents(const std::vector<events::Event>& sent, const char* what) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    for (const auto& e : sent) {
        const int pid = events::aimedAt(e);
        events::personEvent(e);
        center.waitUntilSent();
        if (pid <= 0 || !center.gaveUpOn(pid)) continue;
        const auto app = WindowServer::shared().app(pid);
        const std::string name = app ? app->name : "the app";
        return fail(name + " (pid " + std::to_string(pid) + ") did not take the " + what +
                    ": it is not answering, so the rest was not sent");
    }
    return 0;
}

int moveCommand(Args& a) {
    double x;
    if (a.size() != 3 || !number(a[2], x)) return usage();
    auto it = findItem(a[0], a[1]);
    if (!it) return fail(a[0] + " has no item called " + a[1]);
    if (!ws::isHittable(it->state))
        return fail(a[1] + " of " + a[0] + " is " + ws::stateName(it->state) + ", where a person cannot grab it");
    // macOS keeps the clock and Control Center at the right end; a Command-drag never lifts them.
    if (it->pinned >= 0) return fail(a[1] + " of " + a[0] + " is pinned by macOS and does not move");
    auto bar = WindowServer::shared().bar();
    double grabX = it->axFrame.midX();
    if (bar.deadZone && grabX >= bar.deadZone->first && grabX < bar.deadZone->second)
        grabX = it->axFrame.minX() < bar.deadZone->first ? it->axFrame.minX() + 1 : it->axFrame.maxX() - 1;
    ws::Point from{grabX, it->axFrame.midY()};
    personDrag(from, {x, bar.top + bar.height / 2}, events::kFlagCommand);
    auto after = WindowServer::shared().item(it->serial);
    // A drop between the neighbours it already has stores no seat: nothing moved.
    if (after && after->laidOut && after->carried == it->carried) {
        char seat[32];
        std::snprintf(seat, sizeof seat, "%g", after->carried);
        return fail(a[1] + " of " + a[0] + " was dropped where it already sits, so its seat stays " + seat);
    }
    if (after) std::printf("%s now at x %.1f, seat %g\n", after->autosave.c_str(), after->axFrame.minX(), after->carried);
    return 0;
}

int clickCommand(Args& a) {
    uint64_t flags = flag(a, "--command") ? events::kFlagCommand : 0;
    int count = 1;
    if (auto c = option(a, "--count")) {
        if (*c != "1" && *c != "2") return fail("--count is 1 or 2");
        count = std::atoi(c->c_str());
    }
    double x, y;
    if (a.size() != 2 || !number(a[0], x) || !number(a[1], y)) return usage();
    std::vector<events::Event> sent;
    for (int k = 1; k <= count; ++k)
        for (auto type : {events::EventType::LeftMouseDown, events::EventType::LeftMouseUp}) {
            auto e = events::Event::mouse(nullptr, type, {x, y});
            e.flags = flags;
            e.clickState = k;
            sent.push_back(e);
        }
    return personEvents(sent, "click");
}

int keyCommand(Args& a) {
    // The modifiers held down with the key reach the app with it.
    uint64_t flags = 0;
    if (flag(a, "--command")) flags |= events::kFlagCommand;
    if (flag(a, "--shift")) flags |= events::kFlagShift;
    if (flag(a, "--option")) flags |= events::kFlagOption;
    if (flag(a, "--control")) flags |= events::kFlagControl;
    const bool held = flag(a, "--repeat");
    double code;
    if (a.size() != 1 || !number(a[0], code) || code < 0 || code > 127 || code != double(int(code))) return usage();
    auto down = events::Event::keyboard(nullptr, int(code), true);
    down.flags = flags;
    if (int rc = personEvents({down}, "key"); rc != 0) return rc;
    // A held key repeats about every 80 ms after a first pause.
    for (int i = 0; held && i < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 300 : 80));
        auto again = down;
        again.autorepeat = true;
        if (int rc = personEvents({again}, "key"); rc != 0) return rc;
    }
    auto up = events::Event::keyboard(nullptr, int(code), false);
    up.flags = flags;
    return personEvents({up}, "key");
}

// A finger (subtype touch) or a pen (tablet point) on the screen: down, held,
// moved in steps of a few points, lifted; routed like a click.
int touchCommand(Args& a) {
    const bool pen = flag(a, "--pen");
    double hold = 0;
    if (auto h = option(a, "--hold"); h && (!number(*h, hold) || hold < 0 || hold > 30)) return fail("--hold is seconds, 0 to 30");
    std::optional<ws::Point> to;
    for (size_t i = 0; i + 2 < a.size(); ++i)
        if (a[i] == "--to") {
            double x2, y2;
            if (!number(a[i + 1], x2) || !number(a[i + 2], y2)) return usage();
            to = ws::Point{x2, y2};
            a.erase(a.begin() + long(i), a.begin() + long(i) + 3);
            break;
        }
    double x, y;
    if (a.size() != 2 || !number(a[0], x) || !number(a[1], y)) return usage();
    const int subtype = pen ? 1 : 3;
    auto send = [subtype](events::EventType type, ws::Point at) {
        auto e = events::Event::mouse(nullptr, type, at);
        e.subtype = subtype;
        events::personEvent(e);
    };
    const ws::Point from{x, y};
    send(events::EventType::LeftMouseDown, from);
    if (hold > 0) std::this_thread::sleep_for(std::chrono::duration<double>(hold));
    ws::Point last = from;
    if (to) {
        const double distance = std::hypot(to->x - x, to->y - y);
        const int steps = std::max(1, int(std::ceil(distance / 4)));
        for (int i = 1; i <= steps; ++i) {
            last = {x + (to->x - x) * i / steps, y + (to->y - y) * i / steps};
            send(events::EventType::LeftMouseDragged, last);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    send(events::EventType::LeftMouseUp, last);
    return 0;
}

int dragCommand(Args& a) {
    uint64_t flags = flag(a, "--command") ? events::kFlagCommand : 0;
    double v[4];
    if (a.size() != 4) return usage();
    for (int i = 0; i < 4; ++i)
        if (!number(a[size_t(i)], v[i])) return usage();
    personDrag({v[0], v[1]}, {v[2], v[3]}, flags);
    return 0;
}

// One left-mouse event of a person: a drag can be held between commands.
int mouseCommand(Args& a) {
    uint64_t flags = flag(a, "--command") ? events::kFlagCommand : 0;
    static const std::map<std::string, events::EventType> kinds = {{"down", events::EventType::LeftMouseDown},
                                                                   {"drag", events::EventType::LeftMouseDragged},
                                                                   {"up", events::EventType::LeftMouseUp}};
    double x, y;
    if (a.size() != 3 || !kinds.count(a[0]) || !number(a[1], x) || !number(a[2], y)) return usage();
    auto e = events::Event::mouse(nullptr, kinds.at(a[0]), {x, y});
    e.flags = flags;
    events::personEvent(e);
    return 0;
}

int pointerCommand(Args& a) {
    if (a.empty()) {
        auto p = WindowServer::shared().pointer();
        std::printf("%.1f %.1f\n", p.x, p.y);
        return 0;
    }
    double x, y;
    if (a.size() != 2 || !number(a[0], x) || !number(a[1], y)) return usage();
    events::personEvent(events::Event::mouse(nullptr, events::EventType::MouseMoved, {x, y}));
    return 0;
}


int pressesCommand(Args&) {
    for (auto& p : WindowServer::shared().pressLog())
        std::printf("%.3f  caller %d  pid %d  %s\n", p.time, p.callerPid, p.ownerPid, p.autosave.c_str());
    return 0;
}

int idleCommand(Args& a) {
    auto& server = WindowServer::shared();
    if (a.size() == 1) {
        double seconds = 0;
        if (!number(a[0], seconds) || seconds < 0) return usage();
        return server.setIdle(seconds) ? 0 : fail("the window server did not take the idle time");
    }
    if (!a.empty()) return usage();
    std::printf("any input: %.1f s\n", server.secondsSinceLastEvent(0xFFFFFFFF));
    for (int t : {1, 2, 5, 6, 10, 12, 22})
        std::printf("type %2d: %.1f s\n", t, server.secondsSinceLastEvent(uint32_t(t)));
    std::printf("presses: left %u right %u other %u\n", server.pressCounter(1), server.pressCounter(3),
                server.pressCounter(25));
    return 0;
}


int tapCommand(Args& a) {
    if (a.size() != 3 || a[0] != "disable" || (a[2] != "timeout" && a[2] != "input")) return usage();
    events::disableTapsOf(std::atoi(a[1].c_str()), a[2] == "timeout");
    return 0;
}

} // namespace simmac
