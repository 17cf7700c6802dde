#include "Orvelline/account/ZentrovaAccountGate.hpp"

#include <mutex>

#include "Orvelline/account/ZentrovaPro.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::ZentrovaAccountGate {
namespace {

struct State {
    std::mutex lock;
    bool open = false;
    int refusals = 0;
    int keychainCalls = 0;
    bool warned = false;
};

State& state() {
    static State* s = new State();
    return *s;
}

} // namespace

bool isOpen() {
    std::lock_guard lk(state().lock);
    return state().open;
}

int refusals() {
    std::lock_guard lk(state().lock);
    return state().refusals;
}

int keychainCalls() {
    std::lock_guard lk(state().lock);
    return state().keychainCalls;
}

void openForTheRunningApp() {
    {
        std::lock_guard lk(state().lock);
        state().open = true;
    }
    platform::MainLoop::post([] { ZentrovaPro::keyringLaunchCheck(); });
}

bool admit(const std::function<std::string()>& what) {
    bool warnedBefore = false;
    {
        std::lock_guard lk(state().lock);
        if (state().open) return true;
        ++state().refusals;
        warnedBefore = state().warned;
        state().warned = true;
    }
    if (warnedBefore) return false;
    platform::host::systemLog(
        "ZentrovaAccount: the account gate is shut in this process, so \"" + what() +
        "\" was answered as signed out and the keychain was not read. That is correct for a CLI, selftest or render "
        "run. If this IS the running app, call ZentrovaAccountGate.openForTheRunningApp() on the launch path, after "
        "the command-line dispatch and before the app object is created.");
    return false;
}

void noteKeychainCall() {
    std::lock_guard lk(state().lock);
    ++state().keychainCalls;
}

int selfTest(const std::function<void(const std::string&, bool)>& check) {
    namespace Z = ZentrovaPro;
    if (!Z::isConfigured()) Z::configure("zentrova-account-gate-selftest", "zentrovagateselftest");
    int failed = 0;
    auto report = [&](const std::string& text, bool ok) {
        if (!ok) ++failed;
        check(text, ok);
    };
    const bool shut = !isOpen();
    report("the gate is SHUT on this path (only an app's launch line opens it)", shut);
    if (!shut) {
        report("NOT MEASURED: the gate is open, so the closed-path checks were not run", false);
        return failed;
    }
    const int a = keychainCalls();
    (void)Z::absentKeychainProbeForSelfTest();
    const int b = keychainCalls();
    report("the control reaches SecItemCopyMatching and the counter moves (" + std::to_string(a) + " -> " +
               std::to_string(b) + ")",
           b == a + 1);

    // Each read runs before its pair is reported, so the rise is measured
    // around the read alone.
    int reads = 0;
    auto measured = [&](const std::string& name, const std::function<bool()>& run) {
        const int r0 = refusals();
        const bool ok = run();
        const int rise = refusals() - r0;
        ++reads;
        report("a shut gate answers " + name + " without the keychain", ok);
        report("and counted 1 refusal for " + name + " (got " + std::to_string(rise) + ")", rise == 1);
    };
    const int base = refusals();
    measured("signedIn", [] { return !Z::signedIn(); });
    measured("email", [] { return Z::email().empty(); });
    measured("token", [] { return !Z::token(); });
    measured("syncToken", [] { return !Z::syncToken(); });
    measured("signedInLine", [] { return Z::signedInLine() == Z::notSignedInLine; });
    measured("signOut", [] {
        Z::signOut();
        return true;
    });
    const int n = refusals(), m = base + reads;
    report("the refusal count is exactly what the reads above cost (" + std::to_string(n) + " == " +
               std::to_string(m) + ")",
           n == m);
    const int change = keychainCalls() - b;
    report("NOTHING above touched the account keychain (" + std::to_string(change) +
               " calls; this goes red if the gate is removed from kcLoad/kcSave)",
           change == 0);
    return failed;
}

namespace testing {
void reset() {
    std::lock_guard lk(state().lock);
    state().open = false;
    state().refusals = 0;
    state().keychainCalls = 0;
    state().warned = false;
}
} // namespace testing

} // namespace orv::ZentrovaAccountGate
