#include "platform/ui/Dragging.hpp"

#include <algorithm>
#include <cctype>

#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/View.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/WindowServerWindows.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::ui {

namespace {

std::shared_ptr<DraggingSession>& currentSlot() {
    static auto* slot = new std::shared_ptr<DraggingSession>();
    return *slot;
}

int nextSequence() {
    static int n = 0;
    return ++n;
}

// The app's window under the point, unless the window server has another
// app's window (System Settings) in front of it there.
std::shared_ptr<Window> ownWindowAt(Point screen) {
    auto window = Application::shared().windowAt(screen);
    if (!window || !WindowServerWindows::current()) return window;
    const Point global = WindowServerWindows::globalRect({screen.x, screen.y, 0, 0}).origin;
    const auto front = ws::WindowServer::shared().frontWindowAt(global);
    if (front && front->ownerPid != host::pid()) return nullptr;
    return window;
}

// The deepest view under the point, or one of its ancestors, that takes a
// type the pasteboard carries.
View* destinationAt(Point screen, const std::vector<std::string>& types) {
    auto window = ownWindowAt(screen);
    if (!window || window->ignoresMouseEvents()) return nullptr;
    if (auto content = window->contentView()) content->layoutSubtreeIfNeeded();
    for (View* v = window->hitTest(window->convertPointFromScreen(screen)); v; v = v->superview()) {
        const auto& taken = v->registeredDraggedTypes();
        for (const auto& t : types)
            if (std::find(taken.begin(), taken.end(), t) != taken.end()) return v;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<DraggingSession> DraggingSession::begin(View&, std::vector<DraggingItem> items, const Event& event,
                                                        std::shared_ptr<DraggingSource> source) {
    assertMain("DraggingSession::begin");
    if (items.empty() || !source || currentSlot()) return nullptr;
    std::shared_ptr<DraggingSession> session(new DraggingSession());
    session->items_ = std::move(items);
    session->source_ = std::move(source);
    session->sequence_ = nextSequence();
    session->location_ = event.locationInScreen();
    Pasteboard& board = Pasteboard::drag();
    board.clearContents();
    std::vector<PasteboardItem> carried;
    for (const auto& i : session->items_) carried.push_back(i.item);
    board.writeItems(std::move(carried));
    session->mask_ = session->source_->sourceOperationMask(*session);
    currentSlot() = session;
    session->source_->draggingSessionWillBegin(*session, session->location_);
    // What lies under the pointer hears of the drag at once.
    session->moveTo(session->location_);
    return session;
}

std::shared_ptr<DraggingSession> DraggingSession::current() { return currentSlot(); }

bool DraggingSession::route(const Event& e) {
    auto session = currentSlot();
    if (!session) return false;
    switch (e.type) {
    case EventType::LeftMouseDragged:
    case EventType::MouseMoved: session->moveTo(e.locationInScreen()); return true;
    case EventType::LeftMouseUp: session->drop(e.locationInScreen()); return true;
    case EventType::KeyDown:
        if (e.keyCode != keycode::escape) return false;
        session->cancel();
        return true;
    default: return false;
    }
}

View* DraggingSession::destination() const { return destination_.lock().get(); }

DraggingInfo DraggingSession::infoFor(const View& destination) const {
    DraggingInfo info;
    const Window* w = destination.window();
    info.location = w ? w->convertPointFromScreen(location_) : location_;
    info.pasteboard = &Pasteboard::drag();
    info.sourceOperationMask = mask_;
    info.sequenceNumber = sequence_;
    info.session = this;
    return info;
}

void DraggingSession::moveTo(Point screen) {
    if (ended_) return;
    auto keep = shared_from_this();
    location_ = screen;
    std::shared_ptr<View> now;
    if (View* v = destinationAt(screen, Pasteboard::drag().types())) now = v->shared_from_this();
    auto before = destination_.lock();
    if (before && before != now) {
        before->draggingExited(infoFor(*before));
        operation_ = dragOperation::none;
    }
    destination_ = now;
    if (now) operation_ = (before == now ? now->draggingUpdated(infoFor(*now)) : now->draggingEntered(infoFor(*now))) & mask_;
    source_->draggingSessionMoved(*this, screen);
}

void DraggingSession::drop(Point screen) {
    if (ended_) return;
    auto keep = shared_from_this();
    moveTo(screen);
    DragOperation done = dragOperation::none;
    if (auto target = destination_.lock()) {
        const DraggingInfo info = infoFor(*target);
        if (operation_ == dragOperation::none) {
            target->draggingExited(info);
        } else if (target->prepareForDragOperation(info) && target->performDragOperation(info)) {
            done = operation_;
            target->concludeDragOperation(info);
        }
    } else if (!ownWindowAt(screen) && (mask_ & dragOperation::copy)) {
        done = dropOutside(screen);
    }
    finish(screen, done);
}

// Released outside the app's windows: files the drag carries go to the
// window server, where another app (System Settings) may take them.
DragOperation DraggingSession::dropOutside(Point screen) {
    std::vector<std::string> paths;
    for (const auto& i : items_)
        if (auto url = i.item.string(fileURLType))
            if (auto path = filePathOfURL(*url)) paths.push_back(*path);
    if (paths.empty()) return dragOperation::none;
    const Point global = WindowServerWindows::globalRect({screen.x, screen.y, 0, 0}).origin;
    return ws::WindowServer::shared().dropFiles(global, paths).empty() ? dragOperation::none : dragOperation::copy;
}

std::optional<std::string> filePathOfURL(const std::string& url) {
    const std::string scheme = "file://";
    if (url.rfind(scheme, 0) != 0) return std::nullopt;
    std::string path;
    for (size_t i = scheme.size(); i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit((unsigned char)url[i + 1]) &&
            std::isxdigit((unsigned char)url[i + 2])) {
            path += char(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += url[i];
        }
    }
    if (path.empty() || path.front() != '/') return std::nullopt;
    return path;
}

std::string fileURLOfPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::string("/-._~").find(char(c)) != std::string::npos) {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

void DraggingSession::cancel() {
    if (ended_) return;
    auto keep = shared_from_this();
    if (auto target = destination_.lock()) target->draggingExited(infoFor(*target));
    finish(location_, dragOperation::none);
}

void DraggingSession::finish(Point screen, DragOperation op) {
    ended_ = true;
    destination_.reset();
    operation_ = op;
    if (currentSlot().get() == this) currentSlot().reset();
    // The source is released only after it heard the end.
    auto source = std::move(source_);
    source->draggingSessionEnded(*this, screen, op);
}

} // namespace platform::ui
