#include "Orvelline/clock/LaunchPriority.hpp"

#include <algorithm>
#include <memory>
#include <unistd.h>

#include "Orvelline/foundation/EventLog.hpp"
#include "platform/priority/Priority.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::LaunchPriority {
namespace {

struct GuardState {
    bool isActive = false;
    std::optional<double> lastOutsideClear;
    std::optional<double> lastLowLogged;
    int outsideClearsAsked = 0;
    int outsideClearsWorked = 0;
};

GuardState& state() {
    static auto* s = new GuardState();
    return *s;
}

int ownFlag() { return platform::priority::getpriority(prioDarwinProcess, 0); }
void clearOwnFlag() { (void)platform::priority::setpriority(prioDarwinProcess, 0, 0); }

} // namespace

bool isActive() { return state().isActive; }
int outsideClearsAsked() { return state().outsideClearsAsked; }
int outsideClearsWorked() { return state().outsideClearsWorked; }
std::optional<double> lastOutsideClear() { return state().lastOutsideClear; }

bool isBackgrounded() { return ownFlag() != 0; }
int threadPriority() { return platform::priority::threadBasePriority(); }
bool inBackgroundBand(int priority) { return priority >= 0 && priority <= backgroundBandCeiling; }

void clearForTheRunningApp(bool record) {
    platform::assertMain("LaunchPriority::clearForTheRunningApp");
    state().isActive = true;
    const int p0 = threadPriority();
    if (ownFlag() != 0) {
        clearOwnFlag();
        if (record)
            EventLog::record("priority.launch",
                             "started with its own Darwin background flag (a background parent exec'd it); "
                             "cleared: main thread " +
                                 std::to_string(p0) + " -> " + std::to_string(threadPriority()));
        return;
    }
    if (record) EventLog::record("priority.launch", "started at normal priority (main thread " + std::to_string(p0) + ")");
    if (inBackgroundBand(p0)) reassert("launch", record, platform::Clock::wall());
}

void reassert(const std::string& from, bool record, double now) {
    platform::assertMain("LaunchPriority::reassert");
    GuardState& s = state();
    if (!s.isActive) return;
    if (ownFlag() != 0) {
        clearOwnFlag();
        if (record)
            EventLog::record("priority.demoted", from +
                                                     " tick found the process with its own Darwin background flag; "
                                                     "cleared: now " +
                                                     (ownFlag() == 0 ? "normal" : "STILL background") +
                                                     " (main thread " + std::to_string(threadPriority()) + ")");
        return;
    }
    const int p = threadPriority();
    if (!inBackgroundBand(p)) return;
    if (s.lastOutsideClear && now - *s.lastOutsideClear < outsideClearInterval) return;
    s.lastOutsideClear = now;
    ++s.outsideClearsAsked;
    askTaskpolicy("-B", [from, record, now, p](int32_t status) {
        GuardState& s = state();
        const int p1 = threadPriority();
        if (!inBackgroundBand(p1)) ++s.outsideClearsWorked;
        if (!record) return;
        if (s.lastLowLogged && now - *s.lastLowLogged < lowLogInterval) return;
        s.lastLowLogged = now;
        const bool still = inBackgroundBand(p1);
        EventLog::record("priority.low",
                         from + " tick: main thread at " + std::to_string(p) + " with no flag of its own; " +
                             "asked taskpolicy -B -p (exit " + std::to_string(status) + "): now " + std::to_string(p1) +
                             ", " +
                             (still ? "STILL in the band: App Nap or another policy, not an outside taskpolicy -b"
                                    : "an outside demotion (taskpolicy -b -p from another process, e.g. Quenlow) cleared") +
                             " [" + std::to_string(s.outsideClearsWorked) + "/" + std::to_string(s.outsideClearsAsked) +
                             " outside clears worked since launch]");
    });
}

void askTaskpolicy(const std::string& flag, std::function<void(int32_t)> completion) {
    platform::SpawnOptions options;
    options.executable = taskpolicy;
    options.arguments = {flag, "-p", std::to_string(::getpid())};
    options.out = platform::Stream::Null;
    options.err = platform::Stream::Null;
    auto child = std::make_shared<platform::ChildProcess>(options);
    if (!child->started()) {
        completion(-1);
        return;
    }
    // The wait runs off the main thread; only the status comes back to it.
    const double deadline = platform::Clock::uptime() + taskpolicyTimeLimit;
    platform::dispatchGlobal(platform::QoS::Utility, [child, deadline, completion = std::move(completion)] {
        int32_t status = -1;
        if (auto ended = child->waitUntil(deadline)) {
            if (ended->kind == platform::ExitStatus::Kind::Exited) status = ended->code;
            else if (ended->kind == platform::ExitStatus::Kind::Signalled) status = ended->signal;
        } else {
            (void)child->terminate(platform::KillLadder{});
        }
        platform::MainLoop::post([completion, status] { completion(status); });
    });
}

void resetForTests() { state() = GuardState{}; }

} // namespace orv::LaunchPriority
