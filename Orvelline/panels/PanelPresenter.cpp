#include "Orvelline/panels/PanelPresenter.hpp"

#include <cxxabi.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/host/Processes.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

using namespace platform;
using ui::Popover;

namespace {

std::string whole(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

std::string rectText(const Rect& r) {
    return whole(r.minX()) + "," + whole(r.minY()) + " " + whole(r.size.width) + "x" + whole(r.size.height);
}

std::string pointText(Point p) { return whole(p.x) + "," + whole(p.y); }

// minX <= x < maxX and minY <= y <= maxY.
bool holds(const Rect& r, Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
}

void timingLine(const std::string& id, const std::string& detail) {
    EventLog::record(id, detail, PanelPresenter::timingLogPath());
}

std::optional<std::string> screenNameHolding(Point p) {
    for (const auto& s : ui::Screen::screens())
        if (holds(s.frame(), p)) return s.localizedName();
    return std::nullopt;
}

} // namespace

PanelPresenter& PanelPresenter::shared() {
    static auto* presenter = new PanelPresenter();
    return *presenter;
}

void PanelPresenter::opensOnPress(ui::Button* button) {
    assertMain("PanelPresenter::opensOnPress");
    if (button) button->sendActionOn = ui::mask::leftMouseDown;
}

std::string PanelPresenter::timingLogPath() { return SUPPORT_DIR + "/panel-timing.log"; }

std::optional<double> PanelPresenter::currentEventTime() {
    const auto& e = ui::Application::shared().currentEvent();
    if (!e) return std::nullopt;
    return e->timestamp;
}

// ---- Pure rules --------------------------------------------------------------------

PanelPresenter::PressResult PanelPresenter::press(bool shown, bool sameItemAsOpen, std::optional<double> sinceOpen,
                                                  bool sameItemAsClosed, double sinceClose) {
    if (shown) {
        if (!sameItemAsOpen) return PressResult::open;
        return sinceOpen && *sinceOpen < doubleClickWindow ? PressResult::keepOpen : PressResult::closeOnly;
    }
    if (sameItemAsClosed && sinceClose < toggleOffWindow) return PressResult::ignoreToggleOff;
    return PressResult::open;
}

std::optional<Rect> PanelPresenter::clickedBarRect(const Rect& button, Point click,
                                                   const std::vector<ScreenFrames>& screens) {
    if (screens.empty()) return std::nullopt;
    const ScreenFrames* clickScreen = nullptr;
    for (const auto& s : screens)
        if (holds(s.frame, click)) {
            clickScreen = &s;
            break;
        }
    if (!clickScreen) return std::nullopt;
    const Point centre{button.midX(), button.midY()};
    const ScreenFrames* buttonScreen = nullptr;
    for (const auto& s : screens)
        if (holds(s.frame, centre)) {
            buttonScreen = &s;
            break;
        }
    const Rect& primary = screens.front().frame;
    if (buttonScreen && buttonScreen->frame == clickScreen->frame && clickScreen->frame == primary) return std::nullopt;

    const double width = std::max(button.size.width, 20.0);
    const double bar = clickScreen->frame.maxY() - clickScreen->visible.maxY();
    const double height = bar >= 20 && bar <= 60 ? bar : std::max(button.size.height, 24.0);
    double x = buttonScreen ? clickScreen->frame.maxX() - (buttonScreen->frame.maxX() - button.maxX()) - width
                            : click.x - width / 2;
    if (click.x < x - 4 || click.x > x + width + 4) x = click.x - width / 2;
    x = std::max(x, clickScreen->frame.minX());
    x = std::min(x, clickScreen->frame.maxX() - width);
    return Rect{x, clickScreen->frame.maxY() - height, width, height};
}

std::vector<std::string> PanelPresenter::coveredBy(const Rect& panel, int panelLayer, int32_t ownPID,
                                                   const std::vector<ScreenWindow>& windows) {
    const Point centre{panel.midX(), panel.midY()};
    std::vector<std::string> out;
    for (const auto& w : windows) {
        if (w.pid == ownPID || w.layer <= panelLayer || !(w.alpha > 0)) continue;
        if (!(centre.x >= w.rect.minX() && centre.x <= w.rect.maxX() && centre.y >= w.rect.minY() &&
              centre.y <= w.rect.maxY()))
            continue;
        out.push_back(w.owner + " (layer " + std::to_string(w.layer) + ")");
    }
    return out;
}

std::vector<std::string> PanelPresenter::coveringNow(const ui::Window& window) {
    const auto screens = ui::Screen::screens();
    if (screens.empty()) return {};
    const auto list = ws::WindowServer::shared().windows(ws::kWindowListOnScreenOnly);
    const Rect f = window.frame();
    const Rect inList{f.minX(), screens.front().frame().maxY() - f.maxY(), f.size.width, f.size.height};
    std::vector<ScreenWindow> windows;
    for (const auto& w : list)
        windows.push_back({w.ownerName.empty() ? "?" : w.ownerName, w.ownerPid, w.layer, w.bounds, w.alpha});
    return coveredBy(inList, window.level(), int32_t(::getpid()), windows);
}

std::string PanelPresenter::name(const ui::View& view) {
    if (!view.identifier().empty()) return view.identifier();
    int status = 0;
    const char* mangled = typeid(view).name();
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string full = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    const size_t colon = full.rfind("::");
    std::string last = colon == std::string::npos ? full : full.substr(colon + 2);
    return last.empty() ? "panel" : last;
}

void PanelPresenter::timing(const std::string& kind, const std::string& panelName, double ms) {
    const std::string whole = std::to_string(long(ms));
    timingLine("panel." + kind, panelName + " " + whole + " ms from the click");
    if (ms > slowOpenMs) EventLog::record("panel.slow", panelName + " " + kind + " took " + whole + " ms from the click");
}

// ---- Opening ------------------------------------------------------------------------

void PanelPresenter::present(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::StatusBarButton>& button) {
    assertMain("PanelPresenter::present");
    if (!view) return;
    const double now = Clock::uptime();
    const bool shown = isShown();
    const bool sameAsOpen = openButton_.lock() == button;
    const bool sameAsClosed = closedButton_.lock() == button;

    if (shown && sameAsOpen) {
        if (openedAt_ && now - *openedAt_ < doubleClickWindow) return; // the second half of a double-click
        closingClickAt_ = currentEventTime();
        popover_->performClose();
        return;
    }
    if (shown) {
        closingClickAt_ = currentEventTime();
        auto old = popover_;
        old->shouldClose = nullptr;
        old->didShow = nullptr;
        old->didClose = nullptr;
        finishClose(old);
        old->close();
    } else if (sameAsClosed && now - closedAt_ < toggleOffWindow) {
        return; // the press that just closed this item's panel
    }
    if (!button) {
        timingLine("panel.noitem", name(*view) + ": the click came to no menu-bar button, so nothing opened");
        return;
    }

    auto popover = Popover::make();
    popover->setContentView(view);
    popover->setContentSize(view->frame().size);
    popover->behavior = ui::PopoverBehavior::Transient;
    popover->animates = false;
    popover->shouldClose = [this](Popover& p) { return shouldClose(p); };
    popover->didShow = [this](Popover& p) { didShow(p); };
    popover->didClose = [this](Popover& p) { didClose(p); };

    openingClickAt_ = currentEventTime().value_or(Clock::uptime());
    if (stallOpenSpan_) StallLedger::end(*stallOpenSpan_, false); // an earlier opening never showed
    stallOpenSpan_.reset();
    if (const StallSpan span = StallLedger::begin("panel.open"); span.id != 0) stallOpenSpan_ = span;

    openName_ = name(*view);
    redraws_ = resizes_ = 0;
    lastChangeAt_.reset();
    if (anchorWindow_) anchorWindow_->orderOut();
    anchorWindow_.reset();

    // Where everything is, for the timing log.
    auto& app = ui::Application::shared();
    ui::Window* buttonWindow = button->window();
    const Rect buttonRect = buttonWindow ? button->convertRectToScreen(button->bounds()) : Rect{};
    const auto screens = ui::Screen::screens();
    const Point pointer = app.mouseLocation();
    const auto& event = app.currentEvent();
    std::optional<Point> click;
    std::string eventWindowFrame = "none";
    if (event) {
        if (auto w = event->windowPtr()) {
            click = w->convertPointToScreen(event->location);
            eventWindowFrame = rectText(w->frame());
        }
    }
    std::string buttonScreen = "none";
    if (buttonWindow)
        if (auto s = buttonWindow->screen()) buttonScreen = s->localizedName();
    timingLine("panel.where", openName_ + ": event " + (event ? std::to_string(int(event->type)) : "none") + " at " +
                                  (click ? pointText(*click) : "?") + " in window " + eventWindowFrame + ";" +
                                  " pointer " + pointText(pointer) + "; button " + rectText(buttonRect) +
                                  " in window " + (buttonWindow ? rectText(buttonWindow->frame()) : "none") +
                                  " on screen " + buttonScreen);

    // A click on some display's bar: the anchor goes where the click was
    // when the button's own position cannot be trusted there.
    bool onABar = false;
    std::vector<ScreenFrames> frames;
    for (const auto& s : screens) {
        frames.push_back({s.frame(), s.visibleFrame()});
        const Rect f = s.frame();
        if (!onABar && pointer.x >= f.minX() && pointer.x < f.maxX() && pointer.y <= f.maxY() &&
            pointer.y >= std::min(f.maxY() - 24, s.visibleFrame().maxY()) - 2)
            onABar = true;
    }
    std::optional<Rect> anchor = onABar ? clickedBarRect(buttonRect, pointer, frames) : std::nullopt;
    if (anchor) {
        auto panel = ui::Panel::make(*anchor, ui::style::nonactivatingPanel);
        panel->setOpaque(false);
        panel->setBackgroundColor(Color::clear());
        panel->setHasShadow(false);
        panel->setIgnoresMouseEvents(true);
        panel->setLevel(ui::level::status);
        panel->setCollectionBehavior(337);
        panel->setReleasedWhenClosed(false);
        panel->setFrame(*anchor, false);
        panel->orderFrontRegardless();
        const auto anchorScreen = screenNameHolding({anchor->midX(), anchor->midY()});
        const auto buttonOn = screenNameHolding({buttonRect.midX(), buttonRect.midY()});
        timingLine("panel.screen", openName_ + ": opened on " + anchorScreen.value_or("?") +
                                       ", where the click was; the button sits on " + buttonOn.value_or("none"));
        anchorWindow_ = panel;
        popover->show(panel->contentView()->bounds(), panel->contentView(), ui::RectEdge::MinY);
    } else {
        popover->show(button->bounds(), button, ui::RectEdge::MinY);
    }

    raise(*popover);
    popover_ = popover;
    openButton_ = button;
    openedAt_ = Clock::uptime();
    installMonitors();
    watchItemLeaving();
}

void PanelPresenter::watchItemLeaving() {
    auto& center = NotificationCenter::defaultCenter();
    if (leaveToken_) center.removeObserver(*leaveToken_);
    leaveToken_ = center.addObserver(ui::note::statusItemDidLeave, Delivery::PostingThread, [](const Notification& n) {
        PanelPresenter& self = shared();
        const auto* button = std::get_if<const void*>(&n.object);
        const auto open = self.openButton_.lock();
        if (!button || !open || *button != static_cast<const void*>(open.get()) || !self.popover_) return;
        timingLine("panel.itemleft", self.openName_ + ": its item left the bar, so it closed");
        auto popover = self.popover_;
        popover->close();
    });
}

void PanelPresenter::installMonitors() {
    removeMonitors();
    auto close = [](const ui::Event& e) {
        PanelPresenter& self = shared();
        if (!self.popover_) return;
        self.closingClickAt_ = e.timestamp;
        self.popover_->performClose();
    };
    outsideClickMonitors_.push_back(ui::EventMonitor::addGlobal(ui::mask::anyMouseDown, close));
    outsideClickMonitors_.push_back(
        ui::EventMonitor::addLocal(ui::mask::anyMouseDown, [close](const ui::Event& e) -> std::optional<ui::Event> {
            PanelPresenter& self = shared();
            auto own = self.popover_ ? self.popover_->window() : nullptr;
            auto w = e.windowPtr();
            if (!w || !own || w.get() != own.get()) close(e);
            return e;
        }));
}

void PanelPresenter::removeMonitors() {
    for (const auto& t : outsideClickMonitors_) ui::EventMonitor::remove(t);
    outsideClickMonitors_.clear();
}

void PanelPresenter::resizeToFit(const ui::View& view) {
    if (!isShown() || popover_->contentView().get() != &view) return;
    ++redraws_;
    lastChangeAt_ = Clock::uptime();
    if (!(popover_->contentSize() == view.frame().size)) ++resizes_;
    popover_->setContentSize(view.frame().size);
}

bool PanelPresenter::shouldClose(Popover&) {
    const auto& e = ui::Application::shared().currentEvent();
    if (!e || e->type != ui::EventType::LeftMouseDown) return true;
    auto button = openButton_.lock();
    auto w = e->windowPtr();
    if (!button || !w || w.get() != button->window()) return true;
    if (openedAt_ && Clock::uptime() - *openedAt_ < doubleClickWindow) {
        closingClickAt_.reset();
        return false;
    }
    return true;
}

void PanelPresenter::didShow(Popover& p) {
    if (auto w = p.window()) {
        const Rect f = w->frame();
        std::string screen = "?";
        for (const auto& s : ui::Screen::screens())
            if (s.frame().intersects(f) && holds(s.frame(), {f.midX(), f.maxY() - 1})) {
                screen = s.localizedName();
                break;
            }
        raise(p);
        const auto covering = coveringNow(*w);
        std::string above;
        for (const auto& c : covering) above += (above.empty() ? "" : ", ") + c;
        timingLine("panel.landed", openName_ + ": " + rectText(f) + " on " + screen + ";" + " level " +
                                       std::to_string(w->level()) + "; above it: " + (above.empty() ? "nothing" : above));
        if (!covering.empty()) EventLog::record("panel.covered", openName_ + ": clicks inside it go to " + above);
    }
    if (openingClickAt_) {
        const double ms = (Clock::uptime() - *openingClickAt_) * 1000;
        openingClickAt_.reset();
        lastOpenMs_ = ms;
        timing("open", openName_, ms);
        if (stallOpenSpan_) {
            StallLedger::end(*stallOpenSpan_, true);
            stallOpenSpan_.reset();
        }
    }
}

void PanelPresenter::didClose(Popover& p) {
    if (popover_ && popover_.get() != &p) return; // a stale close
    finishClose(p.shared_from_this());
}

void PanelPresenter::finishClose(const std::shared_ptr<Popover>& popover) {
    closedAt_ = Clock::uptime();
    closedButton_ = openButton_;
    openButton_.reset();
    if (closingClickAt_) {
        const auto& content = popover ? popover->contentView() : nullptr;
        timing("close", content ? name(*content) : "panel", (closedAt_ - *closingClickAt_) * 1000);
        closingClickAt_.reset();
    }
    if (openedAt_) {
        std::string detail = openName_ + ": " + std::to_string(redraws_) + " redraw(s), " + std::to_string(resizes_) +
                             " size change(s)";
        if (lastChangeAt_)
            detail += ", the last " + std::to_string(long((*lastChangeAt_ - *openedAt_) * 1000)) + " ms after it opened";
        detail += "; open " + std::to_string(long(closedAt_ - *openedAt_)) + " s";
        timingLine("panel.settle", detail);
        openedAt_.reset();
    }
    popover_.reset();
    if (anchorWindow_) anchorWindow_->orderOut();
    anchorWindow_.reset();
    removeMonitors();
    // A closed panel's views and pictures are freed by now or soon after
    // (its last picture on the encoding queue): the pages they held go back,
    // so every panel opened does not leave its memory behind.
    platform::MainLoop::postAfter(1, [] { platform::dispatchGlobal(platform::QoS::Background, [] {
        platform::host::relieveMemoryPressure();
    }); });
}

void PanelPresenter::raise(Popover& p) {
    if (auto w = p.window(); w && w->level() < panelLevel) w->setLevel(panelLevel);
}

void PanelPresenter::resetForTests() {
    if (popover_) {
        auto p = popover_;
        p->shouldClose = nullptr;
        p->didShow = nullptr;
        p->didClose = nullptr;
        p->close();
    }
    popover_.reset();
    removeMonitors();
    if (leaveToken_) NotificationCenter::defaultCenter().removeObserver(*leaveToken_);
    leaveToken_.reset();
    if (anchorWindow_) anchorWindow_->orderOut();
    anchorWindow_.reset();
    if (stallOpenSpan_) StallLedger::end(*stallOpenSpan_, false);
    stallOpenSpan_.reset();
    closedAt_ = 0;
    lastOpenMs_.reset();
    openingClickAt_.reset();
    openName_ = "panel";
    openedAt_.reset();
    redraws_ = resizes_ = 0;
    lastChangeAt_.reset();
    openButton_.reset();
    closedButton_.reset();
    closingClickAt_.reset();
}

} // namespace orv
