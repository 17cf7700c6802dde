#include "Orvelline/app/SelftestFocusGuard.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "platform/host/Host.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::SelftestFocusGuard {

namespace {

using platform::NotificationCenter;
using platform::ui::Application;

constexpr const char* kEnvironmentSwitch = "QV_SELFTEST_FOCUS_GUARD";

struct State {
    std::string detail;
    std::vector<platform::ObserverToken> tokens;
    bool intercepting = false;
    platform::ui::ActivationCalls saved; // the calls in place before interception
};

State& st() {
    static auto* s = new State();
    return *s;
}

[[noreturn]] void endProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code); // mid-call: no static destructors while other threads run
}

void defaultTrip(const std::string& message) {
    std::fprintf(stderr,
                 "FOCUS GRAB: %s. A build selftest must never take the focus of whoever is at the Mac "
                 "(SelftestFocusGuard).\n",
                 message.c_str());
    endProcess(exitCode);
}

std::string appNameFor(int pid) {
    if (pid == platform::host::pid()) return product();
    auto state = platform::ws::WindowServer::shared().state();
    if (const auto* app = state ? state->app(pid) : nullptr; app && !app->spec.name.empty()) return app->spec.name;
    return "an app";
}

// The replacements never call the platform: the activation must not reach
// the window server.
platform::ui::ActivationCalls guardCalls() {
    platform::ui::ActivationCalls c;
    c.activateIgnoringOtherApps = [](bool) { trip(st().detail + " called NSApp.activate(ignoringOtherApps:)"); };
    c.activate = [] { trip(st().detail + " called NSApp.activate()"); };
    c.activateRunningApplication = [](int pid, uint64_t) {
        trip(st().detail + " asked " + appNameFor(pid) + " to activate");
        return false;
    };
    c.beginModal = [](platform::ui::Window&) {
        trip(st().detail + " ran a modal session (its window takes typing)");
        return false;
    };
    return c;
}

void setIntercepting(bool on) {
    auto& s = st();
    if (s.intercepting == on) return;
    auto& app = Application::shared();
    if (on) {
        s.saved = app.exchangeActivationCalls(guardCalls());
    } else {
        app.exchangeActivationCalls(std::move(s.saved));
        s.saved = {};
    }
    s.intercepting = on;
}

bool isNonactivatingPanel(const platform::Notification& n) {
    const auto* address = std::get_if<const void*>(&n.object);
    if (!address) return false;
    platform::ui::Window* w = Application::shared().findRegisteredAddress(*address);
    if (!w || !w->isPanel()) return false;
    return (w->styleMask() & platform::ui::style::nonactivatingPanel) != 0;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace

std::function<void(const std::string&)> onTrip = defaultTrip;

bool requested() {
    const char* v = std::getenv(kEnvironmentSwitch);
    return v && std::string(v) == "1";
}

std::string product() { return platform::host::infoString("CFBundleName").value_or("the app"); }

const std::string& detail() { return st().detail; }
bool armed() { return !st().tokens.empty(); }
bool intercepting() { return st().intercepting; }

void trip(const std::string& message) {
    auto action = onTrip; // a recorder may replace itself
    if (action) action(message);
}

void armIfRequested(const std::vector<std::string>& arguments) {
    if (!requested()) return;
    bool flagged = false;
    std::string joined;
    for (size_t i = 1; i < arguments.size(); ++i) {
        flagged = flagged || startsWith(arguments[i], "--");
        joined += (i > 1 ? " " : "") + arguments[i];
    }
    if (flagged) arm(joined);
}

void arm(const std::string& runDetail) {
    disarm();
    auto& s = st();
    s.detail = runDetail;
    auto& center = NotificationCenter::defaultCenter();
    const auto activation = [](const platform::Notification&) {
        trip(st().detail + " made " + product() + " the active app");
    };
    for (const auto* name : {&platform::ui::note::appWillBecomeActive, &platform::ui::note::appDidBecomeActive})
        s.tokens.push_back(center.addObserver(*name, platform::Delivery::PostingThread, activation));
    s.tokens.push_back(center.addObserver(
        platform::ui::note::windowDidBecomeKey, platform::Delivery::PostingThread, [](const platform::Notification& n) {
            if (isNonactivatingPanel(n))
                trip(st().detail + " made a non-activating panel the key window (it takes typing without activating)");
        }));
    setIntercepting(true);
    if (Application::shared().isActive()) trip(s.detail + " was already the active app when the guard armed");
}

void disarm() {
    auto& s = st();
    auto tokens = std::move(s.tokens);
    s.tokens.clear();
    for (const auto& t : tokens) NotificationCenter::defaultCenter().removeObserver(t);
    setIntercepting(false);
}

int selftest() {
    std::vector<std::string> recorded;
    auto savedTrip = onTrip;
    onTrip = [&recorded](const std::string& m) { recorded.push_back(m); };
    bool allPassed = true;
    auto check = [&](const std::string& label, bool passed) {
        std::printf("  %s  %s\n", passed ? "ok  " : "FAIL", label.c_str());
        allPassed = allPassed && passed;
    };
    auto& app = Application::shared();
    auto postActive = [&] {
        NotificationCenter::defaultCenter().post(platform::ui::note::appDidBecomeActive,
                                                 platform::NotificationObject(Application::noteObject()));
    };
    auto exactlyOne = [&] {
        const bool one = recorded.size() == 1;
        recorded.clear();
        return one;
    };
    auto none = [&] {
        const bool empty = recorded.empty();
        recorded.clear();
        return empty;
    };

    check("the build sets QV_SELFTEST_FOCUS_GUARD=1 for this run (else the arming rules go untested)", requested());
    postActive();
    check("inert control: unarmed, an activation notice is not reported", recorded.empty());
    armIfRequested({"Kestrelo"});
    check("a real launch (no -- argument) is never armed, even with the flag set", !armed());
    armIfRequested({"Kestrelo", "--selftest-decoy"});
    check("a -- run with the flag set is armed", armed());
    postActive();
    {
        const bool named = recorded.size() == 1 && recorded[0].find("--selftest-decoy") != std::string::npos;
        recorded.clear();
        check("decoy: an activation notice is caught and named", named);
    }
    app.activate(true);
    check("decoy: NSApp.activate(ignoringOtherApps: true) is intercepted before the window server sees it",
          exactlyOne());
    app.activate();
    check("decoy: NSApp.activate() is intercepted", exactlyOne());
    app.activateRunningApplication(platform::host::pid(), 0);
    check("decoy: NSRunningApplication.activate is intercepted", exactlyOne());
    {
        auto panel = platform::ui::Panel::make({-9000, -9000, 10, 10}, platform::ui::style::nonactivatingPanel);
        NotificationCenter::defaultCenter().post(platform::ui::note::windowDidBecomeKey,
                                                 platform::NotificationObject(static_cast<const void*>(panel.get())));
        check("decoy: a non-activating panel becoming key is caught", exactlyOne());
        auto window = platform::ui::Window::make({-9000, -9000, 10, 10}, platform::ui::style::titled);
        NotificationCenter::defaultCenter().post(platform::ui::note::windowDidBecomeKey,
                                                 platform::NotificationObject(static_cast<const void*>(window.get())));
        check("control: an ordinary window becoming key in an inactive app is not a grab", none());
    }
    disarm();
    postActive();
    check("disarmed again, nothing is reported (the control can tell the two apart)", none());

    onTrip = savedTrip;
    disarm();
    std::printf("%s\n", allPassed ? "focus guard: a selftest that takes focus fails the build" : "focus guard: BROKEN");
    std::fflush(stdout);
    return allPassed ? 0 : 1;
}

void decoy() {
    Application::shared().activate(true);
    std::fprintf(stderr, "focus guard decoy: activate was NOT intercepted\n");
    endProcess(1);
}

} // namespace orv::SelftestFocusGuard
