#include "platform/ui/Window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/RecordedBitmap.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/RecordedFrame.hpp"
#include "platform/ui/WindowMoving.hpp"
#include "platform/ui/WindowTitlebar.hpp"

namespace platform::ui {

namespace {

int gNextWindowNumber = 1;

WindowFrameStore memoryStore() {
    auto frames = std::make_shared<std::map<std::string, std::string>>();
    return {[frames](const std::string& key) -> std::optional<std::string> {
                auto it = frames->find(key);
                if (it == frames->end()) return std::nullopt;
                return it->second;
            },
            [frames](const std::string& key, const std::string& value) { (*frames)[key] = value; }};
}

WindowFrameStore& store() {
    static WindowFrameStore s = memoryStore();
    return s;
}

// "x y w h sx sy sw sh": the window's frame, then its screen's visible
// frame. Only the first four are used; they must be finite, the size
// positive and not absurd.
// How much of a dragged window stays on its screen, across and (for an
// untitled one) down.
constexpr double kKeepOnScreen = 40;

// A frame fitted into a visible frame: no larger than it (the minimum size
// still holds) and moved inside it.
Rect fittedInto(const Rect& f, const Rect& vis, Size minSize) {
    const double w = std::max(minSize.width, std::min(f.width(), vis.width()));
    const double h = std::max(minSize.height, std::min(f.height(), vis.height()));
    const double x = std::max(vis.minX(), std::min(f.minX(), vis.maxX() - w));
    const double y = std::min(vis.maxY() - h, std::max(f.minY(), vis.minY()));
    return {x, y, w, h};
}

std::optional<Rect> parseFrame(const std::string& text) {
    std::istringstream in(text);
    double v[4];
    for (double& x : v)
        if (!(in >> x) || !std::isfinite(x)) return std::nullopt;
    if (v[2] <= 0 || v[3] <= 0 || v[2] > 100000 || v[3] > 100000) return std::nullopt;
    if (std::abs(v[0]) > 100000 || std::abs(v[1]) > 100000) return std::nullopt;
    return Rect(v[0], v[1], v[2], v[3]);
}

bool keyHasCommand(const Event& e) {
    return (e.modifierFlags & (modifier::command | modifier::control)) != 0;
}

// The title-bar looks that differ from the standard one, by window (main
// thread only, as windows are); a window's entry goes with it.
struct TitlebarLook {
    bool transparent = false;
    TitleVisibility title = TitleVisibility::visible;
};
std::map<const Window*, TitlebarLook>& titlebarLooks() {
    static std::map<const Window*, TitlebarLook> looks;
    return looks;
}
TitlebarLook titlebarLook(const Window* w) {
    const auto it = titlebarLooks().find(w);
    return it == titlebarLooks().end() ? TitlebarLook{} : it->second;
}

// The windows a drag on their background moves (main thread only).
std::set<const Window*>& movableWindows() {
    static std::set<const Window*> windows;
    return windows;
}

} // namespace

bool titlebarAppearsTransparent(const Window& window) { return titlebarLook(&window).transparent; }

void setTitlebarAppearsTransparent(Window& window, bool on) { titlebarLooks()[&window].transparent = on; }

TitleVisibility titleVisibility(const Window& window) { return titlebarLook(&window).title; }

void setTitleVisibility(Window& window, TitleVisibility visibility) { titlebarLooks()[&window].title = visibility; }

bool isMovableByWindowBackground(const Window& window) { return movableWindows().count(&window) > 0; }

void setMovableByWindowBackground(Window& window, bool on) {
    if (on) movableWindows().insert(&window);
    else movableWindows().erase(&window);
}

// ---- Life

Window::Window(Rect contentRect, unsigned styleMask)
    : number_(gNextWindowNumber++), frame_(frameRectFor(contentRect, styleMask)), style_(styleMask),
      background_(Color::windowBackground()) {
    assertMain("Window");
    content_ = std::make_shared<View>(Rect(0, 0, contentRect.width(), contentRect.height()));
    content_->setAutoresizingMask(autoresize::fill);
    content_->attachWindow(this);
    Application::shared().windowRegistered(this);
}

Window::~Window() {
    titlebarLooks().erase(this);
    movableWindows().erase(this);
    if (content_ && content_->window_ == this) content_->attachWindow(nullptr);
    Application::shared().windowGone(this);
}

std::shared_ptr<Window> Window::make(Rect contentRect, unsigned styleMask) {
    return std::make_shared<Window>(contentRect, styleMask);
}

std::shared_ptr<Window> Window::fromNotification(const Notification& n) {
    auto p = std::get_if<const void*>(&n.object);
    if (!p) return nullptr;
    Window* w = Application::shared().findRegisteredAddress(*p);
    return w ? w->weak_from_this().lock() : nullptr;
}

std::shared_ptr<Window> Window::withNumber(int windowNumber) {
    Window* w = Application::shared().findRegistered(windowNumber);
    return w ? w->weak_from_this().lock() : nullptr;
}

Rect Window::frameRectFor(const Rect& contentRect, unsigned styleMask) {
    if ((styleMask & style::titled) && !(styleMask & style::fullSizeContentView))
        return {contentRect.minX(), contentRect.minY(), contentRect.width(), contentRect.height() + titleBarHeight};
    return contentRect;
}

Rect Window::contentRectFor(const Rect& frameRect, unsigned styleMask) {
    if ((styleMask & style::titled) && !(styleMask & style::fullSizeContentView))
        return {frameRect.minX(), frameRect.minY(), frameRect.width(),
                std::max(0.0, frameRect.height() - titleBarHeight)};
    return frameRect;
}

void Window::post(const std::string& name) {
    NotificationCenter::defaultCenter().post(name, NotificationObject(static_cast<const void*>(this)));
}

// ---- Geometry

void Window::setFrame(const Rect& frame, bool) { applyFrame(frame, true); }

void Window::setFrameOrigin(Point origin) { applyFrame({origin, frame_.size}, true); }

void Window::setContentSize(Size size) {
    Rect content = contentRect();
    applyFrame(frameRectFor({content.origin, size}, style_), true);
}

void Window::applyFrame(const Rect& frame, bool notify) {
    if (frame == frame_) return;
    auto keep = weak_from_this().lock();
    const Rect old = frame_;
    frame_ = frame;
    const bool moved = old.origin != frame.origin;
    const bool resized = old.size != frame.size;
    if (resized) layoutContent();
    if (moved) {
        const double dx = frame.minX() - old.minX(), dy = frame.minY() - old.minY();
        for (auto& c : childWindows()) c->setFrameOrigin({c->frame_.minX() + dx, c->frame_.minY() + dy});
    }
    storeAutosavedFrame();
    Application::shared().windowServer().windowChanged(*this);
    if (!notify) return;
    if (moved) {
        post(note::windowDidMove);
        if (didMove) didMove(*this);
    }
    if (resized) {
        post(note::windowDidResize);
        if (didResize) didResize(*this);
    }
}

void Window::layoutContent() {
    if (!content_) return;
    Rect c = contentRect();
    content_->setFrame({0, 0, c.width(), c.height()});
}

Rect Window::contentLayoutRect() const {
    Rect c = contentRect();
    double h = c.height();
    if ((style_ & style::titled) && (style_ & style::fullSizeContentView)) h = std::max(0.0, h - titleBarHeight);
    return {0, 0, c.width(), h};
}

void Window::setMinSize(Size s) { minSize_ = s; }

void Window::center() {
    auto s = screen();
    if (!s) s = Screen::main();
    if (!s) return;
    const Rect vis = s->visibleFrame();
    const double x = vis.midX() - frame_.width() / 2;
    const double y = vis.minY() + (vis.height() - frame_.height()) * 2 / 3;
    setFrameOrigin({std::round(x), std::round(y)});
}

std::optional<Screen> Window::screen() const { return Screen::containing(frame_); }

// ---- Frame autosave

bool Window::setFrameAutosaveName(const std::string& name) {
    autosaveName_ = name;
    if (name.empty()) return false;
    bool applied = false;
    if (store().read)
        if (auto text = store().read(frameKey(name)))
            if (auto r = parseFrame(*text)) {
                Rect f = *r;
                f.size.width = std::max(f.width(), minSize_.width);
                f.size.height = std::max(f.height(), minSize_.height);
                // A frame is fitted to the screen it opens on, which may be
                // smaller or arranged otherwise than when it was stored; one on
                // no screen any more keeps its size (as far as the main
                // screen has room), centred.
                const std::optional<Screen> on = Screen::containing(f);
                if (on) {
                    applyFrame(fittedInto(f, on->visibleFrame(), minSize_), true);
                } else {
                    if (auto main = Screen::main()) f = fittedInto(f, main->visibleFrame(), minSize_);
                    applyFrame(f, true);
                    center();
                }
                applied = true;
            }
    storeAutosavedFrame();
    return applied;
}

void Window::storeAutosavedFrame() {
    if (autosaveName_.empty() || !store().write) return;
    Rect vis = screen() ? screen()->visibleFrame() : Rect();
    char buf[160];
    std::snprintf(buf, sizeof buf, "%ld %ld %ld %ld %ld %ld %ld %ld ", std::lround(frame_.minX()),
                  std::lround(frame_.minY()), std::lround(frame_.width()), std::lround(frame_.height()),
                  std::lround(vis.minX()), std::lround(vis.minY()), std::lround(vis.width()),
                  std::lround(vis.height()));
    store().write(frameKey(autosaveName_), buf);
}

void Window::setFrameStore(WindowFrameStore s) { store() = std::move(s); }
void Window::resetFrameStore() { store() = memoryStore(); }

// ---- Style and looks

void Window::setStyleMask(unsigned mask) {
    style_ = mask;
    layoutContent();
}

void Window::setTitle(std::string t) {
    title_ = std::move(t);
    Application::shared().windowServer().windowChanged(*this);
}

void Window::setLevel(int l) {
    if (l == level_) return;
    level_ = l;
    Application::shared().windowServer().windowChanged(*this);
}

void Window::setIgnoresMouseEvents(bool on) {
    if (on == ignoresMouse_) return;
    ignoresMouse_ = on;
    Application::shared().windowServer().windowChanged(*this);
}

void Window::setAlphaValue(double a) {
    alpha_ = std::clamp(a, 0.0, 1.0);
    Application::shared().windowServer().windowChanged(*this);
}

void Window::setAppearance(std::optional<Appearance> a) { appearance_ = std::move(a); }

Appearance Window::effectiveAppearance() const {
    return appearance_ ? *appearance_ : Application::shared().effectiveAppearance();
}

// ---- Content

void Window::setContentView(std::shared_ptr<View> view) {
    if (content_) {
        viewWillLeave(*content_);
        content_->attachWindow(nullptr);
    }
    content_ = std::move(view);
    if (!content_) return;
    if (content_->superview()) content_->removeFromSuperview();
    content_->attachWindow(this);
    layoutContent();
}

View* Window::findView(const std::string& identifier) const {
    return content_ ? content_->findView(identifier) : nullptr;
}

bool Window::makeFirstResponder(View* view) {
    View* old = firstResponder();
    if (old == view) return true;
    if (view && (view->window() != this || !view->acceptsFirstResponder())) return false;
    if (old && !old->resignFirstResponder()) return false;
    if (view && !view->becomeFirstResponder()) {
        firstResponder_.reset();
        return false;
    }
    firstResponder_ = view ? view->weak_from_this() : std::weak_ptr<View>();
    // What has the keyboard is published with the window's controls.
    Application::shared().windowServer().windowChanged(*this);
    return true;
}

void Window::setInitialFirstResponder(View* view) {
    initialFirstResponder_ = view ? view->weak_from_this() : std::weak_ptr<View>();
}

View* Window::defaultButton() const {
    View* found = nullptr;
    if (!content_) return nullptr;
    content_->visit([&](View& v) {
        auto b = dynamic_cast<Button*>(&v);
        if (b && b->keyEquivalent == "\r" && b->isEnabled() && !b->isHiddenOrHasHiddenAncestor()) {
            found = b;
            return false;
        }
        return true;
    });
    return found;
}

void Window::viewWillLeave(View& view) {
    if (auto fr = firstResponder_.lock(); fr && fr->isDescendantOf(view)) firstResponder_.reset();
    if (auto md = mouseDownView_.lock(); md && md->isDescendantOf(view)) mouseDownView_.reset();
    std::erase_if(hoverAreas_, [&](const auto& entry) {
        auto v = entry.first.lock();
        if (!v || !v->isDescendantOf(view)) return false;
        v->hovered_ = false;
        return true;
    });
}

// ---- Ordering and visibility

void Window::show(const std::function<void()>& place) {
    closed_ = false;
    hiddenWithParent_ = false;
    miniaturized_ = false;
    const bool wasVisible = visible_;
    // A titled window coming on screen is fitted to the screen it opens on,
    // that screen's own menu bar included: the displays may have changed
    // since it was last shown.
    if (!wasVisible && (style_ & style::titled)) {
        std::optional<Screen> on = Screen::containing(frame_);
        if (!on) on = Screen::main();
        if (on) applyFrame(fittedInto(frame_, on->visibleFrame(), minSize_), true);
    }
    visible_ = true;
    place();
    orderChildrenWithParent(true);
    Application::shared().windowServer().windowChanged(*this);
    if (!wasVisible) post(note::windowDidChangeOcclusionState);
}

void Window::orderFront() {
    show([this] { Application::shared().windowOrderedFront(this); });
}

void Window::orderBack() {
    show([this] { Application::shared().windowOrderedBack(this); });
}

void Window::orderOut() {
    if (!visible_) return;
    auto keep = weak_from_this().lock();
    auto& app = Application::shared();
    if (isKey()) app.setKeyWindow(nullptr);
    if (isMain()) app.setMainWindow(nullptr);
    visible_ = false;
    orderChildrenWithParent(false);
    app.windowOrderedOut(this);
    app.windowServer().windowChanged(*this);
    post(note::windowDidChangeOcclusionState);
}

void Window::orderWindow(WindowOrdering place, int relativeTo) {
    if (place == WindowOrdering::Out) {
        orderOut();
        return;
    }
    Window* other = relativeTo ? Application::shared().findRegistered(relativeTo) : nullptr;
    const bool above = place == WindowOrdering::Above;
    show([&] {
        auto& app = Application::shared();
        if (other && other->visible_)
            app.windowOrdered(this, above, other);
        else if (above)
            app.windowOrderedFront(this);
        else
            app.windowOrderedBack(this);
    });
}

void Window::orderChildrenWithParent(bool visible) {
    for (auto& c : childWindows()) {
        if (visible) {
            if (c->visible_ || c->hiddenWithParent_) {
                c->orderFront();
                Application::shared().windowOrdered(c.get(), true, this);
            }
        } else if (c->visible_) {
            c->orderOut();
            c->hiddenWithParent_ = true;
        }
    }
}

void Window::makeKeyAndOrderFront() {
    orderFront();
    makeKey();
}

void Window::miniaturize() {
    if (miniaturized_) return;
    orderOut();
    miniaturized_ = true;
    post(note::windowDidMiniaturize);
}

void Window::deminiaturize() {
    if (!miniaturized_) return;
    orderFront();
    post(note::windowDidDeminiaturize);
}

bool Window::isOccludedVisible() const {
    if (!visible_ || miniaturized_) return false;
    for (auto& s : Screen::screens())
        if (s.frame().intersects(frame_)) return true;
    return false;
}

// ---- Key and main

bool Window::canBecomeKey() const { return (style_ & style::titled) != 0; }
bool Window::canBecomeMain() const { return (style_ & style::titled) != 0 && !isPanel(); }
bool Window::isKey() const { return Application::shared().keyWindow().get() == this; }
bool Window::isMain() const { return Application::shared().mainWindow().get() == this; }

void Window::makeKey() {
    if (!canBecomeKey()) return;
    Application::shared().setKeyWindow(this);
    if (canBecomeMain()) Application::shared().setMainWindow(this);
}

void Window::makeMain() {
    if (canBecomeMain()) Application::shared().setMainWindow(this);
}

void Window::setKeyState(bool on) {
    auto keep = weak_from_this().lock();
    if (on) {
        if (auto* initial = initialFirstResponder(); initial && !firstResponder()) makeFirstResponder(initial);
        becomeKey();
        if (didBecomeKey) didBecomeKey(*this);
        post(note::windowDidBecomeKey);
    } else {
        resignKey();
        if (didResignKey) didResignKey(*this);
        post(note::windowDidResignKey);
    }
    Application::shared().windowServer().windowChanged(*this);
}

void Window::setMainState(bool on) { post(on ? note::windowDidBecomeMain : note::windowDidResignMain); }

// ---- Children

void Window::addChildWindow(const std::shared_ptr<Window>& child, WindowOrdering place) {
    if (!child || child.get() == this) return;
    if (auto old = child->parent_.lock()) old->removeChildWindow(child);
    child->parent_ = weak_from_this();
    children_.push_back(child);
    if (visible_ && place != WindowOrdering::Out) {
        child->visible_ = true;
        child->closed_ = false;
        Application::shared().windowOrdered(child.get(), place == WindowOrdering::Above, this);
        Application::shared().windowServer().windowChanged(*child);
    }
}

void Window::removeChildWindow(const std::shared_ptr<Window>& child) {
    if (!child) return;
    std::erase_if(children_, [&](const std::weak_ptr<Window>& w) {
        auto c = w.lock();
        return !c || c == child;
    });
    if (child->parent_.lock().get() == this) child->parent_.reset();
}

std::vector<std::shared_ptr<Window>> Window::childWindows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : children_)
        if (auto c = w.lock()) out.push_back(c);
    return out;
}

// ---- Sheets

void Window::beginSheet(std::shared_ptr<Window> sheet, std::function<void(int)> completion) {
    if (!sheet || sheet_) return;
    sheet_ = sheet;
    sheet->sheetParent_ = weak_from_this();
    sheetCompletion_ = std::move(completion);
    Rect c = contentRect();
    sheet->setFrameOrigin({frame_.midX() - sheet->frame_.width() / 2, c.maxY() - sheet->frame_.height()});
    addChildWindow(sheet, WindowOrdering::Above);
    sheet->makeKeyAndOrderFront();
}

void Window::endSheet(const std::shared_ptr<Window>& sheet, int returnCode) {
    if (!sheet || sheet_ != sheet) return;
    auto keep = weak_from_this().lock();
    removeChildWindow(sheet);
    sheet->orderOut();
    sheet->sheetParent_.reset();
    sheet_.reset();
    auto done = std::move(sheetCompletion_);
    sheetCompletion_ = nullptr;
    post(note::windowDidEndSheet);
    if (done) done(returnCode);
    if (visible_) makeKey();
}

std::string Window::className() const {
    if (typeid(*this) == typeid(Window)) return "NSWindow";
    if (typeid(*this) == typeid(Panel)) return "NSPanel";
    int status = 0;
    char* readable = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : typeid(*this).name();
    std::free(readable);
    return name;
}

// ---- Closing

bool Window::validatesAction(const std::string& action) const {
    if (action == "performClose:") return (style_ & style::closable) != 0 || overridesPerformClose();
    if (action == "performMiniaturize:") return (style_ & style::miniaturizable) != 0 && !miniaturized_;
    return false;
}

bool Window::performAction(const std::string& action) {
    if (!validatesAction(action)) return false;
    if (action == "performClose:") performClose();
    else if (action == "performMiniaturize:") miniaturize();
    return true;
}

void Window::performClose() {
    if (shouldClose && !shouldClose(*this)) return;
    close();
}

void Window::close() {
    if (closed_) return;
    auto keep = weak_from_this().lock();
    closed_ = true;
    if (willClose) willClose(*this);
    post(note::windowWillClose);
    orderOut();
    if (auto p = parent_.lock()) p->removeChildWindow(keep ? keep : nullptr);
    Application::shared().windowServer().windowClosed(number_);
}

// ---- Events

// A right-click nobody took pops up the menu of the nearest view that has one.
void Window::popUpContextMenu(View* hit, const Event& e) {
    for (View* v = hit; v; v = v->superview()) {
        auto menu = v->menuForEvent(e);
        if (!menu) continue;
        auto keep = v->shared_from_this();
        menu->popUp(nullptr, v->convertFromWindow(e.location), v);
        return;
    }
}

namespace {

// The title-bar button a press went down on, for its release: 0 close,
// 1 minimize; one pressed window at a time, as there is one pointer.
struct TitlePress {
    std::weak_ptr<Window> window;
    int button = -1;
};
TitlePress& titlePress() {
    static TitlePress press;
    return press;
}

// The title-bar button under `p` (window coordinates) of a titled window
// with that button in its style, -1 for none.
int titleButtonAt(const Window& w, Point p) {
    const unsigned style = w.styleMask();
    if (!(style & style::titled)) return -1;
    const double midY = w.frame().height() - Window::titleBarHeight / 2;
    const unsigned bits[2] = {style::closable, style::miniaturizable};
    for (int i = 0; i < 2; ++i) {
        const double cx = 20.0 + 20 * i;
        if ((style & bits[i]) && std::abs(p.x - cx) <= 8 && std::abs(p.y - midY) <= 8) return i;
    }
    return -1;
}

// A window being carried by a drag on its background or title bar, with the
// last screen point of the pointer, or resized by a drag on its lower right
// corner from the frame and point the drag began at; one at a time, as there
// is one pointer.
struct BackgroundMove {
    std::weak_ptr<Window> window;
    Point last;
    bool resizes = false;
    Rect startFrame;
    Point start;
};

// The lower right corner a person drags to resize a resizable window.
constexpr double kResizeCorner = 14;

bool inTitleBar(const Window& w, Point p) {
    if (!(w.styleMask() & style::titled) || (w.styleMask() & style::fullSizeContentView)) return false;
    return p.y >= w.frame().height() - Window::titleBarHeight && p.y <= w.frame().height() && p.x >= 0 &&
           p.x <= w.frame().width();
}

bool inResizeCorner(const Window& w, Point p) {
    if (!(w.styleMask() & style::titled) || !(w.styleMask() & style::resizable)) return false;
    return p.x >= w.frame().width() - kResizeCorner && p.x <= w.frame().width() && p.y >= 0 && p.y <= kResizeCorner;
}
BackgroundMove& backgroundMove() {
    static BackgroundMove move;
    return move;
}

} // namespace

View* Window::hitTest(Point p) const {
    if (!content_) return nullptr;
    return content_->hitTest(p);
}

void Window::sendEvent(const Event& event) {
    auto keep = weak_from_this().lock();
    Event e = event;
    if (!e.window.lock() && keep) e.window = keep;

    auto upChain = [](View* start, const std::function<bool(View&)>& fn) {
        for (View* v = start; v; v = v->superview())
            if (fn(*v)) return true;
        return false;
    };

    // A person's click on the close or minimize button of the title bar.
    if (e.type == EventType::LeftMouseDown) {
        backgroundMove() = {};
        const int button = titleButtonAt(*this, e.location);
        titlePress() = {button >= 0 ? weak_from_this() : std::weak_ptr<Window>(), button};
        if (button >= 0) return;
        // A press on the title bar carries the window; one on the corner resizes it.
        if (inTitleBar(*this, e.location)) {
            if (canBecomeKey() && !isKey()) makeKey();
            backgroundMove() = {weak_from_this(), e.locationInScreen(), false, frame_, e.locationInScreen()};
            return;
        }
        if (inResizeCorner(*this, e.location)) {
            backgroundMove() = {weak_from_this(), e.locationInScreen(), true, frame_, e.locationInScreen()};
            return;
        }
    }
    if (e.type == EventType::LeftMouseUp && titlePress().button >= 0) {
        const TitlePress press = std::exchange(titlePress(), TitlePress{});
        if (press.window.lock().get() != this) return;
        if (titleButtonAt(*this, e.location) != press.button) return;
        if (press.button == 0) performClose();
        else miniaturize();
        return;
    }
    if (e.isMouseDown()) {
        if (content_) content_->layoutSubtreeIfNeeded();
        View* hit = hitTest(e.location);
        if (canBecomeKey() && !isKey()) {
            auto panel = dynamic_cast<Panel*>(this);
            const bool onlyIfNeeded = panel && panel->becomesKeyOnlyIfNeeded();
            if (!onlyIfNeeded || (hit && hit->acceptsFirstResponder())) makeKey();
        }
        swallowingClick_ = false;
        if (!hit) return;
        if (e.firstMouse && e.type == EventType::LeftMouseDown && !hit->takesFirstMouse(e)) {
            // The press only activated the app.
            mouseDownView_.reset();
            swallowingClick_ = true;
            return;
        }
        mouseDownView_ = hit->weak_from_this();
        if (hit->acceptsFirstResponder()) makeFirstResponder(hit);
        updateHover(e, e.location);
        switch (e.type) {
        case EventType::RightMouseDown:
            if (!upChain(hit, [&](View& v) { return v.rightMouseDown(e); })) popUpContextMenu(hit, e);
            break;
        case EventType::OtherMouseDown: upChain(hit, [&](View& v) { return v.otherMouseDown(e); }); break;
        default:
            // A press no view takes lands on the background.
            if (!upChain(hit, [&](View& v) { return v.mouseDown(e); }) && e.type == EventType::LeftMouseDown &&
                isMovableByWindowBackground(*this))
                backgroundMove() = {weak_from_this(), e.locationInScreen(), false, frame_, e.locationInScreen()};
            break;
        }
        return;
    }
    if (e.isMouseUp()) {
        if (e.type == EventType::LeftMouseUp && backgroundMove().window.lock().get() == this) backgroundMove() = {};
        if (e.type == EventType::LeftMouseUp && std::exchange(swallowingClick_, false)) return;
        auto target = mouseDownView_.lock();
        View* start = target ? target.get() : hitTest(e.location);
        mouseDownView_.reset();
        if (!start) return;
        if (e.type == EventType::RightMouseUp)
            upChain(start, [&](View& v) { return v.rightMouseUp(e); });
        else
            upChain(start, [&](View& v) { return v.mouseUp(e); });
        return;
    }
    if (e.isMouseDragged()) {
        if (e.type == EventType::LeftMouseDragged && backgroundMove().window.lock().get() == this) {
            const Point now = e.locationInScreen();
            const BackgroundMove& m = backgroundMove();
            backgroundMove().last = now;
            auto screen = Screen::at(now);
            if (!screen) screen = Screen::containing(m.startFrame);
            if (!screen) screen = Screen::main();
            if (m.resizes) {
                // The top left corner stays; the size never goes under the
                // minimum nor past the visible frame's right and bottom edges.
                double w = m.startFrame.width() + now.x - m.start.x;
                double h = m.startFrame.height() - (now.y - m.start.y);
                if (screen) {
                    const Rect vis = screen->visibleFrame();
                    w = std::min(w, std::max(m.startFrame.width(), vis.maxX() - m.startFrame.minX()));
                    h = std::min(h, std::max(m.startFrame.height(), m.startFrame.maxY() - vis.minY()));
                }
                w = std::max(minSize_.width, w), h = std::max(minSize_.height, h);
                setFrame(Rect(m.startFrame.minX(), m.startFrame.maxY() - h, w, h), true);
                return;
            }
            Point origin{m.startFrame.minX() + now.x - m.start.x, m.startFrame.minY() + now.y - m.start.y};
            if (screen) {
                // As on a Mac: the top stays under the menu bar, and a grip of
                // the title bar stays on the screen to drag it back by.
                const Rect vis = screen->visibleFrame();
                const double fw = frame_.width(), fh = frame_.height();
                const double grip = std::min(fh, (style_ & style::titled) ? titleBarHeight : kKeepOnScreen);
                const double across = std::min(fw, kKeepOnScreen);
                origin.x = std::max(vis.minX() + across - fw, std::min(origin.x, vis.maxX() - across));
                origin.y = std::max(vis.minY() + grip - fh, std::min(origin.y, vis.maxY() - fh));
            }
            setFrameOrigin(origin);
            return;
        }
        updateHover(e, e.location);
        if (auto target = mouseDownView_.lock())
            upChain(target.get(), [&](View& v) { return v.mouseDragged(e); });
        return;
    }
    switch (e.type) {
    case EventType::MouseMoved: updateHover(e, e.location); return;
    case EventType::ScrollWheel: {
        View* hit = hitTest(e.location);
        upChain(hit, [&](View& v) { return v.scrollWheel(e); });
        return;
    }
    case EventType::KeyDown: {
        if (keyHasCommand(e)) {
            if (performKeyEquivalent(e)) return;
            if (auto menu = Application::shared().mainMenu(); menu && menu->performKeyEquivalent(e)) return;
        }
        if (upChain(firstResponder(), [&](View& v) { return v.keyDown(e); })) return;
        if (e.keyCode == keycode::returnKey || e.keyCode == keycode::enter) {
            if (auto b = dynamic_cast<Button*>(defaultButton())) b->performClick();
            return;
        }
        if (e.keyCode == keycode::escape || (e.characters == "." && (e.modifierFlags & modifier::command))) {
            bool taken = false;
            if (content_)
                content_->visit([&](View& v) {
                    auto b = dynamic_cast<Button*>(&v);
                    if (b && b->keyEquivalent == "\x1b" && b->isEnabled() && !b->isHiddenOrHasHiddenAncestor()) {
                        b->performClick();
                        taken = true;
                    }
                    return !taken;
                });
            if (!taken && onCancel) onCancel(*this);
        }
        return;
    }
    case EventType::KeyUp: upChain(firstResponder(), [&](View& v) { return v.keyUp(e); }); return;
    default: return;
    }
}

bool Window::performKeyEquivalent(const Event& e) {
    bool taken = false;
    if (!content_) return false;
    content_->visit([&](View& v) {
        if (v.isHiddenOrHasHiddenAncestor()) return true;
        taken = v.performKeyEquivalent(e);
        return !taken;
    });
    return taken;
}

void Window::updateHover(const Event& e, Point p) {
    std::vector<std::pair<std::weak_ptr<View>, uint64_t>> inside;
    std::vector<std::pair<View*, bool>> moved; // view, wants moves
    if (content_ && visible_) {
        content_->visit([&](View& v) {
            if (v.isHidden()) return true;
            if (v.trackingAreas().empty()) return true;
            Point local = v.convertFromWindow(p);
            for (auto& a : v.trackingAreas()) {
                Rect r = (a.options & tracking::inVisibleRect) ? v.bounds() : a.rect;
                if (!r.contains(local) || v.isHiddenOrHasHiddenAncestor()) continue;
                inside.emplace_back(v.weak_from_this(), a.id);
                if (a.options & tracking::mouseMoved) moved.emplace_back(&v, true);
            }
            return true;
        });
    }
    auto has = [](const auto& list, const std::pair<std::weak_ptr<View>, uint64_t>& x) {
        auto xv = x.first.lock();
        return std::any_of(list.begin(), list.end(), [&](const auto& y) {
            return y.second == x.second && y.first.lock() == xv;
        });
    };
    auto old = hoverAreas_;
    hoverAreas_ = inside;
    Event ev = e;
    for (auto& o : old)
        if (!has(inside, o))
            if (auto v = o.first.lock()) {
                v->hovered_ = std::any_of(inside.begin(), inside.end(),
                                          [&](const auto& y) { return y.first.lock() == v; });
                ev.type = EventType::MouseExited;
                v->mouseExited(ev);
            }
    for (auto& n : inside)
        if (!has(old, n))
            if (auto v = n.first.lock()) {
                v->hovered_ = true;
                ev.type = EventType::MouseEntered;
                v->mouseEntered(ev);
            }
    ev.type = EventType::MouseMoved;
    for (auto& [v, _] : moved) v->mouseMoved(ev);
}

// ---- Rendering

namespace {
// Set while recordedFrame() has renderBitmap draw into a recording.
thread_local bool tRecordFrame = false;
} // namespace

std::optional<Bitmap> recordedFrame(const Window& window, double scale) {
    tRecordFrame = true;
    auto frame = window.renderBitmap(scale);
    tRecordFrame = false;
    return frame;
}

std::optional<Bitmap> Window::renderBitmap(double scale) const {
    if (content_) content_->layoutSubtreeIfNeeded();
    const Appearance look = effectiveAppearance();
    const bool layered = alpha_ < 1;
    // An opaque background filling whole pixels overwrites every pixel
    // first: the frame's memory need not be cleared before.
    const auto ground = background_.resolve(look);
    const auto whole = [&](double points) { return std::floor(points * scale) == points * scale; };
    const bool covered = !layered && ground && ground->a >= 1 && whole(frame_.width()) && whole(frame_.height());
    auto bmp = tRecordFrame ? recorded::make(frame_.size, scale)
               : covered    ? Bitmap::makeUncleared(frame_.size, scale)
                            : Bitmap::make(frame_.size, scale);
    if (!bmp) return std::nullopt;
    Appearance::Scope scope(look);
    Context ctx(*bmp);
    ctx.setAppearance(look);
    ctx.flipVertically(frame_.height()); // window coordinates: y up
    if (layered) ctx.beginTransparencyLayer(alpha_);
    const bool titled = (style_ & style::titled) != 0;
    const Rect body(0, 0, frame_.width(), frame_.height());
    const double radius = titled ? 10 : 0;
    {
        Context::Saved s(ctx);
        ctx.setFillColor(background_);
        ctx.fillRect(body);
        if (content_) {
            Context::Saved c(ctx);
            const Rect cf = content_->frame();
            ctx.translate(cf.minX(), cf.minY());
            if (content_->isFlipped()) ctx.flipVertically(cf.height());
            content_->drawHierarchy(ctx);
        }
        if (titled) {
            const TitlebarLook look = titlebarLook(this);
            const Rect bar(0, frame_.height() - titleBarHeight, frame_.width(), titleBarHeight);
            if (!(style_ & style::fullSizeContentView) && !look.transparent) {
                ctx.setFillColor(background_);
                ctx.fillRect(bar);
                ctx.setFillColor(Color::separator());
                ctx.fillRect({0, bar.minY(), frame_.width(), 1});
            }
            // The three buttons; one the style leaves out is drawn disabled,
            // none at all when the window has none of them.
            const unsigned buttons = style::closable | style::miniaturizable | style::resizable;
            const Color lights[3] = {Color::srgb(1.0, 0.373, 0.341), Color::srgb(0.996, 0.737, 0.180),
                                     Color::srgb(0.157, 0.784, 0.251)};
            const unsigned bits[3] = {style::closable, style::miniaturizable, style::resizable};
            for (int i = 0; i < 3 && (style_ & buttons); ++i) {
                ctx.setFillColor((style_ & bits[i]) ? lights[i] : Color::quaternaryLabel());
                ctx.fill(Path::ellipse({14.0 + 20 * i, bar.midY() - 6, 12, 12}));
            }
            if (!title_.empty() && look.title == TitleVisibility::visible) {
                TextAttributes a;
                a.font = Font::system(13, FontWeight::Semibold);
                a.color = Color::label();
                TextLayout t(AttributedString(title_, a), frame_.width() - 160,
                             ParagraphStyle{TextAlignment::Center, LineBreakMode::TruncateTail, 1, 0});
                t.draw(ctx, {80, bar.midY() + t.size().height / 2});
            }
        }
    }
    if (titled) {
        // The corners are cut once, after everything is drawn, as a window
        // server masks a window. A rounded clip instead made every drawing
        // operation of the window build a mask of its own.
        const Rect corners[4] = {{0, 0, radius, radius},
                                 {body.maxX() - radius, 0, radius, radius},
                                 {0, body.maxY() - radius, radius, radius},
                                 {body.maxX() - radius, body.maxY() - radius, radius, radius}};
        Path outside = Path::rect(body);
        outside.addRoundedRect(body, radius, radius);
        for (const Rect& corner : corners) {
            Context::Saved s(ctx);
            ctx.clipToRect(corner);
            ctx.setCompositeOp(CompositeOp::Clear);
            ctx.setFillColor(Color::black());
            ctx.fill(outside, FillRule::EvenOdd);
        }
        ctx.setStrokeColor(Color::separator());
        ctx.setLineWidth(1);
        ctx.stroke(Path::roundedRect(body.insetBy(0.5, 0.5), radius - 0.5));
    }
    if (layered) ctx.endTransparencyLayer();
    return bmp;
}

fs::WriteResult Window::writePNG(const std::string& path, double scale) const {
    auto bmp = renderBitmap(scale);
    if (!bmp) return {false, "the window could not be drawn (empty size or no memory)"};
    return bmp->writePNG(path);
}

// ---- Panel

Panel::Panel(Rect contentRect, unsigned styleMask) : Window(contentRect, styleMask) {
    setReleasedWhenClosed(false);
    setHidesOnDeactivate(true);
}

std::shared_ptr<Panel> Panel::make(Rect contentRect, unsigned styleMask) {
    return std::make_shared<Panel>(contentRect, styleMask);
}

void Panel::setFloatingPanel(bool on) {
    floating_ = on;
    setLevel(on ? level::floating : level::normal);
}

bool Panel::canBecomeKey() const {
    if (canBecomeKeyOverride) return *canBecomeKeyOverride;
    return Window::canBecomeKey();
}

} // namespace platform::ui
