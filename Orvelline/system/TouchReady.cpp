#include "Orvelline/system/TouchReady.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <typeindex>
#include <typeinfo>
#include <utility>

#include "platform/fs/Fs.hpp"
#include "platform/intl/Scalars.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Control.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace orv::TouchReady {

namespace ui = platform::ui;
using platform::Point;
using ui::EventType;

namespace {

// The page learns that a finger is in use; nothing from an event goes in.
constexpr const char* kTouchScript =
    "document.documentElement.classList.add('touch-ready');window.__touchReadyFingerAt=Date.now();";
constexpr double kWheelQuietSeconds = 0.15;
constexpr double kThrottleSeconds = 1.0;

struct TouchState {
    std::optional<ui::MonitorToken> monitor;
    std::optional<ui::Event> held;
    Point heldAt{};
    std::weak_ptr<ui::Window> heldWindow;
    Point lastDragPoint{};
    std::optional<platform::TimerId> timer;
    bool consumed = false;
    std::weak_ptr<ui::View> scrolling;
    std::weak_ptr<ui::View> webScrolling;
    double lastScrollEvent = -std::numeric_limits<double>::infinity();
    std::set<int64_t> replaying;
    // View classes switched to take a finger's first press.
    std::set<std::type_index> patched;
    std::map<std::string, double> lastLines;
};

TouchState& touchState() {
    static TouchState s;
    return s;
}

// One serial queue keeps the lines in order and the size check with its write.
platform::SerialQueue& logQueue() {
    static auto* queue = new platform::SerialQueue("touch.log", platform::QoS::Utility);
    return *queue;
}

std::string boolWord(bool on) { return on ? "true" : "false"; }

bool isScrollerOrText(const ui::View& v) {
    const std::string name = v.className();
    return name == "NSScroller" || name.rfind("NSText", 0) == 0 || name.find("WKWebView") != std::string::npos;
}

void invalidateTimer() {
    if (auto id = std::exchange(touchState().timer, std::nullopt)) platform::MainLoop::cancel(*id);
}

std::string isoNow() {
    const double wall = platform::Clock::wall();
    const std::time_t seconds = std::time_t(std::floor(wall));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

void writeLine(const std::string& path, const std::string& line) {
    const std::string folder = platform::fs::dirName(path);
    (void)platform::fs::makeDirs(platform::fs::dirName(folder));
    const int dir = platform::fs::openPrivateDir(folder);
    if (dir < 0) return;
    const std::string name = platform::fs::baseName(path);
    struct stat st{};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) &&
        (S_ISLNK(st.st_mode) || size_t(st.st_size) > kLogRestartBytes))
        (void)unlinkat(dir, name.c_str(), 0);
    const int fd = openat(dir, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(dir);
    if (fd < 0) return;
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= size_t(n);
    }
    ::close(fd);
}

void longPress() {
    auto& s = touchState();
    s.timer.reset();
    auto window = s.heldWindow.lock();
    if (!s.held || !window) return;
    const ui::Event held = *std::exchange(s.held, std::nullopt);
    s.consumed = true;
    auto make = [&](EventType type) {
        ui::Event e = ui::Event::mouse(type, held.location, window, held.modifierFlags, 1);
        e.timestamp = platform::Clock::uptime();
        e.eventNumber = held.eventNumber + kLongPressNumberOffset;
        e.pressure = 1.0;
        return e;
    };
    const ui::Event down = make(EventType::RightMouseDown);
    const ui::Event up = make(EventType::RightMouseUp);
    log("touch.longpress view=" + className(hitView(held)) + " -> rightMouseDown");
    window->sendEvent(down);
    window->sendEvent(up);
}

} // namespace

std::string sanitized(const std::string& text) {
    std::u32string kept;
    for (char32_t c : platform::intl::scalars(text)) {
        if (kept.size() >= 48) break;
        if (c == U'_' || c == U'-' || platform::intl::isLetterOrNumber(c)) kept.push_back(c);
    }
    return platform::intl::utf8(kept);
}

void install(const std::string& app, bool longPress, bool drag) {
    if (installed) return;
    installed = true;
    appName = app;
    longPressMenus = longPress;
    dragScroll = drag;
    touchState().monitor = ui::EventMonitor::addLocal(
        ui::mask::leftMouseDown | ui::mask::leftMouseUp | ui::maskOf(EventType::LeftMouseDragged) | ui::mask::scrollWheel,
        [](const ui::Event& e) { return handle(e); });
    log("touch.install app=" + sanitized(app) + " longPress=" + boolWord(longPress) + " dragScroll=" + boolWord(drag));
}

bool isTouch(const std::optional<ui::Event>& event) {
    if (!event) return false;
    switch (event->type) {
    case EventType::LeftMouseDown:
    case EventType::LeftMouseUp:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDown:
    case EventType::RightMouseUp:
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp:
    case EventType::OtherMouseDragged:
    case EventType::MouseMoved: break;
    default: return false;
    }
    return event->subtype == kSubtypeTouch || event->subtype == kSubtypeTabletPoint;
}

ui::View* hitView(const ui::Event& event) {
    auto window = event.windowPtr();
    if (!window || !window->contentView()) return nullptr;
    ui::View* content = window->contentView().get();
    if (ui::View* frame = content->superview())
        if (ui::View* hit = frame->hitTest(event.location)) return hit;
    return window->hitTest(event.location);
}

ui::View* webView(const ui::Event& event) {
    for (ui::View* v = hitView(event); v; v = v->superview())
        if (v->className().find("WKWebView") != std::string::npos) return v;
    return nullptr;
}

ui::ScrollView* scrollTarget(const ui::Event& event) {
    for (ui::View* v = hitView(event); v; v = v->superview()) {
        // A table is a list the finger scrolls, not a control it presses.
        const bool control = dynamic_cast<ui::Control*>(v) && !dynamic_cast<ui::TableView*>(v);
        if (control || isScrollerOrText(*v)) return nullptr;
        if (auto* scrollView = dynamic_cast<ui::ScrollView*>(v)) return scrollView;
    }
    return nullptr;
}

std::string className(const ui::View* view) {
    if (!view) return "none";
    std::string name = view->className();
    // The last part of a qualified name ("a.B", "a::B").
    for (const char* sep : {"::", "."}) {
        const size_t at = name.rfind(sep);
        if (at != std::string::npos) name = name.substr(at + std::strlen(sep));
    }
    if (name.empty()) name = "view";
    return sanitized(name);
}

std::string windowDescription(const ui::Event& event) {
    auto window = event.windowPtr();
    if (!window) return "none";
    auto& app = ui::Application::shared();
    if (window->isKey() && app.isActive()) return "key";
    if (auto* panel = dynamic_cast<ui::Panel*>(window.get())) return panel->isNonactivating() ? "nonactivating-panel" : "panel";
    return "inactive";
}

std::optional<ui::Event> handle(const ui::Event& event) {
    auto& s = touchState();
    if (event.type == EventType::ScrollWheel) {
        s.lastScrollEvent = platform::Clock::uptime();
        return event;
    }
    if (s.replaying.erase(event.eventNumber)) return event;
    if (isTouch(event)) {
        const Point at = event.location;
        switch (event.type) {
        case EventType::LeftMouseDown: {
            reset();
            s.replaying.clear();
            // A finger on an inactive window also clicks: the view's class
            // takes a touch's first press from now on, and answers as before
            // for a mouse.
            if (ui::View* hit = hitView(event); hit && s.patched.insert(typeid(*hit)).second)
                ui::View::setAcceptsFirstMouseForTouch(typeid(*hit), true);
            if (ui::View* web = webView(event)) (void)web->evaluateJavaScript(kTouchScript);
            if (longPressMenus || dragScroll) {
                s.held = event;
                s.heldAt = at;
                s.lastDragPoint = at;
                s.heldWindow = event.window;
                if (longPressMenus) s.timer = platform::MainLoop::postAfter(longPressSeconds, [] { longPress(); });
                return std::nullopt;
            }
            log("touch.down view=" + className(hitView(event)) + " window=" + windowDescription(event));
            return event;
        }
        case EventType::LeftMouseDragged: {
            if (s.consumed) return std::nullopt;
            if (auto view = s.scrolling.lock()) {
                scroll(static_cast<ui::ScrollView&>(*view), at);
                return std::nullopt;
            }
            if (auto view = s.webScrolling.lock()) {
                wheel(*view, at, 2, event.windowPtr().get());
                return std::nullopt;
            }
            if (!s.held) return event;
            if (std::hypot(at.x - s.heldAt.x, at.y - s.heldAt.y) <= slop) return std::nullopt;
            invalidateTimer();
            const ui::Event held = *s.held;
            if (dragScroll && platform::Clock::uptime() - s.lastScrollEvent > kWheelQuietSeconds) {
                if (ui::ScrollView* target = scrollTarget(held)) {
                    s.scrolling = target->weak_from_this();
                    s.held.reset();
                    log("touch.scroll view=" + className(hitView(held)));
                    scroll(*target, at);
                    return std::nullopt;
                }
                if (ui::View* web = webView(held)) {
                    s.webScrolling = web->weak_from_this();
                    s.held.reset();
                    log("touch.scroll view=WKWebView");
                    wheel(*web, at, 1, event.windowPtr().get());
                    return std::nullopt;
                }
            }
            log("touch.drag view=" + className(hitView(held)) + " window=" + windowDescription(held));
            replay({held, event});
            s.held.reset();
            return std::nullopt;
        }
        case EventType::LeftMouseUp: {
            invalidateTimer();
            if (auto view = s.webScrolling.lock()) {
                wheel(*view, at, 4, event.windowPtr().get());
                reset();
                return std::nullopt;
            }
            if (s.consumed || s.scrolling.lock()) {
                reset();
                return std::nullopt;
            }
            if (!s.held) return event;
            const ui::Event held = *s.held;
            log("touch.tap view=" + className(hitView(held)) + " window=" + windowDescription(held) +
                " clicks=" + std::to_string(held.clickCount));
            replay({held, event});
            s.held.reset();
            return std::nullopt;
        }
        default: return event;
        }
    }
    if (event.type == EventType::LeftMouseDown && event.subtype != 0)
        log("touch.other subtype=" + std::to_string(event.subtype));
    return event;
}

void scroll(ui::ScrollView& view, Point point) {
    auto& s = touchState();
    const Point previous = s.lastDragPoint;
    s.lastDragPoint = point;
    ui::View* document = view.documentView();
    if (!document) return;
    const Point origin = view.clipOrigin();
    const platform::Size clip = view.clipRect().size;
    const double maxX = std::max(0.0, document->frame().width() - clip.width);
    const double maxY = std::max(0.0, document->frame().height() - clip.height);
    const double dy = point.y - previous.y;
    const double x = std::clamp(origin.x - (point.x - previous.x), 0.0, maxX);
    const double y = std::clamp(document->isFlipped() ? origin.y + dy : origin.y - dy, 0.0, maxY);
    view.scrollClipTo({x, y});
}

void wheel(ui::View& view, Point point, int phase, ui::Window* window) {
    if (!window) return;
    auto& s = touchState();
    const Point previous = s.lastDragPoint;
    s.lastDragPoint = point;
    const auto vertical = int32_t(std::lround(previous.y - point.y));
    const auto horizontal = int32_t(std::lround(point.x - previous.x));
    const Point screen = window->convertPointToScreen(point);
    ui::Event e = ui::Event::scroll(screen, horizontal, vertical, window->weak_from_this().lock(), true);
    e.location = point;
    e.scrollPhase = phase;
    (void)view.scrollWheel(e);
}

void replay(const std::vector<ui::Event>& events) {
    for (const auto& e : events) {
        touchState().replaying.insert(e.eventNumber);
        ui::Application::shared().postEvent(e, false);
    }
}

void reset() {
    auto& s = touchState();
    invalidateTimer();
    s.held.reset();
    s.heldWindow.reset();
    s.scrolling.reset();
    s.webScrolling.reset();
    s.consumed = false;
}

void log(const std::string& text) {
    auto& s = touchState();
    const std::string kind = text.substr(0, text.find(' '));
    const double now = platform::Clock::uptime();
    if (kind == "touch.scroll" || kind == "touch.drag") {
        auto last = s.lastLines.find(kind);
        if (last != s.lastLines.end() && now - last->second < kThrottleSeconds) return;
    }
    s.lastLines[kind] = now;
    const std::string line = isoNow() + " " + text + "\n";
    logQueue().async([path = logPath(), line] { writeLine(path, line); });
}

std::string logPath() { return platform::fs::home() + "/Library/Logs/" + sanitized(appName) + "/touch.log"; }

void flushLogForTests() {
    logQueue().sync([] {});
}

void resetForTests() {
    flushLogForTests();
    reset();
    auto& s = touchState();
    if (s.monitor) ui::EventMonitor::remove(*s.monitor);
    for (const auto& cls : s.patched) ui::View::setAcceptsFirstMouseForTouch(cls, false);
    s = TouchState{};
    installed = false;
    appName = "App";
    longPressSeconds = 0.5;
    slop = 8;
    longPressMenus = true;
    dragScroll = true;
}

} // namespace orv::TouchReady
