#include "platform/windowserver/ServerCore.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/simstate/MachineFile.hpp"

namespace platform::ws {

namespace core {

bool pidAlive(int pid) {
    if (pid <= 0) return false;
    // Asked on every read of the state: this process needs no system call.
    if (pid == host::pid()) return true;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool isPressType(int t) { return t == 1 || t == 3 || t == 25; }
bool isMouseType(int t) { return (t >= 1 && t <= 7) || (t >= 25 && t <= 27); }

int counterIndex(int type) { return type == 1 ? 0 : type == 3 ? 1 : 2; }

bool requireNumbers(const State& s) {
    return s.knobs.requireEventNumbers.value_or(s.osMajor() >= 27);
}

AppInfo infoOf(const State& s, const RunningApp& a) {
    AppInfo i;
    i.pid = a.pid;
    i.bundleId = a.spec.bundleId;
    i.name = a.spec.name;
    i.bundlePath = a.spec.bundlePath;
    // Fixture paths in the home folder are written "~/..."; the workspace
    // reports them absolute.
    if (i.bundlePath && i.bundlePath->rfind("~/", 0) == 0) i.bundlePath = fs::home() + i.bundlePath->substr(1);
    i.executablePath = a.spec.executablePath;
    i.policy = a.spec.policy;
    i.launchDate = a.launchDate;
    i.active = s.frontmostPid == a.pid;
    i.simulated = isSimulatedPid(a.pid);
    i.keptAlive = a.spec.keptAlive;
    i.parentPid = a.parentPid;
    i.responsiblePid = a.responsiblePid;
    i.iconColor = a.spec.iconColor;
    i.mainMenu = a.mainMenu;
    return i;
}

namespace {
// Control Center's clock tells the simulated Mac's time in its zone, in the
// form its item was made with ("Mon 14 Dec  9:41"), whenever it is read.
constexpr const char* kClockIdentifier = "com.apple.menuextra.clock";

// Every read of the clock item asks for it (a census reads it five times),
// so the text is kept for the minute it shows.
std::string clockTitle() {
    struct Kept {
        std::string zone, tz;
        int64_t minute = INT64_MIN;
        std::string title;
    };
    static std::mutex m;
    static Kept kept;
    std::string zone = simstate::timeZone();
    const char* tzVariable = std::getenv("TZ");
    std::string tz = tzVariable ? tzVariable : "";
    const double now = Clock::wall();
    const int64_t minute = int64_t(std::floor(now / 60));
    std::lock_guard lk(m);
    if (kept.minute == minute && kept.zone == zone && kept.tz == tz) return kept.title;
    const std::string shown = zone.empty() ? intl::hostTimeZone() : zone;
    kept = {std::move(zone), std::move(tz), minute,
            intl::formatDate(now, "EEE d MMM  H:mm", {"en_US_POSIX@calendar=gregorian", shown})};
    return kept.title;
}
} // namespace

ItemInfo itemInfo(const State& s, const StatusItem& it, const LaidItem* li) {
    ItemInfo i;
    i.serial = it.serial;
    i.pid = it.pid;
    if (auto* a = s.app(it.pid)) {
        i.bundleId = a->spec.bundleId;
        i.appName = a->spec.name;
    }
    i.autosave = it.autosave;
    i.title = it.title;
    i.description = it.description;
    i.toolTip = it.toolTip;
    i.identifier = it.identifier;
    i.windowId = it.windowId;
    i.width = itemWidth(it);
    i.content = it.lengthKind == LengthKind::Variable ? it.content
                : it.lengthKind == LengthKind::Square ? 22
                                                      : i.width;
    i.carried = it.carried;
    i.spacing = it.spacing;
    i.padding = it.padding;
    i.alpha = it.alpha;
    i.art = it.art;
    if (it.identifier == kClockIdentifier) {
        i.title = s.knobs.clockReading.empty() ? clockTitle() : s.knobs.clockReading;
        if (i.art.kind == Art::Kind::Text) i.art.value = *i.title;
    }
    i.removable = it.removable;
    i.pinned = it.pinned;
    if (li) {
        i.laidOut = true;
        i.axFrame = li->axFrame;
        i.window = li->window;
        i.state = li->state;
        i.drawn = li->drawn;
        i.windowOnScreen = li->windowOnScreen;
        i.systemNumber = li->systemNumber;
    }
    return i;
}

LengthKind kindOf(double length, double& fixed) {
    if (length == kVariableLength) return LengthKind::Variable;
    if (length == kSquareLength) return LengthKind::Square;
    fixed = std::max(0.0, length);
    return LengthKind::Fixed;
}

} // namespace core

using namespace core;

// ---------------------------------------------------------------------------
// The store and the notices.

std::shared_ptr<const State> WindowServer::Impl::currentBase(bool& mayRead) {
    const double now = Clock::wall();
    mayRead = true;
    if (readsAhead && MainLoop::isMainThread()) {
        // Another process's change is read by the worker; meanwhile the
        // state last read (this process's own writes in it) answers.
        if (auto p = file.peek(); p.value) {
            if (p.behind) requestCatchUp();
            if (p.behind || !needsMaterialize(*p.value, now)) {
                mayRead = false;
                return p.value;
            }
        }
    }
    auto s = file.read();
    if (needsMaterialize(*s, now)) {
        change([](State&, double, Notes&) { return false; });
        s = file.read();
    }
    return s;
}

std::shared_ptr<const State> WindowServer::Impl::current() {
    const serverTime::Scope serverWork;
    bool mayRead = true;
    auto base = currentBase(mayRead);
    return withInput(std::move(base), mayRead);
}

std::pair<std::shared_ptr<const State>, InputFields> WindowServer::Impl::currentInput() {
    const serverTime::Scope serverWork;
    bool mayRead = true;
    auto base = currentBase(mayRead);
    // As withInput looks, the fields taken apart instead of laid over a copy.
    for (int look = 0; look < 3 && base->inputTag; ++look) {
        InputWords w;
        if (!input.read(base, w)) break;
        if (InputRecord::tagOf(w) != base->inputTag) {
            if (!mayRead) break;
            auto later = file.read();
            if (later == base) break;
            base = std::move(later);
            continue;
        }
        if (auto f = InputRecord::fieldsOf(w, base->inputTag)) return {base, std::move(*f)};
        break;
    }
    InputFields own = InputFields::of(*base);
    return {std::move(base), std::move(own)};
}

std::shared_ptr<const State> WindowServer::Impl::withInput(std::shared_ptr<const State> base, bool mayRead) {
    for (int look = 0; look < 3 && base->inputTag; ++look) {
        InputWords w;
        const auto sequence = input.read(base, w);
        if (!sequence) return base;
        if (InputRecord::tagOf(w) != base->inputTag) {
            if (!mayRead) return base;
            // The record may already continue a later text of the file.
            auto later = file.read();
            if (later == base) return base;
            base = std::move(later);
            continue;
        }
        {
            std::lock_guard lk(overlayMu);
            if (overlay.base == base && overlay.sequence == *sequence) return overlay.state;
        }
        auto s = std::make_shared<State>(*base);
        if (!InputRecord::applyTo(w, *s)) return base;
        std::lock_guard lk(overlayMu);
        overlay = {base, *sequence, s};
        return s;
    }
    return base;
}

void WindowServer::Impl::catchUp() {
    if (auto p = file.peek(); p.value && !p.behind) return;
    // The stamp too: the change may be a replacement no writer counted.
    file.compareStampNextRead();
    auto s = withInput(file.read());
    (void)view(s, Clock::wall());
}

void WindowServer::Impl::catchUpLoop() {
    for (;;) {
        {
            std::unique_lock lk(catchUpMu);
            catchUpCv.wait(lk, [this] { return catchUpWanted || catchUpEnded; });
            if (catchUpEnded) break;
            catchUpWanted = false;
        }
        catchUp();
        // A loop waiting for the change (an open menu) looks again.
        MainLoop::wake();
    }
    std::lock_guard lk(catchUpMu);
    catchUpRunning = false;
    catchUpCv.notify_all();
}

void WindowServer::Impl::requestCatchUp() {
    {
        std::lock_guard lk(catchUpMu);
        if (catchUpWanted) return;
        catchUpWanted = true;
    }
    catchUpCv.notify_one();
}

std::shared_ptr<const WindowServer::Impl::View> WindowServer::Impl::view(const std::shared_ptr<const State>& s,
                                                                          double now) {
    const serverTime::Scope serverWork;
    {
        std::lock_guard lk(mu);
        if (view_ && view_->state == s && now < view_->layout.validUntil) return view_;
    }
    // Laid out outside the lock: the worker laying out a state it read
    // never holds up the main thread's answer from the layout before.
    auto v = std::make_shared<View>();
    v->state = s;
    v->layout = layoutBar(*s, now);
    for (size_t i = 0; i < v->layout.items.size(); ++i) v->laid[s->items[v->layout.items[i].index].serial] = i;
    std::lock_guard lk(mu);
    view_ = v;
    return v;
}

bool WindowServer::Impl::change(const std::function<bool(State&, double, Notes&)>& f) {
    bool wrote = false;
    (void)apply(f, wrote);
    return wrote;
}

std::string WindowServer::Impl::changeOrWhyLost(const std::function<bool(State&, double, Notes&)>& f) {
    bool wrote = false;
    return apply(f, wrote);
}

std::string WindowServer::Impl::apply(const std::function<bool(State&, double, Notes&)>& f, bool& wrote) {
    const serverTime::Scope serverWork;
    Notes notes;
    const double now = Clock::wall();
    bool ran = false, wanted = false;
    Overlay kept;
    const bool stored = file.mutateBeside([&](const std::shared_ptr<const State>& before, State& s) {
        ran = true;
        if (InputWords w; before->inputTag && input.readLocked(w)) InputRecord::applyTo(w, s);
        bool dirty = materialize(s, now, notes);
        wanted = f(s, now, notes);
        if (!wanted && !dirty) return false;
        // Input alone changed (most events): the record takes it and the
        // file stays as it is.
        if (before->inputTag && onlyInputDiffers(*before, s))
            if (auto sequence = input.write(s, before->inputTag)) {
                kept = {before, *sequence, std::make_shared<const State>(std::move(s))};
                return false;
            }
        // The file takes the input fields too, under a tag the record does not continue.
        s.inputTag = freshInputTag();
        input.make();
        return true;
    });
    const bool recorded = kept.state != nullptr;
    if (recorded) {
        std::lock_guard lk(overlayMu);
        overlay = std::move(kept);
    }
    wrote = stored || recorded;
    if (wrote) announce(notes, true);
    // The pictures of an app that left (quit, or found dead) go with it.
    if (wrote && notes.dropped) WindowServer::shared().sweepArt();
    // So do the permission requests it left open, as when macOS ends it.
    if (wrote && !notes.gone.empty()) dropPromptsOf(notes.gone);
    if (wrote || (ran && !wanted)) return "";
    const std::string why = file.lastProblem();
    return "the change could not be kept: " + (why.empty() ? std::string("the state file could not be written") : why);
}

bool WindowServer::Impl::changeInput(
    const std::function<std::optional<bool>(const State&, InputFields&, double, Notes&)>& f) {
    const serverTime::Scope serverWork;
    Notes notes;
    const double now = Clock::wall();
    std::optional<bool> kept; // none: the whole state is needed
    (void)file.underLock([&](const std::shared_ptr<const State>& stored) {
        // A text whose own input is current, or launches and dead apps to
        // settle, go the whole way.
        if (!stored->inputTag || needsMaterialize(*stored, now)) return;
        std::optional<InputFields> in;
        if (InputWords w; input.readLocked(w)) in = InputRecord::fieldsOf(w, stored->inputTag);
        if (!in) in = InputFields::of(*stored);
        const auto wanted = f(*stored, *in, now, notes);
        if (!wanted) return;
        // What the record cannot hold goes to the file.
        if (*wanted && !input.write(*in, stored->inputTag)) return;
        kept = *wanted;
    });
    if (!kept) return false;
    // Readers lay the record over the stored state when they next look.
    if (*kept) announce(notes, true);
    return true;
}

void WindowServer::Impl::postLocal(const Notes& notes) {
    auto& ws = NotificationCenter::workspace();
    auto info = [](int pid, const std::optional<std::string>& bundle) {
        UserInfo u{{"pid", int64_t(pid)}};
        if (bundle) u["bundleId"] = *bundle;
        return u;
    };
    if (notes.apps) ws.post(notices::runningApplicationsDidChange);
    for (auto& [pid, b] : notes.launched) ws.post(notices::didLaunchApplication, std::monostate{}, info(pid, b));
    for (auto& [pid, b] : notes.terminated) ws.post(notices::didTerminateApplication, std::monostate{}, info(pid, b));
    if (notes.deactivated)
        ws.post(notices::didDeactivateApplication, std::monostate{},
                info(notes.deactivated->first, notes.deactivated->second));
    if (notes.activated)
        ws.post(notices::didActivateApplication, std::monostate{}, info(notes.activated->first, notes.activated->second));
    if (notes.appearance) NotificationCenter::defaultCenter().post(notices::appearanceDidChange);
    if (notes.displayOptions) ws.post(notices::displayOptionsDidChange);
    if (notes.screens) {
        // Hardware reports a display change as a burst.
        for (int i = 0; i < 3; ++i)
            MainLoop::postAfter(0.1 * i, [] { NotificationCenter::defaultCenter().post(notices::screenParametersDidChange); });
    }
}

void WindowServer::Impl::announce(const Notes& notes, bool local) {
    // Presses on the product's own items go to their process.
    for (auto& p : notes.ownPresses) {
        if (p.ownerPid == host::pid()) {
            if (auto h = handler()) MainLoop::deliverInput([h, p] { h(p); });
        } else {
            (void)DistributedNotificationCenter::defaultCenter().postInBackground(
                notices::pressWire, std::nullopt,
                {{"pid", int64_t(p.ownerPid)},
                 {"serial", int64_t(p.serial)},
                 {"autosave", p.autosave},
                 {"button", int64_t(p.button)},
                 {"clicks", int64_t(p.clickCount)},
                 {"flags", int64_t(p.flags)}});
        }
    }
    // A person's input over an app's window goes to its process.
    for (auto& w : notes.windowEvents) {
        if (w.ownerPid == host::pid()) {
            if (auto h = windowEventHandler()) MainLoop::post([h, w] { h(w); });
        } else {
            char geometry[160];
            std::snprintf(geometry, sizeof geometry, "%.17g %.17g %.17g %.17g", w.location.x, w.location.y, w.scrollX,
                          w.scrollY);
            (void)DistributedNotificationCenter::defaultCenter().postInBackground(notices::windowEventWire, std::nullopt,
                                                                {{"pid", int64_t(w.ownerPid)},
                                                                 {"number", int64_t(w.number)},
                                                                 {"client", int64_t(w.clientNumber)},
                                                                 {"type", int64_t(w.type)},
                                                                 {"flags", int64_t(w.flags)},
                                                                 {"clicks", w.clickCount},
                                                                 {"key", int64_t(w.keyCode)},
                                                                 {"subtype", int64_t(w.subtype)},
                                                                 {"repeat", int64_t(w.autorepeat ? 1 : 0)},
                                                                 {"chars", w.characters},
                                                                 {"geometry", std::string(geometry)}});
        }
    }
    if (!notes.any() && !notes.pendingLaunch && notes.launched.empty() && notes.terminated.empty()) return;
    if (local && noticesStarted) {
        postLocal(notes);
        if (notes.pendingLaunch)
            MainLoop::postAfter(kRestartDelay + 0.001, [] { WindowServer::shared().state(); });
    }
    if (notes.screens || notes.apps || notes.activated || notes.appearance) {
        // Other processes of the user hear of it too; each posts its own notices.
        UserInfo u{{"screens", notes.screens}, {"apps", notes.apps}, {"appearance", notes.appearance}};
        if (notes.displayOptions) u["displayOptions"] = true;
        if (notes.activated) u["activated"] = int64_t(notes.activated->first);
        // The bundle travels along: a quit app is gone from the state the
        // receiver reads, and a launch may be newer than its copy.
        auto with = [&u](const char* key, const std::pair<int, std::optional<std::string>>& app) {
            u[key] = int64_t(app.first);
            if (app.second) u[std::string(key) + "Bundle"] = *app.second;
        };
        if (!notes.launched.empty()) with("launched", notes.launched.front());
        if (!notes.terminated.empty()) with("terminated", notes.terminated.front());
        (void)DistributedNotificationCenter::defaultCenter().postInBackground(notices::changedWire, std::nullopt, u);
    }
}

WindowServer::WindowServer() : impl_(std::make_unique<Impl>()) {}

WindowServer& WindowServer::shared() {
    static WindowServer* ws = new WindowServer();
    return *ws;
}

void WindowServer::startNotices() {
    if (impl_->noticesStarted.exchange(true)) return;
    auto& center = DistributedNotificationCenter::defaultCenter();
    impl_->changedToken = center.addObserver(notices::changedWire, [this](const Notification& n) {
        if (n.senderPid == host::pid()) return; // posted here already
        Notes notes;
        notes.screens = n.boolValue("screens").value_or(false);
        notes.apps = n.boolValue("apps").value_or(false);
        notes.appearance = n.boolValue("appearance").value_or(false);
        notes.displayOptions = n.boolValue("displayOptions").value_or(false);
        auto s = impl_->current();
        auto who = [&](const char* key) -> std::optional<std::pair<int, std::optional<std::string>>> {
            auto pid = n.intValue(key);
            if (!pid) return std::nullopt;
            std::optional<std::string> bundle = n.stringValue(std::string(key) + "Bundle");
            if (auto* a = s->app(int(*pid)); a && !bundle) bundle = a->spec.bundleId;
            return std::make_pair(int(*pid), bundle);
        };
        if (auto a = who("activated")) notes.activated = a;
        if (auto a = who("launched")) notes.launched.push_back(*a);
        if (auto a = who("terminated")) notes.terminated.push_back(*a);
        impl_->postLocal(notes);
    });
    impl_->pressToken = center.addObserver(notices::pressWire, [this](const Notification& n) {
        auto h = impl_->handler();
        if (n.intValue("pid").value_or(0) != host::pid() || !h) return;
        PressRecord p;
        p.time = Clock::wall();
        p.callerPid = n.senderPid;
        p.ownerPid = host::pid();
        p.serial = uint64_t(n.intValue("serial").value_or(0));
        p.autosave = n.stringValue("autosave").value_or("");
        p.button = int(std::clamp<int64_t>(n.intValue("button").value_or(0), 0, 2));
        p.flags = uint64_t(std::max<int64_t>(0, n.intValue("flags").value_or(0)));
        p.clickCount = int(std::clamp<int64_t>(n.intValue("clicks").value_or(1), 1, 1000));
        MainLoop::deliverInput([h, p] { h(p); });
    });
    impl_->windowEventToken = center.addObserver(notices::windowEventWire, [this](const Notification& n) {
        auto h = impl_->windowEventHandler();
        if (n.intValue("pid").value_or(0) != host::pid() || !h) return;
        WindowEventRecord w;
        w.ownerPid = host::pid();
        w.number = uint32_t(std::clamp<int64_t>(n.intValue("number").value_or(0), 0, UINT32_MAX));
        w.clientNumber = uint32_t(std::clamp<int64_t>(n.intValue("client").value_or(0), 0, UINT32_MAX));
        w.type = int(std::clamp<int64_t>(n.intValue("type").value_or(0), 0, 64));
        w.flags = uint64_t(std::max<int64_t>(0, n.intValue("flags").value_or(0)));
        w.clickCount = std::clamp<int64_t>(n.intValue("clicks").value_or(1), 0, 1000);
        w.keyCode = int(std::clamp<int64_t>(n.intValue("key").value_or(0), 0, 127));
        w.subtype = int(std::clamp<int64_t>(n.intValue("subtype").value_or(0), 0, 15));
        w.autorepeat = n.intValue("repeat").value_or(0) != 0;
        w.characters = n.stringValue("chars").value_or("").substr(0, kMaxKeyCharacters);
        const std::string g = n.stringValue("geometry").value_or("");
        double v[4] = {0, 0, 0, 0};
        if (std::sscanf(g.c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]) != 4) return;
        for (double x : v)
            if (!std::isfinite(x)) return;
        w.location = {v[0], v[1]};
        w.scrollX = v[2];
        w.scrollY = v[3];
        h(w);
    });
}

void WindowServer::readChangesOffMain(bool on) {
    if (!on) {
        impl_->readsAhead = false;
        DistributedNotificationCenter::setBeforeDelivery(nullptr);
        // A catch-up still asked for would read a change made after this.
        std::lock_guard lk(impl_->catchUpMu);
        impl_->catchUpWanted = false;
        return;
    }
    if (impl_->readsAhead.exchange(true)) return;
    // A notice reaches the main thread only once the change it tells of is read.
    DistributedNotificationCenter::setBeforeDelivery([impl = impl_.get()] { impl->catchUp(); });
    std::call_once(impl_->workerStarted, [impl = impl_.get()] {
        {
            std::lock_guard lk(impl->catchUpMu);
            impl->catchUpRunning = true;
        }
        if (!ending::startThread("window server catch-up", [impl] { impl->catchUpLoop(); })) {
            std::lock_guard lk(impl->catchUpMu);
            impl->catchUpRunning = false;
        }
        // A catch-up under way as the process ends finishes; none starts after.
        ending::atStop([impl] {
            DistributedNotificationCenter::setBeforeDelivery(nullptr);
            std::unique_lock lk(impl->catchUpMu);
            impl->catchUpEnded = true;
            impl->catchUpCv.notify_all();
            impl->catchUpCv.wait(lk, [impl] { return !impl->catchUpRunning; });
        });
    });
}

std::string WindowServer::lastProblem() { return impl_->file.lastProblem(); }

std::string WindowServer::stateFilePath() { return impl_->file.path(); }

void WindowServer::stateFileReplaced() {
    impl_->file.compareStampNextRead();
    if (impl_->readsAhead) impl_->requestCatchUp();
}

void WindowServer::forgetCache() {
    impl_->file.forget();
    {
        std::lock_guard lk(impl_->overlayMu);
        impl_->overlay = {};
    }
    std::lock_guard lk(impl_->mu);
    impl_->view_.reset();
}

std::shared_ptr<const State> WindowServer::state() { return impl_->current(); }

} // namespace platform::ws
