// The move probe (one real move between two listed items) and the item
// mover's self test of its pure rules.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "Orvelline/mover/ItemMover.hpp"
#include "Orvelline/barstate/SyntheticMouse.hpp"
#include "Orvelline/foundation/EventLog.hpp"

namespace orv::ItemMover {

using platform::Point;
using platform::Rect;

namespace {

std::optional<long long> index(const std::string& text) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || *end) return std::nullopt;
    return v;
}

} // namespace

int probe(const std::vector<std::string>& args) {
    std::vector<BarItem> items;
    for (BarItem& i : Census::menuBarItems())
        if (!i.isOffscreen()) items.push_back(std::move(i));
    std::stable_sort(items.begin(), items.end(), [](const BarItem& a, const BarItem& b) { return a.x() < b.x(); });

    if (args.size() >= 3 && args[0] != "list") {
        auto from = index(args[0]);
        auto s = side(args[1]);
        auto to = index(args[2]);
        const long long count = (long long)items.size();
        if (!from || !s || !to || *from >= count || *to >= count || *from == *to) {
            std::printf("usage: --move-probe <item> <leftOf|rightOf> <neighbor>\n");
            return 2;
        }
        EventLog::echo = true;
        const Outcome o = move(items[size_t(*from)], *s, items[size_t(*to)]);
        std::printf("%s route=%s  %s\n", o.landed ? "LANDED" : "MISSED", o.route ? rawValue(*o.route) : "-",
                    o.summary.c_str());
        return o.landed ? 0 : 1;
    }
    for (size_t i = 0; i < items.size(); ++i)
        std::printf("%3d  x=%6.0f w=%4.0f  %s  [%s]\n", int(i), items[i].x(), items[i].frame.width(),
                    items[i].app.c_str(), items[i].label.c_str());
    return 0;
}

void selfTest(const Check& check) {
    // Mouse event numbering on fixed values.
    {
        MouseEventNumber n(true);
        auto seed = [] { return int64_t(1848); };
        const auto first = n.press(seed);
        check("mouse number: the first press sits just above the system's count", first == 1849);
        check("mouse number: a drag and the release carry the press's number", n.held() == 1849 && n.held() == first);
        check("mouse number: the next press takes the next number", n.press(seed) == 1850);
        MouseEventNumber off(false);
        platform::events::Event drag = platform::events::Event::mouse(nullptr, platform::events::EventType::LeftMouseDragged, {0, 0});
        off.stamp(&drag, false, seed);
        check("decoy: with the gate off (macOS 26 and the 15 floor) nothing is stamped",
              !off.press(seed) && !off.held() && off.current == 0 && drag.mouseEventNumber == 0);
        platform::events::Event down =
            platform::events::Event::mouse(nullptr, platform::events::EventType::LeftMouseDown, {0, 0});
        down.setIntegerField(platform::events::Field::MouseEventNumber, 42);
        check("mouse number: a stamped press reads back from the event (42)",
              down.integerField(platform::events::Field::MouseEventNumber) == 42);
    }

    // Window matching and landing.
    const std::vector<LiveWindow> setA = {{11, 100, statusLevel, {1085, 0, 26, 24}},
                                          {12, 100, statusLevel, {1200, 0, 56, 24}},
                                          {13, 200, statusLevel, {1085, 0, 26, 24}},
                                          {14, 100, 0, {1085, 0, 26, 24}}};
    const std::vector<LiveWindow> setB = {{22, 100, statusLevel, {1248, 0, 26, 34}}};
    const std::vector<LiveWindow> setC = {{2197, 5, statusLevel, {1515, 0, 104, 30}},
                                          {83, 5, statusLevel, {1619, 0, 38, 30}},
                                          {9149, 5, statusLevel, {1657, 0, 65, 30}},
                                          {111, 5, statusLevel, {1722, 0, 38, 30}},
                                          {189, 5, statusLevel, {1760, 0, 38, 30}}};
    const std::vector<LiveWindow> setD = {{90, 5, 24, {0, 0, 1736, 30}}};
    auto id = [](const std::optional<WindowMatch>& m) -> std::optional<uint32_t> {
        return m ? std::optional<uint32_t>(m->id) : std::nullopt;
    };
    const Rect neighbor{1200, 0, 56, 24};
    check("the icon window is found by status level and place, whoever owns it", id(window({1200, 0, 56, 24}, {}, setA)) == 12u);
    check("negative control: two status windows at the same frame are ambiguous, so no move",
          !window({1085, 0, 26, 24}, {}, setA));
    check("negative control: a window off by more than the tolerance is not taken", !window({1300, 0, 56, 24}, {}, setA));
    check("left-of lands only when the item ends at or before the neighbor", landed({1170, 0, 28, 24}, neighbor, Side::leftOf));
    check("negative control: an item three slots left of its neighbor has not landed beside it",
          !landed({1100, 0, 28, 24}, neighbor, Side::leftOf));
    check("negative control: an icon whose frame lags its window by 23pt is refused, never paired by order",
          !window({1225, 0, 26, 24}, {}, setB));
    check("negative control: an item still right of its neighbor has not landed left of it",
          !landed({1260, 0, 28, 24}, neighbor, Side::leftOf));
    check("right-of drops just inside the neighbor's right edge", dropPoint(neighbor, Side::rightOf).x == neighbor.maxX() - 1);
    check("an item on the same bar strip is a drop neighbor", sameStrip({0, 0, 24, 24}, {0, 3, 24, 24}, 12));
    check("negative control: an element at y 97 (Chrome's stray item) is not a drop neighbor",
          !sameStrip({0, 0, 24, 24}, {0, 97, 24, 24}, 12));
    check("Drovik's inset icon is found in window 83 (the logged failure)",
          id(window({1626, 3, 24, 24}, {{1729, 3, 24, 24}}, setC)) == 83u);
    check("and ChatGPT's in window 111", id(window({1729, 3, 24, 24}, {{1626, 3, 24, 24}}, setC)) == 111u);
    check("boundary: centered within 4pt is taken, 5pt is refused",
          id(window({1630, 3, 24, 24}, {}, setC)) == 83u && !window({1631, 3, 24, 24}, {}, setC));
    check("boundary: 24pt wider than the icon is taken, 25pt is refused",
          id(window({1631, 3, 14, 24}, {}, setC)) == 83u && !window({1631.5, 3, 13, 24}, {}, setC));
    check("negative control: the Quarley's 65pt window that holds no icon is never taken for a 24pt icon",
          !window({1677.5, 3, 24, 24}, {}, setC));
    check("decoy: a frame sitting in ChatGPT's window, with no other icon there, is taken",
          id(window({1729, 3, 24, 24}, {}, setC)) == 111u);
    check("negative control: a frame stale by one slot, sitting where ChatGPT's icon sits, is refused",
          !window({1729, 3, 24, 24}, {{1730, 3, 24, 24}}, setC));
    check("two reads that agree within 1pt agree; a frame that moved 2pt between them does not",
          agree({1626, 3, 24, 24}, {1627, 3, 24, 24}) && !agree({1626, 3, 24, 24}, {1628, 3, 24, 24}));
    check("negative control: the same icon on a display stacked above (y -1080) does not match this bar",
          !window({1626, -1077, 24, 24}, {}, setC));
    check("27.2: no status window holds Brevanto's icon on a one-window bar",
          !window({1200, 3, 22, 24}, {{1156, 3, 30, 24}}, setD));
    check("27.2: with no window and a steady frame, the pointer route runs", usePointerRoute(false, true));
    check("negative control: a found window keeps the addressed routes (the pointer route stays out)",
          !usePointerRoute(true, true));
    check("negative control: a frame that moved between reads never takes the pointer route", !usePointerRoute(false, false));
    {
        std::set<Route> routes(windowRoutes.begin(), windowRoutes.end());
        const bool pointerApart = !routes.count(Route::pointer);
        routes.insert(Route::pointer);
        check("the pointer route is never one of the window routes",
              pointerApart && routes == std::set<Route>(allRoutes.begin(), allRoutes.end()));
    }

    // The pointer route's drag path.
    const Rect icon{1200, 3, 22, 24};
    const Point start{icon.midX(), icon.midY()};
    const Point drop = dropPoint({1156, 3, 30, 24}, Side::leftOf);
    const std::vector<Point> path = dragPath(start, drop, 16);
    check("the drag path has the asked-for steps and ends exactly on the drop point",
          drop.x == 1157 && drop.y == 15 && path.size() == 16 && path.back().x == 1157 && path.back().y == 15);
    bool oneWay = !path.empty();
    double lastX = start.x;
    for (const Point& p : path) {
        if (!(p.x < lastX) || std::abs(p.y - start.y) > 0.001) oneWay = false;
        lastX = p.x;
    }
    check("the drag path moves one way only and stays on the bar strip", oneWay);
    check("negative control: a path that starts at the press point is not produced (the press is not dragged to)",
          !path.empty() && (path.front().x != start.x || path.front().y != start.y));
    const std::vector<Point> zero = dragPath(start, drop, 0);
    check("boundary: zero steps still releases on the drop point", zero.size() == 1 && zero[0].x == 1157 && zero[0].y == 15);

    // Press counting.
    check("a press that raised the counter registered (Mac Studio, 1848 to 1849)", pressRegistered(1848, 1849));
    check("negative control: a press that left the counter at 52 was dropped (14-inch, lid closed)",
          !pressRegistered(52, 52));
    check("boundary: an unreadable counter (0 and 0) is not read as a drop", pressRegistered(0, 0));

    // The event log's repeat rule.
    check("event log: an identical line inside ten minutes is held back",
          EventLog::repeatVerdict(true, 5, 600) == EventLog::RepeatVerdict::hold);
    check("negative control: a changed line is always written, however soon",
          EventLog::repeatVerdict(false, 1, 600) == EventLog::RepeatVerdict::log);
    check("boundary: an identical line is written again once the ten minutes are up",
          EventLog::repeatVerdict(true, 600, 600) == EventLog::RepeatVerdict::log);

    const PointerTiming t = pointerTiming();
    check("the pointer timing is sane (hold under 2 s, at least one step)", t.holdMs < 2000 && t.stepMs < 500);
}

} // namespace orv::ItemMover
