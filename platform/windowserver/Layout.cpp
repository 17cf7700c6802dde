#include "platform/windowserver/Layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <signal.h>

#include "platform/fs/Fs.hpp"
#include "platform/windowserver/MenusRoom.hpp"

namespace platform::ws {

const char* stateName(ItemState s) {
    switch (s) {
    case ItemState::OnBar: return "on bar";
    case ItemState::DeadZone: return "dead zone";
    case ItemState::OffScreen: return "off screen";
    case ItemState::PartlyOnScreen: return "partly on screen";
    case ItemState::Parked: return "parked";
    case ItemState::NotLaidOut: return "not laid out";
    case ItemState::Overflow: return "overflow";
    case ItemState::Concealed: return "concealed";
    }
    return "?";
}

const DisplayFacts* Screens::find(uint32_t id) const {
    for (auto& d : list)
        if (d.display->id == id) return &d;
    return nullptr;
}

std::vector<std::string> barMenuTitles(const std::string& appName, const std::vector<MainMenuEntry>& mainMenu) {
    std::vector<std::string> titles{appName};
    bool first = true;
    for (const auto& e : mainMenu) {
        if (e.depth != 0 || e.separator) continue;
        // The application menu shows under the app's name, whatever its title.
        if (!first) titles.push_back(e.title);
        first = false;
    }
    if (first) titles.insert(titles.end(), {"File", "Edit", "View", "Window", "Help"});
    return titles;
}

double naturalBarHeight(const Display& d) { return d.builtIn && d.notchWidth > 0 ? 37 : 24; }

std::vector<MenuTitleFrame> frontMenuTitles(const State& s, double left, double top, double height) {
    // The system menu's mark, then the app's name in bold and its menus, each
    // title followed by 20 points; the widths are the system font's at 13
    // points on average, so that nothing here needs the text engine.
    std::vector<MenuTitleFrame> out{{"Apple", {left + 14, top, 12, height}}};
    double x = left + 14 + 12 + 20;
    const auto* front = s.app(s.frontmostPid);
    if (!front) return out;
    const auto titles = barMenuTitles(front->spec.name, front->mainMenu);
    for (size_t i = 0; i < titles.size(); ++i) {
        const double w = (i == 0 ? 8.0 : 7.2) * double(titles[i].size());
        out.push_back({titles[i], {x, top, w, height}});
        x += w + 20;
    }
    return out;
}

namespace {

// Where the front app's last menu title ends on the bar.
double menuTitlesRight(const State& s, double displayLeft) {
    return frontMenuTitles(s, displayLeft, 0, 0).back().frame.maxX();
}

// Laid out in the bar's row (not concealed, overflowed, waiting or parked).
bool laidOnBar(ItemState st) {
    return st != ItemState::Concealed && st != ItemState::Overflow && st != ItemState::NotLaidOut;
}
} // namespace

Screens screens(const State& s) {
    Screens out;
    bool external = std::any_of(s.displays.begin(), s.displays.end(), [](const Display& d) { return !d.builtIn; });
    bool clamshell = s.knobs.lidClosed && external;
    for (auto& d : s.displays) {
        if (clamshell && d.builtIn) continue;
        out.online.push_back(&d);
    }
    std::sort(out.online.begin(), out.online.end(), [](auto* a, auto* b) { return a->id < b->id; });
    out.asleep = s.knobs.displaysAsleep || (s.knobs.lidClosed && !external);

    std::vector<const Display*> listed;
    for (auto* d : out.online)
        if (!d->mirrorOf) listed.push_back(d);
    if (listed.empty()) return out;
    // The primary display sits at the origin; without one, the lowest id.
    const Display* primary = listed.front();
    for (auto* d : listed)
        if (d->frame.minX() == 0 && d->frame.minY() == 0) {
            primary = d;
            break;
        }
    out.primaryHeight = primary->frame.height();
    auto facts = [&](const Display* d) {
        DisplayFacts f;
        f.display = d;
        f.global = windowToGlobal(d->frame, out.primaryHeight);
        f.barHeight = (s.knobs.menuBarAutoHides || d->fullScreen) ? 0 : naturalBarHeight(*d);
        f.primary = d == primary;
        return f;
    };
    out.list.push_back(facts(primary));
    for (auto* d : listed)
        if (d != primary) out.list.push_back(facts(d));
    return out;
}

const LaidItem* BarLayout::find(uint64_t serial, const State& s) const {
    for (auto& li : items)
        if (s.items[li.index].serial == serial) return &li;
    return nullptr;
}

bool BarLayout::inDeadZone(Point p) const {
    return hasDeadZone && p.x >= deadMinX && p.x < deadMaxX && p.y >= top && p.y < top + height;
}

bool BarLayout::inBand(Point p) const {
    return present && height > 0 && p.y >= top && p.y <= top + height && p.x >= display.minX() &&
           p.x < display.maxX();
}

const LaidItem* BarLayout::hit(Point p) const {
    if (!present || inDeadZone(p)) return nullptr;
    if (p.x < display.minX() || p.x >= display.maxX()) return nullptr;
    for (auto& li : items) {
        if (!isHittable(li.state) || li.width <= 0) continue;
        if (li.axFrame.contains(p)) return &li;
    }
    return nullptr;
}

int systemItemNumber(const State& s, const StatusItem& item) {
    auto* app = s.app(item.pid);
    if (!app || !app->spec.bundleId) return -1;
    const std::string& b = *app->spec.bundleId;
    if (b.rfind("com.apple.", 0) != 0 || b == "com.apple.weather.menu") return -1;
    static const char* modules[] = {"Clock", "ControlCenter", "AudioVideo", "Battery",
                                    "WiFi",  "Bluetooth",     "Sound",      "FocusModes"};
    if (b == "com.apple.controlcenter")
        for (int i = 0; i < 8; ++i)
            if (item.autosave == modules[i]) return i;
    if (b == "com.apple.Spotlight") return 8;
    // Other Apple items count from 10 in creation order.
    int n = 10;
    for (auto& other : s.items) {
        if (other.serial == item.serial) return n;
        if (&other == &item) break;
        auto* oa = s.app(other.pid);
        if (!oa || !oa->spec.bundleId) continue;
        const std::string& ob = *oa->spec.bundleId;
        if (ob.rfind("com.apple.", 0) != 0 || ob == "com.apple.weather.menu" || ob == "com.apple.Spotlight") continue;
        if (ob == "com.apple.controlcenter" &&
            std::find_if(std::begin(modules), std::end(modules), [&](const char* m) { return other.autosave == m; }) !=
                std::end(modules))
            continue;
        ++n;
    }
    return n;
}

bool effectiveAssertionAt(const State& s, double now, size_t& index) {
    if (s.osMajor() < 27) return false;
    bool found = false;
    double best = -1;
    for (size_t i = 0; i < s.assertions.size(); ++i) {
        auto& a = s.assertions[i];
        if (a.state != "active" || a.activatedAt > now || !s.app(a.pid)) continue;
        if (a.activatedAt >= best) {
            best = a.activatedAt;
            index = i;
            found = true;
        }
    }
    return found;
}

namespace {

bool inHomeFolder(const std::optional<std::string>& path) {
    if (!path) return false;
    if (path->rfind("~/", 0) == 0) return true;
    std::string home = fs::home();
    return !home.empty() && path->rfind(home + "/", 0) == 0;
}

bool concealed(const State& s, const Assertion& a, const StatusItem& item, int number) {
    auto* app = s.app(item.pid);
    if (!app) return true;
    // The process holding the assertion is spared the home-folder rule only
    // (the installed copy lives in ~/Applications); its own items still need
    // its bundle on the allowlist.
    if (item.pid != a.pid && inHomeFolder(app->spec.bundlePath)) return true;
    if (number >= 0 && std::find(a.systemItems.begin(), a.systemItems.end(), number) != a.systemItems.end())
        return false;
    if (app->spec.bundleId &&
        std::find(a.bundleIds.begin(), a.bundleIds.end(), *app->spec.bundleId) != a.bundleIds.end())
        return false;
    return true;
}

} // namespace

BarLayout layoutBar(const State& s, double now) {
    BarLayout out;
    Screens sc = screens(s);
    const DisplayFacts* d = sc.primary();
    if (s.knobs.activeBarDisplay)
        if (auto* f = sc.find(*s.knobs.activeBarDisplay)) d = f;
    const double P = sc.primaryHeight;
    bool macos27 = s.osMajor() >= 27;
    size_t assertionIndex = 0;
    bool concealing = effectiveAssertionAt(s, now, assertionIndex);
    if (concealing) out.effectiveAssertion = assertionIndex;
    for (auto& a : s.assertions)
        if (a.state == "active" && a.activatedAt > now) out.validUntil = std::min(out.validUntil, a.activatedAt);

    if (d) {
        out.present = true;
        out.displayId = d->display->id;
        out.display = d->global;
        out.top = d->global.minY();
        out.height = d->barHeight;
        if (d->display->builtIn && d->display->notchWidth > 0) {
            out.hasDeadZone = true;
            double a = (d->global.width() - d->display->notchWidth) / 2;
            out.deadMinX = d->global.minX() + a;
            out.deadMaxX = d->global.maxX() - a;
        }
    }

    // Which items take part and in what order: visible ones of running apps (a
    // camera item only while the camera is in use), pinned ones first, the rest
    // by carried value, then by app and creation order.
    std::vector<LaidItem> order;
    for (size_t i = 0; i < s.items.size(); ++i) {
        auto& it = s.items[i];
        if (!it.visible || !s.app(it.pid)) continue;
        if (it.whileCameraInUse && !s.knobs.cameraInUse) continue;
        LaidItem li;
        li.index = i;
        li.width = itemWidth(it);
        if (macos27) li.systemNumber = systemItemNumber(s, it);
        order.push_back(li);
    }
    std::stable_sort(order.begin(), order.end(), [&](const LaidItem& a, const LaidItem& b) {
        auto& x = s.items[a.index];
        auto& y = s.items[b.index];
        bool px = x.pinned >= 0, py = y.pinned >= 0;
        if (px != py) return px;
        if (px) return x.pinned < y.pinned;
        if (x.carried != y.carried) return x.carried < y.carried;
        if (x.pid != y.pid) return x.pid < y.pid;
        return x.serial < y.serial;
    });

    const double barY = out.top + std::floor((out.height - 24) / 2);
    auto place = [&](LaidItem& li, double left) {
        auto& it = s.items[li.index];
        li.axFrame = {left, barY, li.width, 24};
        li.window = {left - it.spacing / 2, out.top, li.width + it.spacing, out.height};
    };

    // Packs from the right edge, each item its spacing apart, straight through
    // the dead zone. Concealed items and items still within the layout lag take
    // no room; once the bar overflows, the rest go to the overflow menu.
    auto pack = [&](double stopAt, bool overflowing) {
        double cursor = out.display.maxX() - 8;
        bool overflowed = false;
        for (auto& li : order) {
            auto& it = s.items[li.index];
            if (concealing && concealed(s, s.assertions[assertionIndex], it, li.systemNumber)) {
                li.state = ItemState::Concealed;
                continue;
            }
            if (s.knobs.layoutLag > 0 && now < it.createdAt + s.knobs.layoutLag) {
                li.state = ItemState::NotLaidOut;
                out.validUntil = std::min(out.validUntil, it.createdAt + s.knobs.layoutLag);
                continue;
            }
            if (li.width <= 0) {
                place(li, cursor);
                li.state = ItemState::OnBar;
                continue;
            }
            double left = cursor - li.width;
            if (overflowing && (overflowed || left < stopAt + it.spacing)) {
                overflowed = true;
                li.state = ItemState::Overflow;
                continue;
            }
            place(li, left);
            li.state = ItemState::OnBar;
            cursor = left - it.spacing;
        }
    };
    pack(0, false);

    if (out.present && macos27) {
        double areaEnd = out.hasDeadZone ? out.deadMaxX : out.display.minX();
        bool fits = std::all_of(order.begin(), order.end(), [&](const LaidItem& li) {
            return li.state != ItemState::OnBar || li.width <= 0 || li.axFrame.minX() >= areaEnd;
        });
        if (!fits) {
            out.overflowButton = Rect{areaEnd + 4, barY, 28, 24};
            pack(out.overflowButton->maxX(), true);
        }
    }

    // The front app's menus take their room first: items that do not fit
    // beside them move off the left of the display, keeping their order.
    if (s.knobs.menusTakeRoom && out.present) {
        const double menusRight = menuTitlesRight(s, out.display.minX());
        auto leftOut = [&](const LaidItem& li) {
            return laidOnBar(li.state) && !MenusRoom::fits(li.axFrame.minX(), menusRight);
        };
        double shift = 0;
        for (auto& li : order)
            if (leftOut(li)) shift = std::max(shift, li.axFrame.maxX() - out.display.minX() + MenusRoom::offEdge);
        for (auto& li : order)
            if (leftOut(li)) {
                li.axFrame.origin.x -= shift;
                li.window.origin.x -= shift;
            }
    }

    // States, windows and the knobs that move frames.
    for (auto& li : order) {
        auto& it = s.items[li.index];
        if (!out.present) {
            li.axFrame = {0, 0, li.width, 24};
            li.window = {0, 0, li.width + it.spacing, 24};
            li.state = ItemState::NotLaidOut;
            continue;
        }
        switch (li.state) {
        case ItemState::Concealed:
        case ItemState::Overflow:
            li.axFrame = {0, 0, li.width, 24};
            li.window = {-it.spacing / 2, out.top, li.width + it.spacing, out.height};
            continue;
        case ItemState::NotLaidOut:
            li.axFrame = {0, 0, li.width, 24};
            li.window = {0, P - 24, li.width + it.spacing, 24};
            continue;
        default: break;
        }
        double left = li.axFrame.minX(), right = li.axFrame.maxX();
        if (!macos27 && s.knobs.strandOverflow && left < out.display.minX()) {
            li.axFrame.origin.x = out.display.minX() + 2;
            li.window.origin.x = out.display.minX();
            left = li.axFrame.minX();
            right = li.axFrame.maxX();
        }
        if (s.knobs.parked.count(appKey(s.app(it.pid)->spec))) {
            li.state = ItemState::Parked;
            li.axFrame = {left, P - 24, li.width, 24};
            li.window = {left - it.spacing / 2, P - 24, li.width + it.spacing, 24};
            li.windowOnScreen = li.width > 0;
            continue;
        }
        if (left < out.display.minX() - 1 && right > out.display.minX() && right <= out.display.maxX() &&
            out.height > 0)
            li.state = ItemState::PartlyOnScreen;
        else if (left < out.display.minX() - 1 || left >= out.display.maxX() || out.height <= 0)
            li.state = ItemState::OffScreen;
        else if (out.hasDeadZone && left >= out.deadMinX && right <= out.deadMaxX)
            li.state = ItemState::DeadZone;
        else
            li.state = ItemState::OnBar;
        li.windowOnScreen = li.width > 0 && li.state != ItemState::OffScreen;
        li.drawn = isHittable(li.state) && li.width > 0;
    }
    out.items = std::move(order);
    return out;
}

} // namespace platform::ws
