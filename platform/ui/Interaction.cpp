#include "platform/ui/Interaction.hpp"

#include <optional>

#include "platform/ui/Application.hpp"
#include "platform/ui/TableView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui::interact {

namespace {

EventType downType(int button) {
    return button == 1 ? EventType::RightMouseDown : button >= 2 ? EventType::OtherMouseDown : EventType::LeftMouseDown;
}
EventType upType(int button) {
    return button == 1 ? EventType::RightMouseUp : button >= 2 ? EventType::OtherMouseUp : EventType::LeftMouseUp;
}

// The view's centre in its window, when a press there would reach it.
std::optional<Point> reachableCentre(View& view) {
    auto w = view.windowPtr();
    if (!w || !w->isVisible() || view.isHiddenOrHasHiddenAncestor()) return std::nullopt;
    if (auto c = w->contentView()) c->layoutSubtreeIfNeeded();
    const Rect b = view.bounds();
    const Point p = view.convertToWindow({b.midX(), b.midY()});
    for (View* hit = w->hitTest(p); hit; hit = hit->superview())
        if (hit == &view) return p;
    return std::nullopt;
}

} // namespace

bool click(View& view, int button, uint64_t modifiers) {
    auto p = reachableCentre(view);
    if (!p) return false;
    clickAt(*view.windowPtr(), *p, button, modifiers);
    return true;
}

void clickAt(Window& window, Point p, int button, uint64_t modifiers) {
    auto w = window.weak_from_this().lock();
    auto& app = Application::shared();
    app.sendEvent(Event::mouse(downType(button), p, w, modifiers));
    app.sendEvent(Event::mouse(upType(button), p, w, modifiers));
}

void clickElsewhere(Point screenPoint, int button) {
    EventMonitor::deliverGlobal(Event::mouse(downType(button), screenPoint));
    EventMonitor::deliverGlobal(Event::mouse(upType(button), screenPoint));
}

bool hover(View& view) {
    auto p = reachableCentre(view);
    if (!p) return false;
    moveTo(*view.windowPtr(), *p);
    return true;
}

void moveTo(Window& window, Point p) {
    Application::shared().sendEvent(Event::mouse(EventType::MouseMoved, p, window.weak_from_this().lock()));
}

void moveAway() {
    Application::shared().sendEvent(Event::mouse(EventType::MouseMoved, {-100000, -100000}));
}

bool scroll(View& view, double dx, double dy) {
    auto p = reachableCentre(view);
    if (!p) return false;
    Application::shared().sendEvent(Event::scroll(*p, dx, dy, view.windowPtr()));
    return true;
}

void press(Window& window, Point p, int clickCount) {
    Application::shared().sendEvent(
        Event::mouse(EventType::LeftMouseDown, p, window.weak_from_this().lock(), 0, clickCount));
}

void dragTo(Window& window, Point p) {
    Application::shared().sendEvent(Event::mouse(EventType::LeftMouseDragged, p, window.weak_from_this().lock()));
}

void release(Window& window, Point p, int clickCount) {
    Application::shared().sendEvent(
        Event::mouse(EventType::LeftMouseUp, p, window.weak_from_this().lock(), 0, clickCount));
}

void drag(Window& window, Point from, Point to, int steps) {
    press(window, from);
    const int n = steps < 1 ? 1 : steps;
    for (int i = 1; i <= n; ++i)
        dragTo(window, {from.x + (to.x - from.x) * i / n, from.y + (to.y - from.y) * i / n});
    release(window, to);
}

void key(int keyCode, const std::string& characters, uint64_t modifiers, Window* window) {
    auto& app = Application::shared();
    std::shared_ptr<Window> target = app.keyWindow();
    if (!target && window) target = window->weak_from_this().lock();
    app.sendEvent(Event::key(EventType::KeyDown, keyCode, characters, target, modifiers));
    app.sendEvent(Event::key(EventType::KeyUp, keyCode, characters, target, modifiers));
}

void type(const std::string& text, Window* window) {
    size_t i = 0;
    while (i < text.size()) {
        size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        const std::string ch = text.substr(i, n);
        key(ch == "\r" ? keycode::returnKey : 0, ch, 0, window);
        i += n;
    }
}

namespace {

// A point of the table in its window, when a press there reaches the table.
std::optional<Point> reachableTablePoint(TableView& table, Point inTable) {
    auto w = table.windowPtr();
    if (!w || !w->isVisible() || table.isHiddenOrHasHiddenAncestor()) return std::nullopt;
    if (auto c = w->contentView()) c->layoutSubtreeIfNeeded();
    const Point p = table.convertToWindow(inTable);
    for (View* hit = w->hitTest(p); hit; hit = hit->superview())
        if (hit == &table) return p;
    return std::nullopt;
}

} // namespace

bool clickRow(TableView& table, int row) {
    if (row < 0 || row >= table.numberOfRows()) return false;
    const Rect r = table.rectOfRow(row);
    auto p = reachableTablePoint(table, {r.midX(), r.midY()});
    if (!p) return false;
    clickAt(*table.windowPtr(), *p);
    return true;
}

bool dragRow(TableView& table, int row, int gap) {
    if (row < 0 || row >= table.numberOfRows() || gap < 0 || gap > table.numberOfRows()) return false;
    const Rect r = table.rectOfRow(row);
    auto from = reachableTablePoint(table, {r.midX(), r.midY()});
    if (!from) return false;
    // Just inside the table at the gap's line (the table is flipped: y
    // grows down), so the table is what lies under the pointer.
    const double pitch = table.rowHeight() + table.rowSpacing();
    const Point to = table.convertToWindow({r.midX(), gap == 0 ? 1.0 : gap * pitch - 1});
    drag(*table.windowPtr(), *from, to);
    return true;
}

bool typeInto(TextField& field, const std::string& text) {
    if (!click(field)) return false;
    type(text, field.window());
    return true;
}

} // namespace platform::ui::interact
