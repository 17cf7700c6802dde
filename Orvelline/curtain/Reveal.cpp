#include "Orvelline/curtain/Reveal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/barstate/RowPanelHooks.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/events/Events.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

using platform::Point;
using platform::Rect;

namespace RevealTrigger {

namespace {
bool flag(const char* key) {
    auto v = platform::Defaults::standard().get(key);
    return v && v->isBool() ? *v->asBool() : true;
}
} // namespace

bool clickEmptySpace() { return flag(clickKey); }
bool scrollInMenuBar() { return flag(scrollKey); }
bool secondRow() { return flag(secondRowKey); }

double appMenuMargin() {
    const double v = platform::Defaults::standard().getDouble(marginKey);
    return v > 0 ? v : defaultMargin;
}

bool shouldAct(int64_t clickCount, double since) { return since >= clickDebounce && clickCount < 2; }

bool isInMenuBar(Point p, const Rect& screen, double thickness) {
    return p.y >= screen.maxY() - thickness && p.y <= screen.maxY() && p.x >= screen.minX() && p.x <= screen.maxX();
}

bool isEmptySpace(double x, const std::vector<double>& itemXs, double margin) {
    if (x < margin) return false;
    double leftmost = 0;
    bool any = false;
    for (double i : itemXs) {
        if (i <= -1) continue; // behind the curtain: takes no room
        leftmost = any ? std::min(leftmost, i) : i;
        any = true;
    }
    if (!any) return true;
    return x < leftmost - itemGap;
}

std::optional<bool> scrollUp(double deltaY, double deltaX) {
    if (!(std::abs(deltaY) > scrollThreshold) && !(std::abs(deltaX) > scrollThreshold)) return std::nullopt;
    // A trackpad swipe nearly always drifts sideways: the dominant axis decides.
    const double dominant = std::abs(deltaY) >= std::abs(deltaX) ? deltaY : deltaX;
    return dominant > 0;
}

} // namespace RevealTrigger

RevealWatcher::~RevealWatcher() { stop(); }

void RevealWatcher::stop() {
    if (clickMonitor_) platform::events::removeGlobalMonitor(*clickMonitor_);
    if (scrollMonitor_) platform::events::removeGlobalMonitor(*scrollMonitor_);
    clickMonitor_.reset();
    scrollMonitor_.reset();
}

void RevealWatcher::sync() {
    stop();
    if (!Permissions::canListIcons()) return;
    std::weak_ptr<RevealWatcher> weak = weak_from_this();
    using platform::events::EventType;
    using platform::events::maskBit;
    if (RevealTrigger::clickEmptySpace())
        clickMonitor_ = platform::events::addGlobalMonitor(maskBit(EventType::LeftMouseDown),
                                                           [weak](const platform::events::Event& e) {
                                                               if (auto self = weak.lock()) self->handleClick(e);
                                                           });
    if (RevealTrigger::scrollInMenuBar())
        scrollMonitor_ = platform::events::addGlobalMonitor(maskBit(EventType::ScrollWheel),
                                                            [weak](const platform::events::Event& e) {
                                                                if (auto self = weak.lock()) self->handleScroll(e);
                                                            });
}

std::optional<Rect> RevealWatcher::inMenuBar(Point global) const {
    auto screens = platform::ws::WindowServer::shared().screens();
    if (screens.empty()) return std::nullopt;
    const double primaryMaxY = screens.front().frame.maxY();
    const Point cocoa{global.x, primaryMaxY - global.y};
    const double thickness = platform::ui::StatusBar::system().thickness();
    for (auto& s : screens)
        if (RevealTrigger::isInMenuBar(cocoa, s.frame, thickness)) return s.frame;
    return std::nullopt;
}

void RevealWatcher::handleClick(const platform::events::Event& e) {
    const double now = platform::Clock::uptime();
    if (!RevealTrigger::shouldAct(e.clickState, now - lastClickFired_)) return;
    const Point p = platform::ws::WindowServer::shared().pointer();
    auto screen = inMenuBar(p);
    if (!screen) return;
    const Pending click{p, *screen};
    if (judging_) {
        pending_ = click;
        return;
    }
    if (now - cachedAt_ <= 2) {
        judge(click);
        return;
    }
    judging_ = true;
    std::weak_ptr<RevealWatcher> weak = weak_from_this();
    Census::walkOffMain([weak, click](std::optional<Census::Walk> walk) {
        auto self = weak.lock();
        if (!self) return;
        self->judging_ = false;
        auto pending = self->pending_;
        self->pending_.reset();
        if (!walk || walk->items.empty()) return;
        self->cachedXs_.clear();
        for (auto& i : Census::placed(walk->items))
            if (!i.ours) self->cachedXs_.push_back(i.x);
        self->cachedAt_ = platform::Clock::uptime();
        self->judge(click);
        if (pending) self->judge(*pending);
    });
}

void RevealWatcher::judge(const Pending& click) {
    const double now = platform::Clock::uptime();
    if (!RevealTrigger::isEmptySpace(click.p.x, cachedXs_, RevealTrigger::appMenuMargin())) return;
    if (now - lastClickFired_ < RevealTrigger::clickDebounce) return;
    lastClickFired_ = now;
    perform(RevealRouting::forClick(RevealTrigger::secondRow()), click.screen);
}

void RevealWatcher::handleScroll(const platform::events::Event& e) {
    auto screen = inMenuBar(platform::ws::WindowServer::shared().pointer());
    if (!screen) return;
    auto up = RevealTrigger::scrollUp(e.scrollPointDeltaY, e.scrollPointDeltaX);
    if (!up) return;
    perform(RevealRouting::forScroll(*up, RevealTrigger::secondRow()), *screen);
}

namespace {
// The application's screen for a bar's screen frame: the one with that
// frame, else the one holding most of it, else the main screen.
std::optional<platform::ui::Screen> appScreen(const Rect& frame) {
    for (auto& s : platform::ui::Screen::screens())
        if (s.frame() == frame) return s;
    if (auto s = platform::ui::Screen::containing(frame)) return s;
    return platform::ui::Screen::main();
}
} // namespace

void RevealWatcher::perform(RevealAction action, const Rect& screen) {
    switch (action) {
    case RevealAction::toggleRow:
        if (auto s = appScreen(screen))
            RowPanelHooks::toggleOn(*s, (platform::ws::WindowServer::shared().modifierFlags() &
                                         platform::events::kFlagOption) != 0);
        return;
    case RevealAction::openRow:
        if (auto s = appScreen(screen)) RowPanelHooks::showOn(*s, false);
        return;
    case RevealAction::closeRow: RowPanelHooks::hidePanel(); return;
    case RevealAction::toggleBar: setCollapsed(!Curtain::collapsed()); return;
    case RevealAction::expandBar:
        if (!Curtain::collapsed()) return;
        Curtain::setCollapsed(false, StageCause::gesture);
        Curtain::nextExpandIsPeek = true;
        Stats::record("icons.show");
        if (SettingsBridge::syncHide) SettingsBridge::syncHide();
        return;
    case RevealAction::collapseBar:
        if (Curtain::collapsed()) return;
        Curtain::setCollapsed(true, StageCause::gesture);
        Stats::record("icons.hide");
        if (SettingsBridge::syncHide) SettingsBridge::syncHide();
        return;
    }
}

void RevealWatcher::setCollapsed(bool collapsed) {
    if (collapsed == Curtain::collapsed()) return;
    Curtain::setCollapsed(collapsed, StageCause::gesture);
    if (!collapsed) {
        Curtain::nextExpandIsPeek = true;
        Stats::record("icons.show");
    } else {
        Stats::record("icons.hide");
    }
    if (SettingsBridge::syncHide) SettingsBridge::syncHide();
}

// ---- Self test ----------------------------------------------------------------

int RevealSelfTest::run() {
    int failures = 0;
    auto check = [&](bool ok, const std::string& text) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", text.c_str());
        if (!ok) ++failures;
    };
    using namespace RevealTrigger;
    check(shouldAct(1, 5.0), "a single click after a quiet period acts");
    check(!shouldAct(2, 5.0), "the SECOND half of a double-click does not act");
    check(!shouldAct(3, 5.0), "nor does a triple-click's third");
    check(!shouldAct(1, 0.3), "a second single click too soon after the first does not act");
    check(shouldAct(1, 0.61), "negative control: once the debounce passes, clicking works again");
    check(platform::events::kDoubleClickInterval < clickDebounce,
          "the debounce outlasts a system double-click interval");
    const Rect screen(0, 0, 1728, 1117);
    check(isInMenuBar({800, 1105}, screen, 24), "a point in the menu bar strip is recognized");
    check(isInMenuBar({800, 1117}, screen, 24), "the very top edge counts");
    check(!isInMenuBar({800, 1090}, screen, 24), "negative control: a point just BELOW the strip does not");
    check(!isInMenuBar({800, 10}, screen, 24), "negative control: the BOTTOM of the screen is not the menu bar");
    check(!isInMenuBar({2000, 1105}, screen, 24), "negative control: a point off the right edge does not count");
    const std::vector<double> items = {900, 1000, 1100};
    check(isEmptySpace(600, items, 340), "the gap between the app menus and the first icon is empty space");
    check(!isEmptySpace(905, items, 340), "negative control: a click ON the leftmost icon is NOT empty space");
    check(!isEmptySpace(1050, items, 340), "negative control: a click between two icons is NOT empty space");
    check(!isEmptySpace(200, items, 340), "negative control: a click in the app's own menus is NEVER empty space");
    check(!isEmptySpace(893, items, 340) && isEmptySpace(880, items, 340),
          "the clearance either side of an icon is respected");
    check(isEmptySpace(600, {}, 340), "with no items on screen the whole strip past the menus is empty");
    check(isEmptySpace(600, {-30000, -29000}, 340), "negative control: off-screen items do not occupy space");
    check(!isEmptySpace(200, {}, 340), "negative control: even with no items, the app menus are still off limits");
    check(clickEmptySpace(), "click-empty-space defaults ON");
    check(scrollInMenuBar(), "scroll-in-menu-bar defaults ON");
    const double margin = appMenuMargin();
    check(margin >= 300, "the app-menu margin is generous (" + std::to_string(int64_t(std::llround(margin))) + "pt)");
    std::printf("\n");
    if (failures == 0) {
        std::printf("ALL CHECKS PASSED\n");
        return 0;
    }
    std::printf("%d FAILURE(S)\n", failures);
    return 1;
}

} // namespace orv
