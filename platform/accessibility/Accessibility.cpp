#include "platform/accessibility/Accessibility.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/accessibility/FixtureFields.hpp"
#include "platform/host/Host.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Scheduler.hpp"
#include "platform/windowserver/ServerTime.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::ax {

struct Element::Node {
    Kind kind = Kind::None;
    int pid = 0;
    uint64_t serial = 0; // item serial or window number
    float timeout = kDefaultMessagingTimeout;
};

namespace {

using ws::WindowServer;

Element make(Element::Kind kind, int pid, uint64_t serial = 0) {
    auto n = std::make_shared<Element::Node>();
    n->kind = kind;
    n->pid = pid;
    n->serial = serial;
    return Element(n);
}

// The time a request costs is spent on the run-loop clock: in virtual time
// the clock moves on (nothing fires until the loop turns, as when a real
// call blocks); live, the calling thread waits.
void spend(double seconds) {
    if (seconds <= 0) return;
    auto& s = detail::sched();
    {
        std::lock_guard lk(s.m);
        if (s.virt) {
            s.vUptime += int64_t(seconds * 1e9);
            s.schedCv.notify_all();
            return;
        }
    }
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock lk(m);
    cv.wait_for(lk, std::chrono::nanoseconds(int64_t(seconds * 1e9)), [] { return false; });
}

// Scripted lists (latencies, frame reads) are used one entry per request,
// the last one from then on; the position in each list is this process's.
std::mutex stepMu;
std::map<std::string, size_t> steps;

template <typename T>
T nextOf(const std::string& key, const std::vector<T>& list) {
    std::lock_guard lk(stepMu);
    size_t& step = steps[key];
    T v = list[std::min(step, list.size() - 1)];
    ++step;
    return v;
}

// The cost of one request to an app, or absent when the app hangs.
std::optional<double> latencyOf(const ws::State& s, const ws::RunningApp& app) {
    if (s.knobs.axHang.empty() && s.knobs.axLatency.empty()) return app.spec.axLatency;
    const std::string key = ws::appKey(app.spec);
    if (s.knobs.axHang.count(key)) return std::nullopt;
    auto it = s.knobs.axLatency.find(key);
    if (it != s.knobs.axLatency.end() && !it->second.empty()) return nextOf("latency:" + key, it->second);
    return app.spec.axLatency;
}

// The common gate of every request: trust, the app's presence and answer
// time. Success means the request may be answered now.
Error gate(const Element& e, std::shared_ptr<const ws::State>& state) {
    if (!e) return Error::IllegalArgument;
    const int self = host::pid();
    const int pid = e.pid();
    if (e.kind() == Element::Kind::SystemWide) {
        if (!privacy::accessibilityHonoured()) return Error::APIDisabled;
        state = WindowServer::shared().state();
        return Error::Success;
    }
    if (pid != self && !privacy::accessibilityHonoured()) return Error::APIDisabled;
    state = WindowServer::shared().state();
    auto* app = state->app(pid);
    if (!app) return Error::InvalidElement;
    if (app->spec.axNotImplemented ||
        (!state->knobs.axNotImplemented.empty() && state->knobs.axNotImplemented.count(ws::appKey(app->spec))))
        return Error::NotImplemented;
    if (pid == self) return Error::Success;
    const double timeout = e.messagingTimeout();
    auto latency = latencyOf(*state, *app);
    if (!latency || *latency > timeout) {
        spend(timeout);
        return Error::CannotComplete;
    }
    spend(*latency);
    // The world may have moved on while the request was under way.
    state = WindowServer::shared().state();
    if (!state->app(pid)) return Error::InvalidElement;
    return Error::Success;
}

// `s`: the state the request's gate read last.
std::optional<ws::ItemInfo> liveItem(const Element& e, const std::shared_ptr<const ws::State>& s) {
    auto item = WindowServer::shared().item(e.serial(), s);
    if (!item || item->pid != e.pid()) return std::nullopt;
    // Hidden and concealed items have no element; the old handle is stale.
    if (!item->laidOut || item->state == ws::ItemState::Concealed) return std::nullopt;
    return item;
}

std::optional<ws::WindowInfo> liveWindow(const Element& e) {
    for (auto& w : WindowServer::shared().windows())
        if (w.number == e.serial() && w.ownerPid == e.pid()) return w;
    return std::nullopt;
}

Error appAttribute(const Element& e, const std::shared_ptr<const ws::State>& state, const std::string& attr,
                   AttrValue& out) {
    const ws::State& s = *state;
    auto* app = s.app(e.pid());
    if (attr == "AXRole") return out = std::string("AXApplication"), Error::Success;
    if (attr == "AXTitle") return out = app->spec.name, Error::Success;
    if (attr == "AXExtrasMenuBar") {
        auto items = WindowServer::shared().itemsOf(e.pid(), state);
        bool agentButton = e.pid() == s.agentPid && WindowServer::shared().bar().overflowButton.has_value();
        if (items.empty() && !agentButton) return Error::NoValue;
        return out = make(Element::Kind::ExtrasMenuBar, e.pid()), Error::Success;
    }
    if (attr == "AXMenuBar") {
        // An accessory app has a menu bar while it is the front app, whose menus the bar shows.
        if (app->spec.policy != ws::Policy::Regular && e.pid() != s.frontmostPid) return Error::AttributeUnsupported;
        return out = make(Element::Kind::MenuBar, e.pid()), Error::Success;
    }
    if (attr == "AXWindows") {
        ElementList list;
        for (auto& w : WindowServer::shared().windows())
            if (w.ownerPid == e.pid() && w.layer >= 0 && w.layer < ws::kMainMenuWindowLayer)
                list.push_back(make(Element::Kind::Window, e.pid(), w.number));
        return out = list, Error::Success;
    }
    if (attr == "AXFocusedUIElement") {
        if (!app->spec.bundleId || !fixturePlaceholder(*app->spec.bundleId)) return Error::NoValue;
        return out = make(Element::Kind::FocusedField, e.pid()), Error::Success;
    }
    return Error::AttributeUnsupported;
}

} // namespace

void restartScriptsForTests() {
    std::lock_guard lk(stepMu);
    steps.clear();
}

namespace {

// The knob axFrames scripts successive position reads of one item.
std::optional<std::string> scriptedRead(const ws::ItemInfo& i, const ws::State& state) {
    if (state.knobs.axFrames.empty()) return std::nullopt;
    const std::string key = i.bundleId.value_or(i.appName) + "/" + i.autosave;
    auto it = state.knobs.axFrames.find(key);
    if (it == state.knobs.axFrames.end() || it->second.empty()) return std::nullopt;
    return nextOf("frames:" + key, it->second);
}

Error itemAttribute(const ws::ItemInfo& i, const ws::State& s, const std::string& attr, AttrValue& out) {
    if (attr == "AXPosition") {
        auto script = scriptedRead(i, s);
        if (script && *script == "fail") return Error::CannotComplete;
        Point p = i.axFrame.origin;
        if (script && *script != "steady") p.x += std::strtod(script->c_str(), nullptr);
        return out = p, Error::Success;
    }
    if (attr == "AXRole") return out = std::string("AXMenuBarItem"), Error::Success;
    if (attr == "AXSubrole") return out = std::string("AXMenuExtra"), Error::Success;
    if (attr == "AXTitle") return out = i.title.value_or(""), Error::Success;
    if (attr == "AXDescription") return out = i.description.value_or(""), Error::Success;
    if (attr == "AXIdentifier") {
        if (!i.identifier) return Error::AttributeUnsupported;
        return out = *i.identifier, Error::Success;
    }
    if (attr == "AXSize") return out = i.axFrame.size, Error::Success;
    if (attr == "AXEnabled") return out = true, Error::Success;
    return Error::AttributeUnsupported;
}

} // namespace

const char* errorName(Error e) {
    switch (e) {
    case Error::Success: return "success";
    case Error::Failure: return "failure";
    case Error::IllegalArgument: return "illegal argument";
    case Error::InvalidElement: return "invalid element";
    case Error::CannotComplete: return "cannot complete";
    case Error::AttributeUnsupported: return "attribute unsupported";
    case Error::ActionUnsupported: return "action unsupported";
    case Error::NotImplemented: return "not implemented";
    case Error::APIDisabled: return "API disabled";
    case Error::NoValue: return "no value";
    }
    return "unknown error";
}

Element Element::systemWide() { return make(Kind::SystemWide, 0); }
Element Element::application(int pid) { return make(Kind::Application, pid); }
Element::Kind Element::kind() const { return node_ ? node_->kind : Kind::None; }
int Element::pid() const { return node_ ? node_->pid : 0; }
uint64_t Element::serial() const { return node_ ? node_->serial : 0; }
float Element::messagingTimeout() const { return node_ ? node_->timeout : kDefaultMessagingTimeout; }

bool operator==(const Element& a, const Element& b) {
    if (!a.node_ || !b.node_) return !a.node_ && !b.node_;
    return a.node_->kind == b.node_->kind && a.node_->pid == b.node_->pid && a.node_->serial == b.node_->serial;
}

Error setMessagingTimeout(Element& element, float seconds) {
    if (!element || seconds < 0) return Error::IllegalArgument;
    element.node()->timeout = seconds == 0 ? kDefaultMessagingTimeout : seconds;
    return Error::Success;
}

Error copyAttributeValue(const Element& e, const std::string& attr, AttrValue& out) {
    const ws::serverTime::Scope serverWork;
    out = std::monostate{};
    std::shared_ptr<const ws::State> s;
    if (Error g = gate(e, s); g != Error::Success) return g;
    switch (e.kind()) {
    case Element::Kind::SystemWide:
        if (attr == "AXRole") return out = std::string("AXSystemWide"), Error::Success;
        if (attr == "AXFocusedApplication") {
            if (!s->app(s->frontmostPid)) return Error::NoValue;
            return out = Element::application(s->frontmostPid), Error::Success;
        }
        return Error::AttributeUnsupported;
    case Element::Kind::Application: return appAttribute(e, s, attr, out);
    case Element::Kind::ExtrasMenuBar: {
        if (attr == "AXRole") return out = std::string("AXMenuBar"), Error::Success;
        if (attr == "AXChildren") {
            ElementList list;
            for (auto& i : WindowServer::shared().itemsOf(e.pid(), s))
                list.push_back(make(Element::Kind::StatusItem, e.pid(), i.serial));
            if (e.pid() == s->agentPid && WindowServer::shared().bar().overflowButton)
                list.push_back(make(Element::Kind::OverflowButton, e.pid()));
            return out = list, Error::Success;
        }
        return Error::AttributeUnsupported;
    }
    case Element::Kind::MenuBar:
        if (attr == "AXRole") return out = std::string("AXMenuBar"), Error::Success;
        if (attr == "AXChildren") {
            // Only the front app's menus are on the bar, with their places.
            ElementList list;
            if (e.pid() == s->frontmostPid) {
                const auto titles = WindowServer::shared().bar().menuTitles;
                for (size_t i = 0; i < titles.size(); ++i) list.push_back(make(Element::Kind::MenuBarTitle, e.pid(), i + 1));
            }
            return out = list, Error::Success;
        }
        return Error::AttributeUnsupported;
    case Element::Kind::MenuBarTitle: {
        const auto titles = WindowServer::shared().bar().menuTitles;
        if (e.pid() != s->frontmostPid || e.serial() == 0 || e.serial() > titles.size()) return Error::InvalidElement;
        const auto& [title, frame] = titles[e.serial() - 1];
        if (attr == "AXRole") return out = std::string("AXMenuBarItem"), Error::Success;
        if (attr == "AXTitle") return out = title, Error::Success;
        if (attr == "AXPosition") return out = frame.origin, Error::Success;
        if (attr == "AXSize") return out = frame.size, Error::Success;
        if (attr == "AXEnabled") return out = true, Error::Success;
        return Error::AttributeUnsupported;
    }
    case Element::Kind::StatusItem: {
        auto item = liveItem(e, s);
        if (!item) return Error::InvalidElement;
        return itemAttribute(*item, *s, attr, out);
    }
    case Element::Kind::OverflowButton: {
        auto bar = WindowServer::shared().bar();
        if (!bar.overflowButton) return Error::InvalidElement;
        if (attr == "AXRole") return out = std::string("AXButton"), Error::Success;
        if (attr == "AXTitle") return out = std::string(ws::kOverflowButtonTitle), Error::Success;
        if (attr == "AXDescription") return out = std::string(""), Error::Success;
        if (attr == "AXPosition") return out = bar.overflowButton->origin, Error::Success;
        if (attr == "AXSize") return out = bar.overflowButton->size, Error::Success;
        if (attr == "AXEnabled") return out = true, Error::Success;
        return Error::AttributeUnsupported;
    }
    case Element::Kind::Window: {
        auto w = liveWindow(e);
        if (!w) return Error::InvalidElement;
        if (attr == "AXRole") return out = std::string("AXWindow"), Error::Success;
        if (attr == "AXTitle") return out = w->title, Error::Success;
        if (attr == "AXPlaceholderValue" || attr == "AXDescription") return out = std::string(""), Error::Success;
        if (attr == "AXPosition") return out = w->bounds.origin, Error::Success;
        if (attr == "AXSize") return out = w->bounds.size, Error::Success;
        return Error::AttributeUnsupported;
    }
    case Element::Kind::FocusedField: {
        const auto* app = s->app(e.pid());
        const auto placeholder = app && app->spec.bundleId ? fixturePlaceholder(*app->spec.bundleId) : std::nullopt;
        if (!placeholder) return Error::InvalidElement;
        if (attr == "AXRole") return out = std::string("AXTextField"), Error::Success;
        if (attr == "AXPlaceholderValue") return out = *placeholder, Error::Success;
        if (attr == "AXValue" || attr == "AXDescription") return out = std::string(""), Error::Success;
        return Error::AttributeUnsupported;
    }
    case Element::Kind::Desktop:
        if (attr == "AXRole") return out = std::string("AXGroup"), Error::Success;
        if (attr == "AXDescription") return out = std::string("desktop"), Error::Success;
        return Error::AttributeUnsupported;
    case Element::Kind::None: break;
    }
    return Error::IllegalArgument;
}

std::optional<std::string> stringAttribute(const Element& e, const std::string& attr, Error* error) {
    AttrValue v;
    Error err = copyAttributeValue(e, attr, v);
    if (error) *error = err;
    if (err != Error::Success || !std::holds_alternative<std::string>(v)) return std::nullopt;
    return std::get<std::string>(v);
}

std::optional<Point> pointAttribute(const Element& e, const std::string& attr, Error* error) {
    AttrValue v;
    Error err = copyAttributeValue(e, attr, v);
    if (error) *error = err;
    if (err != Error::Success || !std::holds_alternative<Point>(v)) return std::nullopt;
    return std::get<Point>(v);
}

std::optional<Size> sizeAttribute(const Element& e, const std::string& attr, Error* error) {
    AttrValue v;
    Error err = copyAttributeValue(e, attr, v);
    if (error) *error = err;
    if (err != Error::Success || !std::holds_alternative<Size>(v)) return std::nullopt;
    return std::get<Size>(v);
}

Error performAction(const Element& e, const std::string& action) {
    const ws::serverTime::Scope serverWork;
    std::shared_ptr<const ws::State> s;
    if (Error g = gate(e, s); g != Error::Success) return g;
    if (action != "AXPress") return Error::ActionUnsupported;
    switch (e.kind()) {
    case Element::Kind::StatusItem: {
        if (!liveItem(e, s)) return Error::InvalidElement;
        auto r = WindowServer::shared().press(e.serial(), host::pid());
        return r ? Error::Success : Error::InvalidElement;
    }
    case Element::Kind::OverflowButton:
        return WindowServer::shared().pressOverflowButton(host::pid()) ? Error::Success : Error::InvalidElement;
    default: return Error::ActionUnsupported;
    }
}

Error copyElementAtPosition(const Element& systemWide, float x, float y, Element& out) {
    const ws::serverTime::Scope serverWork;
    out = Element();
    std::shared_ptr<const ws::State> s;
    if (Error g = gate(systemWide, s); g != Error::Success) return g;
    auto& server = WindowServer::shared();
    const Point p{double(x), double(y)};
    auto bar = server.bar();
    if (bar.present && bar.height > 0 && p.y >= bar.top && p.y < bar.top + bar.height && p.x >= bar.display.minX() &&
        p.x < bar.display.maxX()) {
        if (bar.deadZone && p.x >= bar.deadZone->first && p.x < bar.deadZone->second) return Error::NoValue;
        if (bar.overflowButton && bar.overflowButton->contains(p))
            return out = make(Element::Kind::OverflowButton, s->agentPid), Error::Success;
        for (auto& i : bar.items)
            if (ws::isHittable(i.state) && i.width > 0 && i.axFrame.contains(p))
                return out = make(Element::Kind::StatusItem, i.pid, i.serial), Error::Success;
        if (!s->app(s->frontmostPid)) return Error::NoValue;
        return out = make(Element::Kind::MenuBar, s->frontmostPid), Error::Success;
    }
    for (auto& w : server.windows(ws::kWindowListOnScreenOnly)) {
        if (w.layer < 0 || w.layer == ws::kMainMenuWindowLayer || w.layer == ws::kStatusWindowLayer) continue;
        if (!w.bounds.contains(p)) continue;
        if (!s->app(w.ownerPid)) continue;
        return out = make(Element::Kind::Window, w.ownerPid, w.number), Error::Success;
    }
    for (auto& a : s->running)
        if (a.spec.bundleId && *a.spec.bundleId == "com.apple.finder")
            return out = make(Element::Kind::Desktop, a.pid), Error::Success;
    return Error::NoValue;
}

Error getPid(const Element& e, int& pid) {
    if (!e) return Error::IllegalArgument;
    pid = e.pid();
    return Error::Success;
}

bool isProcessTrusted() {
    const ws::serverTime::Scope serverWork;
    return privacy::accessibilityTrusted();
}

bool isProcessTrustedWithOptions(bool prompt) {
    if (privacy::accessibilityTrusted()) return true;
    if (prompt) return privacy::request(privacy::Service::Accessibility);
    return false;
}

} // namespace platform::ax
