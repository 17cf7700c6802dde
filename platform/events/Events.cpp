#include "platform/events/Events.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "platform/host/Host.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/ServerTime.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::events {
namespace {

using ws::WindowServer;

constexpr double kTapCallbackLimit = 1.0;

bool hasKeyTypes(uint64_t mask) {
    return mask & (maskBit(EventType::KeyDown) | maskBit(EventType::KeyUp) | maskBit(EventType::FlagsChanged));
}

std::mutex logMu;
std::vector<PostRecord> gLog;

void record(PostRecord r) {
    std::lock_guard lk(logMu);
    gLog.push_back(std::move(r));
    if (gLog.size() > 2000) gLog.erase(gLog.begin(), gLog.begin() + 1000);
}

} // namespace

// ---------------------------------------------------------------------------
// Taps.

struct EventTap::Impl {
    TapLocation location;
    TapOptions options;
    uint64_t mask;
    TapCallback callback;
    std::mutex m;
    std::condition_variable cv;
    std::deque<Event> queue;
    bool enabled = false;
    bool valid = true;
    bool stopRequested = false;
    bool onMain = false;
    bool noticePending = false;
    void deliver(const Event& e);
    void runOne(const Event& e);
};

namespace {

std::mutex tapsMu;
std::vector<std::weak_ptr<EventTap::Impl>> gTaps;

struct Monitor {
    uint64_t mask;
    std::function<void(const Event&)> handler;
};
std::mutex monitorsMu;
std::map<uint64_t, Monitor> gMonitors;
uint64_t gNextMonitor = 1;

std::atomic<bool> listening{false};

// The app an event is aimed at: the owner of what is under the pointer,
// else the frontmost app.
int targetOf(const Event& e) {
    auto& server = WindowServer::shared();
    auto bar = server.bar();
    for (auto& i : bar.items)
        if (ws::isHittable(i.state) && i.axFrame.contains(e.location)) return i.pid;
    const auto windows = server.windows(ws::kWindowListOnScreenOnly);
    bool onBar = false;
    for (auto& w : windows) {
        if (!w.bounds.contains(e.location)) continue;
        if (w.layer == ws::kMainMenuWindowLayer) onBar = true;
        else if (w.layer >= 0 && server.isRunning(w.ownerPid)) return w.ownerPid;
    }
    // The bare desktop is Finder's (its desktop window lies below layer 0);
    // the empty bar is the front app's.
    if (!onBar)
        for (auto& w : windows)
            if (w.layer < 0 && w.bounds.contains(e.location) && server.isRunning(w.ownerPid)) return w.ownerPid;
    auto front = server.frontmostApp();
    return front ? front->pid : 0;
}

// Hands an event that reached the window server to this process's taps and monitors.
void fanOut(const Event& e) {
    std::vector<std::shared_ptr<EventTap::Impl>> taps;
    {
        std::lock_guard lk(tapsMu);
        std::erase_if(gTaps, [](auto& w) { return w.expired(); });
        for (auto& w : gTaps)
            if (auto t = w.lock()) taps.push_back(t);
    }
    for (auto& t : taps) t->deliver(e);
    std::vector<Monitor> monitors;
    {
        std::lock_guard lk(monitorsMu);
        for (auto& [id, m] : gMonitors)
            if (m.mask & maskBit(e.type)) monitors.push_back(m);
    }
    if (monitors.empty()) return;
    if (targetOf(e) == host::pid()) return; // monitors see other apps' events only
    for (auto& m : monitors) {
        auto h = m.handler;
        MainLoop::post([h, e] { h(e); });
    }
}

void broadcast(const Event& e, int posterPid) {
    // Broadcast to whoever listens; with no listener nothing is lost.
    (void)DistributedNotificationCenter::defaultCenter().post(
        notices::eventWire, std::nullopt,
        {{"type", int64_t(e.type)}, {"x", int64_t(e.location.x * 1000)}, {"y", int64_t(e.location.y * 1000)},
         {"flags", int64_t(e.flags)}, {"number", e.mouseEventNumber}, {"click", e.clickState},
         {"dx", e.scrollDeltaX}, {"dy", e.scrollDeltaY}, {"pdx", int64_t(e.scrollPointDeltaX * 1000)},
         {"pdy", int64_t(e.scrollPointDeltaY * 1000)}, {"key", e.keyCode}, {"chars", e.characters}, {"poster", int64_t(posterPid)}});
}

ws::InputEvent inputOf(const Event& e, ws::Route route) {
    ws::InputEvent ie;
    ie.type = int(e.type);
    ie.location = e.location;
    ie.flags = e.flags;
    ie.mouseEventNumber = e.mouseEventNumber;
    ie.posterPid = route == ws::Route::Person ? 0 : host::pid();
    ie.route = route;
    ie.keyCode = int(e.keyCode);
    ie.characters = e.characters.substr(0, ws::kMaxKeyCharacters);
    ie.windowNumber = uint32_t(e.windowUnderPointer);
    ie.clickCount = e.clickState > 0 ? e.clickState : 1;
    ie.subtype = int(e.subtype);
    ie.autorepeat = e.autorepeat;
    if (e.type == EventType::ScrollWheel) {
        ie.scrollX = e.scrollPointDeltaX;
        ie.scrollY = e.scrollPointDeltaY;
    }
    return ie;
}

} // namespace

int aimedAt(const Event& e) {
    if (e.type == EventType::KeyDown || e.type == EventType::KeyUp || e.type == EventType::FlagsChanged) {
        auto front = WindowServer::shared().frontmostApp();
        return front ? front->pid : 0;
    }
    return targetOf(e);
}

void EventTap::Impl::runOne(const Event& e) {
    if (e.type == EventType::TapDisabledByTimeout || e.type == EventType::TapDisabledByUserInput) {
        callback(e.type, e);
        return;
    }
    {
        std::lock_guard lk(m);
        if (!enabled || !valid) return;
    }
    int64_t start = Clock::monotonicNanos();
    callback(e.type, e);
    if (double(Clock::monotonicNanos() - start) / 1e9 > kTapCallbackLimit) {
        Event notice;
        notice.type = EventType::TapDisabledByTimeout;
        bool send = false;
        {
            std::lock_guard lk(m);
            if (enabled) {
                enabled = false;
                send = true;
            }
        }
        if (send) callback(notice.type, notice);
    }
}

void EventTap::Impl::deliver(const Event& e) {
    bool notice = e.type == EventType::TapDisabledByTimeout || e.type == EventType::TapDisabledByUserInput;
    std::shared_ptr<Impl> self;
    {
        std::lock_guard lk(m);
        if (!valid) return;
        if (!notice && (!enabled || !(mask & maskBit(e.type)))) return;
        if (!onMain) {
            queue.push_back(e);
            cv.notify_all();
            return;
        }
    }
    // Main-queue delivery keeps the order of posting.
    std::weak_ptr<Impl> weak;
    {
        std::lock_guard lk(tapsMu);
        for (auto& w : gTaps)
            if (auto t = w.lock(); t && t.get() == this) weak = t;
    }
    MainLoop::post([weak, e] {
        if (auto t = weak.lock()) t->runOne(e);
    });
}

EventTap::EventTap(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

EventTap::~EventTap() { invalidate(); }

std::shared_ptr<EventTap> EventTap::create(TapLocation location, TapPlacement, TapOptions options, uint64_t mask,
                                           TapCallback callback) {
    auto state = WindowServer::shared().state();
    if (state->knobs.tapCreateFails || !callback) return nullptr;
    if (options == TapOptions::Default) {
        if (!privacy::accessibilityHonoured()) return nullptr;
    } else {
        if (hasKeyTypes(mask) && !privacy::honoured(privacy::Service::ListenEvent)) return nullptr;
    }
    auto impl = std::make_shared<Impl>();
    impl->location = location;
    impl->options = options;
    impl->mask = mask;
    impl->callback = std::move(callback);
    impl->enabled = true;
    {
        std::lock_guard lk(tapsMu);
        gTaps.push_back(impl);
    }
    startListening();
    return std::make_shared<EventTap>(impl);
}

void EventTap::enable(bool on) {
    std::lock_guard lk(impl_->m);
    if (impl_->valid) impl_->enabled = on;
}

bool EventTap::isEnabled() const {
    std::lock_guard lk(impl_->m);
    return impl_->valid && impl_->enabled;
}

void EventTap::invalidate() {
    {
        std::lock_guard lk(impl_->m);
        impl_->valid = false;
        impl_->enabled = false;
        impl_->cv.notify_all();
    }
    std::lock_guard lk(tapsMu);
    std::erase_if(gTaps, [&](auto& w) {
        auto t = w.lock();
        return !t || t == impl_;
    });
}

bool EventTap::isValid() const {
    std::lock_guard lk(impl_->m);
    return impl_->valid;
}

void EventTap::run() {
    std::unique_lock lk(impl_->m);
    impl_->stopRequested = false;
    for (;;) {
        impl_->cv.wait(lk, [&] { return !impl_->queue.empty() || impl_->stopRequested || !impl_->valid; });
        if (impl_->stopRequested || !impl_->valid) return;
        Event e = impl_->queue.front();
        impl_->queue.pop_front();
        lk.unlock();
        impl_->runOne(e);
        lk.lock();
    }
}

void EventTap::stop() {
    std::lock_guard lk(impl_->m);
    impl_->stopRequested = true;
    impl_->cv.notify_all();
}

void EventTap::attachToMainLoop() {
    std::deque<Event> pending;
    {
        std::lock_guard lk(impl_->m);
        impl_->onMain = true;
        pending.swap(impl_->queue);
    }
    for (auto& e : pending) impl_->deliver(e);
}

void EventTap::disableAll(bool byTimeout) {
    std::vector<std::shared_ptr<Impl>> taps;
    {
        std::lock_guard lk(tapsMu);
        for (auto& w : gTaps)
            if (auto t = w.lock()) taps.push_back(t);
    }
    Event notice;
    notice.type = byTimeout ? EventType::TapDisabledByTimeout : EventType::TapDisabledByUserInput;
    for (auto& t : taps) {
        {
            std::lock_guard lk(t->m);
            if (!t->enabled) continue; // the notice comes once, until enabled again
            t->enabled = false;
        }
        t->deliver(notice);
    }
}

// ---------------------------------------------------------------------------
// Sources, events, posting.

void EventSource::setLocalEventsFilterDuringSuppressionState(uint32_t filter, int suppressionState) {
    filters_[suppressionState ? 1 : 0] = filter;
}

std::shared_ptr<EventSource> EventSource::create(SourceState state) {
    if (WindowServer::shared().state()->knobs.eventSourceFails) return nullptr;
    return std::make_shared<EventSource>(state);
}

uint32_t EventSource::counterForEventType(SourceState, EventType type) {
    return WindowServer::shared().pressCounter(int(type));
}

double EventSource::secondsSinceLastEventType(SourceState, uint32_t type) {
    return WindowServer::shared().secondsSinceLastEvent(type);
}

uint64_t EventSource::flagsState(SourceState) { return WindowServer::shared().modifierFlags(); }

Event Event::mouse(const EventSource* source, EventType type, Point at, int button) {
    Event e;
    e.type = type;
    e.location = at;
    e.mouseButton = button;
    e.timestamp = uint64_t(Clock::monotonicNanos());
    if (source) {
        e.source = source->state();
        e.flags = 0;
    }
    if (type == EventType::LeftMouseDown || type == EventType::LeftMouseUp || type == EventType::RightMouseDown ||
        type == EventType::RightMouseUp || type == EventType::OtherMouseDown || type == EventType::OtherMouseUp)
        e.clickState = 1;
    return e;
}

Event Event::keyboard(const EventSource* source, int keyCode, bool down) {
    Event e;
    e.type = down ? EventType::KeyDown : EventType::KeyUp;
    e.keyCode = keyCode;
    e.location = WindowServer::shared().pointer();
    e.timestamp = uint64_t(Clock::monotonicNanos());
    if (source) e.source = source->state();
    return e;
}

Event Event::scroll(const EventSource* source, int32_t dy, int32_t dx) {
    Event e;
    e.type = EventType::ScrollWheel;
    e.scrollDeltaY = dy;
    e.scrollDeltaX = dx;
    e.scrollPointDeltaY = dy;
    e.scrollPointDeltaX = dx;
    e.location = WindowServer::shared().pointer();
    e.timestamp = uint64_t(Clock::monotonicNanos());
    if (source) e.source = source->state();
    return e;
}

Event Event::null() {
    Event e;
    e.location = WindowServer::shared().pointer();
    e.timestamp = uint64_t(Clock::monotonicNanos());
    return e;
}

int64_t Event::integerField(Field f) const {
    switch (f) {
    case Field::MouseEventNumber: return mouseEventNumber;
    case Field::ClickState: return clickState;
    case Field::MouseButton: return mouseButton;
    case Field::TargetPid: return targetPid;
    case Field::WindowUnderPointer: return windowUnderPointer;
    case Field::WindowThatCanHandle: return windowThatCanHandle;
    case Field::Raw51: return raw51;
    case Field::ScrollDeltaX: return scrollDeltaX;
    case Field::ScrollDeltaY: return scrollDeltaY;
    case Field::KeyCode: return keyCode;
    case Field::SourceUserData: return sourceUserData;
    case Field::MouseSubtype: return subtype;
    case Field::KeyboardAutorepeat: return autorepeat ? 1 : 0;
    }
    return 0;
}

void Event::setIntegerField(Field f, int64_t v) {
    switch (f) {
    case Field::MouseEventNumber: mouseEventNumber = v; break;
    case Field::ClickState: clickState = v; break;
    case Field::MouseButton: mouseButton = v; break;
    case Field::TargetPid: targetPid = v; break;
    case Field::WindowUnderPointer: windowUnderPointer = v; break;
    case Field::WindowThatCanHandle: windowThatCanHandle = v; break;
    case Field::Raw51: raw51 = v; break;
    case Field::ScrollDeltaX: scrollDeltaX = v; break;
    case Field::ScrollDeltaY: scrollDeltaY = v; break;
    case Field::KeyCode: keyCode = v; break;
    case Field::SourceUserData: sourceUserData = v; break;
    case Field::MouseSubtype: subtype = v; break;
    case Field::KeyboardAutorepeat: autorepeat = v != 0; break;
    }
}

namespace {

void postRouted(const Event& event, ws::Route route, const char* name) {
    PostRecord rec{event, name, 0, privacy::postEventHonoured(), false, false, false};
    if (rec.permitted) {
        auto r = WindowServer::shared().deliver(inputOf(event, route));
        rec.reached = r.reached;
        rec.lifted = r.lifted.has_value();
        rec.moved = r.moved;
        if (r.reached) {
            fanOut(event);
            broadcast(event, route == ws::Route::Person ? 0 : host::pid());
        }
    }
    record(std::move(rec));
}

} // namespace

void post(TapLocation tap, const Event& event) {
    const ws::serverTime::Scope serverWork;
    if (tap == TapLocation::HID) postRouted(event, ws::Route::HIDTap, "hid");
    else postRouted(event, ws::Route::SessionTap, "session");
}

void postToPid(int pid, const Event& event) {
    const ws::serverTime::Scope serverWork;
    Event e = event;
    e.targetPid = pid;
    PostRecord rec{e, "pid", pid, privacy::postEventHonoured(), false, false, false};
    // Only that process's queue sees it, unless the knob lets such posts land.
    if (rec.permitted && WindowServer::shared().state()->knobs.landingRoutes.count("pid")) {
        auto r = WindowServer::shared().deliver(inputOf(e, ws::Route::Pid));
        rec.reached = r.reached;
        rec.lifted = r.lifted.has_value();
        rec.moved = r.moved;
        if (r.reached) {
            fanOut(e);
            broadcast(e, host::pid());
        }
    }
    record(std::move(rec));
}

void personEvent(Event event) {
    static std::mutex m;
    static double lastAt = -1;
    static Point lastPoint;
    static int64_t count = 0;
    if (event.type == EventType::LeftMouseDown || event.type == EventType::RightMouseDown ||
        event.type == EventType::OtherMouseDown) {
        std::lock_guard lk(m);
        double now = Clock::uptime();
        bool near = std::abs(event.location.x - lastPoint.x) <= 4 && std::abs(event.location.y - lastPoint.y) <= 4;
        // A press the clock puts before the last one (a clock set back) starts afresh.
        const bool soon = lastAt >= 0 && now >= lastAt && now - lastAt <= kDoubleClickInterval;
        count = soon && near ? count + 1 : 1;
        lastAt = now;
        lastPoint = event.location;
        event.clickState = count;
    }
    auto r = WindowServer::shared().deliver(inputOf(event, ws::Route::Person));
    PostRecord rec{event, "person", 0, true, r.reached, r.lifted.has_value(), r.moved};
    if (r.reached) {
        fanOut(event);
        broadcast(event, 0);
    }
    record(std::move(rec));
}

bool postEventPreflight() { return privacy::postEventAllowed(); }
bool postEventRequest() {
    if (privacy::postEventAllowed()) return true;
    return privacy::request(privacy::Service::PostEvent);
}
bool listenEventPreflight() { return privacy::access(privacy::Service::ListenEvent) == privacy::Access::Granted; }
bool listenEventRequest() {
    if (listenEventPreflight()) return true;
    privacy::request(privacy::Service::ListenEvent);
    return listenEventPreflight();
}

std::vector<PostRecord> postLog() {
    std::lock_guard lk(logMu);
    return gLog;
}

void clearPostLog() {
    std::lock_guard lk(logMu);
    gLog.clear();
}

// ---------------------------------------------------------------------------
// Monitors, cursor, listening.

std::optional<uint64_t> addGlobalMonitor(uint64_t mask, std::function<void(const Event&)> handler) {
    if (hasKeyTypes(mask) && !privacy::accessibilityHonoured()) return std::nullopt;
    uint64_t id;
    {
        std::lock_guard lk(monitorsMu);
        id = gNextMonitor++;
        gMonitors[id] = {mask, std::move(handler)};
    }
    startListening();
    return id;
}

void removeGlobalMonitor(uint64_t token) {
    std::lock_guard lk(monitorsMu);
    gMonitors.erase(token);
}

namespace {
std::mutex cursorMu;
int gHideCount = 0;
bool gAssociated = true;
} // namespace

void hideCursor() {
    std::lock_guard lk(cursorMu);
    ++gHideCount;
}
void showCursor() {
    std::lock_guard lk(cursorMu);
    if (gHideCount > 0) --gHideCount;
}
bool cursorVisible() {
    std::lock_guard lk(cursorMu);
    return gHideCount == 0;
}
int cursorHideCount() {
    std::lock_guard lk(cursorMu);
    return gHideCount;
}
void warpMouseCursorPosition(Point global) { WindowServer::shared().warpPointer(global); }
void associateMouseAndCursorPosition(bool connected) {
    std::lock_guard lk(cursorMu);
    gAssociated = connected;
}
bool mouseAndCursorAssociated() {
    std::lock_guard lk(cursorMu);
    return gAssociated;
}

void disableTapsOf(int pid, bool byTimeout) {
    if (pid == host::pid()) {
        EventTap::disableAll(byTimeout);
        return;
    }
    (void)DistributedNotificationCenter::defaultCenter().post(
        notices::tapWire, std::nullopt, {{"pid", int64_t(pid)}, {"kind", std::string(byTimeout ? "timeout" : "input")}});
}

void startListening() {
    if (listening.exchange(true)) return;
    auto& center = DistributedNotificationCenter::defaultCenter();
    center.addObserver(notices::eventWire, [](const Notification& n) {
        if (n.senderPid == host::pid()) return; // delivered here already
        Event e;
        e.type = EventType(uint32_t(n.intValue("type").value_or(0)));
        e.location = {double(n.intValue("x").value_or(0)) / 1000, double(n.intValue("y").value_or(0)) / 1000};
        e.flags = uint64_t(n.intValue("flags").value_or(0));
        e.mouseEventNumber = n.intValue("number").value_or(0);
        e.clickState = n.intValue("click").value_or(0);
        e.scrollDeltaX = n.intValue("dx").value_or(0);
        e.scrollDeltaY = n.intValue("dy").value_or(0);
        e.scrollPointDeltaX = double(n.intValue("pdx").value_or(e.scrollDeltaX * 1000)) / 1000;
        e.scrollPointDeltaY = double(n.intValue("pdy").value_or(e.scrollDeltaY * 1000)) / 1000;
        e.keyCode = n.intValue("key").value_or(0);
        e.characters = n.stringValue("chars").value_or("").substr(0, ws::kMaxKeyCharacters);
        e.timestamp = uint64_t(Clock::monotonicNanos());
        fanOut(e);
    });
    center.addObserver(notices::tapWire, [](const Notification& n) {
        if (n.intValue("pid").value_or(0) != host::pid()) return;
        EventTap::disableAll(n.stringValue("kind").value_or("timeout") == "timeout");
    });
}

} // namespace platform::events
