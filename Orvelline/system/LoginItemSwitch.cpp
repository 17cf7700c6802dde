// Open at login: the six states with their sentences, and the switch. Every
// call into the login-item service runs on a worker of its own and is
// awaited with a deadline, so a hung service never holds the caller longer.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Orvelline/system/LoginItem.hpp"
#include "Orvelline/system/LoginItemGate.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Ending.hpp"

namespace orv::LoginItem {
namespace {

// Shared by the waiting caller and the worker: a worker that missed its
// deadline still writes here later, under the lock, and nothing else.
template <class T>
struct Box {
    std::mutex lock;
    std::condition_variable done;
    bool answered = false;
    double answeredAt = 0; // process uptime
    T value{};
};

// In virtual time a hung service moves the clock past the deadline at
// once; the real wait is only a safety net there.
constexpr double kVirtualSafetyWait = 60;

template <class T, class Work>
std::optional<T> awaitWorker(double deadline, Work work) {
    auto box = std::make_shared<Box<T>>();
    const double start = platform::Clock::uptime();
    if (!platform::ending::startThread("login item service", [box, work]() mutable {
            T value = work();
            std::lock_guard guard(box->lock);
            box->value = std::move(value);
            box->answeredAt = platform::Clock::uptime();
            box->answered = true;
            box->done.notify_all();
        }))
        return std::nullopt;
    const double wait = platform::Clock::isVirtual() ? kVirtualSafetyWait : deadline;
    std::unique_lock guard(box->lock);
    box->done.wait_for(guard, std::chrono::duration<double>(wait), [&] { return box->answered; });
    if (!box->answered || box->answeredAt - start > deadline) return std::nullopt;
    return box->value;
}

bool switchSeesAppBundle(const std::string& path) { return path.size() >= 4 && path.compare(path.size() - 4, 4, ".app") == 0; }

bool switchSeesInstalledPath(const std::string& path) {
    const auto& paths = installedPaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

} // namespace

const char* rawValue(State s) {
    switch (s) {
    case State::on: return "on";
    case State::off: return "off";
    case State::needsApproval: return "needsApproval";
    case State::dangling: return "dangling";
    case State::unavailable: return "unavailable";
    case State::trouble: return "trouble";
    }
    return "trouble";
}

std::optional<State> stateFromRaw(const std::string& raw) {
    for (State s : {State::on, State::off, State::needsApproval, State::dangling, State::unavailable, State::trouble})
        if (raw == rawValue(s)) return s;
    return std::nullopt;
}

namespace {

// The outer optional says whether the answer came in time; the inner one
// is none when the service handed back no object.
std::optional<std::optional<int>> statusInTime(double deadline) {
    return awaitWorker<std::optional<int>>(deadline, [] { return LoginItemGate::status(); });
}

const char* const kNoServiceSentence =
    "macOS's login-item service handed back nothing for Orvelline, so its state cannot be read or changed. A "
    "restart of the Mac usually brings it back";

} // namespace

std::optional<int> daemonStatus(double deadline) {
    auto answer = statusInTime(deadline);
    return answer ? *answer : std::nullopt;
}

std::optional<Error> daemonSet(bool registerIt, double deadline) {
    // The worker touches nothing but what it is handed and its box.
    auto answer = awaitWorker<std::optional<Error>>(deadline, [registerIt, path = bundlePath()]() -> std::optional<Error> {
        try {
            const bool done = registerIt ? LoginItemGate::registerItem() : LoginItemGate::unregisterItem();
            if (done) return std::nullopt;
            if (LoginItemGate::mayAsk()) return Error{errorDomain, kNoServiceObject, kNoServiceSentence};
            return Error{errorDomain, kRefusedByGate,
                         "only the installed Orvelline changes its login item; this copy runs from " + path};
        } catch (const std::exception& e) {
            return Error{"SMAppServiceErrorDomain", 1, e.what()};
        }
    });
    if (!answer) return Error{errorDomain, kNotAnswering, "macOS's login-item service is not answering"};
    return *answer;
}

Answer state() { return state(nullptr); }

Answer state(DanglingCause* cause) {
    const std::string path = bundlePath();
    if (!switchSeesAppBundle(path))
        return {State::unavailable, "run the installed app in ~/Applications; a loose binary has no bundle to register"};
    if (!LoginItemGate::mayAsk())
        return {State::unavailable,
                "only the installed Orvelline asks macOS about its login item; this copy runs from " + path};
    const auto answer = statusInTime(3);
    if (answer && !*answer) return {State::trouble, kNoServiceSentence};
    const auto status = answer ? *answer : std::nullopt;
    if (!status)
        return {State::trouble, "macOS's login-item service is not answering right now, so this state cannot be read. "
                                "It usually recovers on its own; a restart of the Mac clears it for sure"};
    switch (*status) {
    case LoginItemGate::kNotRegistered:
        return {State::off, "Orvelline does not open when you log in; your menu bar is unmanaged until you start it"};
    case LoginItemGate::kEnabled: {
        if (const auto fault = registrationFault()) {
            if (cause) *cause = fault->kind == RecordVerdict::Kind::dangling ? DanglingCause::missingCopy
                                                                              : DanglingCause::buildCopy;
            if (fault->kind == RecordVerdict::Kind::dangling)
                return {State::dangling, "macOS is trying to launch " + fault->path +
                                             ", which is not there any more. Turn this off and on again to point it "
                                             "at the installed app"};
            return {State::dangling, "macOS will launch " + fault->path +
                                         " at login: a build copy whose identity holds no permission grants, so the "
                                         "bar would come up unmanaged after a restart. Turn this off and on again to "
                                         "point it at the installed app"};
        }
        if (legacyDuplicate(btmRecords(btmObjects()))) {
            if (cause) *cause = DanglingCause::formerRow;
            return {State::dangling,
                    "System Settings lists Orvelline twice under Open at Login: one row is left over from the app's "
                    "old name. Remove both Orvelline rows in System Settings > General > Login Items & Extensions, "
                    "then turn this back on; Orvelline adds back only its current one"};
        }
        return {State::on, "Orvelline opens when you log in, so your menu bar is arranged before you reach the desktop"};
    }
    case LoginItemGate::kRequiresApproval:
        return {State::needsApproval, "waiting for you in System Settings > General > Login Items"};
    case LoginItemGate::kNotFound: return {State::trouble, "macOS cannot find this app's login item"};
    default: return {State::trouble, "macOS reported a login-item state this build does not know"};
    }
}

bool isEnabled() { return state().first == State::on; }

Answer set(bool enabled) {
    const std::string path = bundlePath();
    if (!switchSeesAppBundle(path)) return {State::unavailable, "Only the installed app can start at login."};
    if (!LoginItemGate::mayAsk())
        return {State::unavailable, "This copy is running from " + path +
                                        ", so it asks macOS nothing about login items. Open the installed Orvelline "
                                        "and change it there."};
    if (enabled) {
        if (!switchSeesInstalledPath(path))
            return {State::unavailable, "This copy is running from " + path + ", not " + installedPath() +
                                            ". Registering it would point macOS at a build directory that gets "
                                            "deleted. Open the installed Orvelline and turn it on there."};
        const std::string id = bundleIdentifier().value_or("unknown");
        if (id != canonicalBundleID)
            return {State::unavailable,
                    "This copy carries the bundle id " + id + ", not " + std::string(canonicalBundleID) +
                        ". macOS keys every permission grant and login record on that id, so registering it would "
                        "launch a copy with no Accessibility at every login. Open the installed Orvelline and turn it "
                        "on there."};
    }
    if (const auto error = daemonSet(enabled, 5)) {
        platform::host::systemLog("Orvelline: login item change refused: " + error->description);
        if (error->domain == errorDomain && error->code == kNoServiceObject) return {State::trouble, error->description};
        return {State::trouble, "macOS refused the change: " + error->description};
    }
    auto now = state();
    switch (now.first) {
    case State::needsApproval:
        return {State::needsApproval, "Almost: switch Orvelline on in System Settings > General > Login Items."};
    case State::off:
        return {State::off, enabled ? "macOS accepted the request but the item is not registered."
                                    : "Orvelline will no longer open at login."};
    case State::on: return {State::on, "Orvelline will open when you log in."};
    default: return now;
    }
}

} // namespace orv::LoginItem
