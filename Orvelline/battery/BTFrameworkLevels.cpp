#include "Orvelline/battery/BTFrameworkLevels.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {
namespace {

using platform::Value;
using platform::ValueDict;

constexpr double kAuthCacheSeconds = 60;

// Everything below is read and written only under lock().
struct ReaderState {
    bool armed = false;
    std::vector<ValueDict> last;
    std::optional<double> lastAt;
    std::string lastAuth = "not checked";
    std::string authCached = "not checked";
    std::optional<double> authAt;
    int liveChecks = 0;
};

ReaderState& state() {
    static ReaderState s;
    return s;
}

// Touched only on the main thread.
std::unique_ptr<BluetoothAsker>& asker() {
    static std::unique_ptr<BluetoothAsker> a;
    return a;
}

std::string authorizationName(int value) {
    switch (value) {
    case 0: return "not asked yet";
    case 1: return "restricted";
    case 2: return "denied";
    case 3: return "allowed";
    default: return "unknown";
    }
}

void noteAuth(const std::string& auth) {
    std::lock_guard hold(BTFrameworkLevels::lock());
    state().lastAuth = auth;
}

// A level from 1 to 100, else none.
std::optional<int> level(const ValueDict& answered, const char* getter) {
    const auto it = answered.find(getter);
    if (it == answered.end() || !it->second.isNumber()) return std::nullopt;
    const auto n = it->second.asInteger();
    if (!n || *n < 1 || *n > 100) return std::nullopt;
    return int(*n);
}

} // namespace

namespace BTFrameworkLevels {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

bool armed() {
    std::lock_guard hold(lock());
    return state().armed;
}

void setArmed(bool on) {
    std::lock_guard hold(lock());
    state().armed = on;
}

bool numericGetter(const std::string& getter, const std::string& className) {
    const auto cls = platform::bluetooth::frameworkClass(className);
    if (!cls) return false;
    const auto it = std::find_if(cls->getters.begin(), cls->getters.end(),
                                 [&](const platform::bluetooth::Getter& g) { return g.name == getter; });
    if (it == cls->getters.end() || it->arguments != 0 || it->returnType.empty()) return false;
    return std::find(std::begin(numericTypeCodes), std::end(numericTypeCodes), it->returnType[0]) !=
           std::end(numericTypeCodes);
}

std::optional<BTDevice> parse(const std::string& name, const ValueDict& answered) {
    BTDevice d;
    d.name = name;
    d.main = level(answered, "batteryPercentSingle");
    for (const char* fallback : {"batteryPercentCombined", "headsetBattery", "batteryPercent"})
        if (!d.main) d.main = level(answered, fallback);
    d.left = level(answered, "batteryPercentLeft");
    d.right = level(answered, "batteryPercentRight");
    d.caseLevel = level(answered, "batteryPercentCase");
    if (!d.hasAnyLevel()) return std::nullopt;
    if (d.left || d.right) d.main.reset(); // earbuds: the buds' own levels speak
    d.connected = true;
    return d;
}

std::vector<BTDevice> read() {
    if (!armed()) return {};
    const std::string auth = authorizationText(false);
    noteAuth(auth);
    if (auth != "allowed") {
        std::lock_guard hold(lock());
        state().last.clear();
        state().lastAt = platform::Clock::wall();
        return {};
    }
    std::vector<ValueDict> rows;
    std::vector<BTDevice> devices;
    for (const auto& entry : platform::bluetooth::pairedDevices()) {
        if (!entry.isDevice || !entry.isConnected) continue;
        ValueDict answered;
        for (const char* getter : selectors) {
            if (!numericGetter(getter, entry.className)) continue;
            const auto it = entry.answers.find(getter);
            answered[getter] = it != entry.answers.end() && it->second ? Value(int64_t(*it->second)) : Value();
        }
        const std::string name = entry.name.value_or(entry.addressString.value_or("Bluetooth device"));
        rows.push_back({{"name", name}, {"address", entry.addressString.value_or("")}, {"answered", answered}});
        if (auto d = parse(name, answered)) devices.push_back(std::move(*d));
    }
    std::lock_guard hold(lock());
    state().last = std::move(rows);
    state().lastAt = platform::Clock::wall();
    return devices;
}

std::string authorizationText(bool fresh) {
    {
        std::lock_guard hold(lock());
        const ReaderState& s = state();
        if (!fresh && s.authAt && platform::Clock::wall() - *s.authAt < kAuthCacheSeconds) return s.authCached;
    }
    return authorizationLive();
}

std::string authorizationLive() {
    {
        std::lock_guard hold(lock());
        ++state().liveChecks;
    }
    const std::string text = authorizationName(platform::bluetooth::authorization());
    std::lock_guard hold(lock());
    state().authCached = text;
    state().authAt = platform::Clock::wall();
    return text;
}

void authorizationChanged() {
    std::lock_guard hold(lock());
    state().authAt.reset();
}

int liveChecks() {
    std::lock_guard hold(lock());
    return state().liveChecks;
}

std::string ask(const std::string& reason) {
    platform::assertMain("BTFrameworkLevels::ask");
    const std::string auth = authorizationText(true);
    noteAuth(auth);
    if (auth != "not asked yet") return "no prompt: Bluetooth access is " + auth;
    if (!asker()) asker() = std::make_unique<BluetoothAsker>();
    Stats::record("battery.bluetooth.ask");
    return "prompt raised (" + reason + ")";
}

ValueDict report() {
    std::lock_guard hold(lock());
    const ReaderState& s = state();
    platform::ValueArray devices(s.last.begin(), s.last.end());
    const std::string readAt = s.lastAt ? platform::intl::formatDate(*s.lastAt, "yyyy-MM-dd'T'HH:mm:ss'Z'",
                                                                     {"en_US_POSIX@calendar=gregorian", "UTC"})
                                        : "never";
    return {{"readAt", readAt}, {"authorization", s.lastAuth}, {"devices", devices}};
}

std::string lastAuth() {
    std::lock_guard hold(lock());
    return state().lastAuth;
}

std::optional<std::string> rowHint() {
    const std::string auth = lastAuth();
    if (auth == "not asked yet") return "allow Bluetooth access when macOS asks, and Orvelline asks the device itself";
    if (auth == "denied" || auth == "restricted") return "Bluetooth access for Orvelline is off in Privacy & Security";
    return std::nullopt;
}

std::string setLastAuthForTesting(const std::string& text) {
    std::lock_guard hold(lock());
    return std::exchange(state().lastAuth, text);
}

void resetForTesting() {
    asker().reset();
    std::lock_guard hold(lock());
    state() = ReaderState{};
}

} // namespace BTFrameworkLevels

struct BluetoothAsker::Central {
    platform::bluetooth::CentralManager manager;
    explicit Central(BluetoothAsker* delegate)
        : manager([delegate](int authorization) { delegate->centralManagerDidUpdateState(authorization); }) {}
};

// The central manager raises the prompt as it is made; its callbacks come
// on the main queue and stop when it goes.
BluetoothAsker::BluetoothAsker() : central_(std::make_unique<Central>(this)) {}

BluetoothAsker::~BluetoothAsker() = default;

std::string BluetoothAsker::answered() { return ORVELLINE_BUNDLE() + ".bluetooth.answered"; }

void BluetoothAsker::centralManagerDidUpdateState(int authorization) {
    if (authorization == 0) return;
    BTFrameworkLevels::authorizationChanged();
    platform::NotificationCenter::defaultCenter().post(answered());
}

} // namespace orv
