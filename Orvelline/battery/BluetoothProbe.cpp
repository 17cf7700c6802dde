#include "Orvelline/battery/BluetoothProbe.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "Orvelline/battery/BatteryService.hpp"
#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/defaults/ValueJson.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv {
namespace {

using ReportJson = nlohmann::json;

constexpr double kLadderStep = 2;

struct ProbeState {
    std::vector<BTDevice> cache;
    std::optional<double> cachedAt;
    bool inFlight = false;
    int spawns = 0;
    int timeouts = 0;
    std::optional<double> backoffUntil;
    std::optional<platform::ValueDict> payload;
    std::optional<double> payloadAt, payloadLaunched;
    uint64_t launchChanges = 0; // the change count when the probe in flight started
    uint64_t cacheChanges = 0;  // ... when the cached report's probe started
    bool turnedAway = false;    // a caller got the cache while the probe ran
};

std::mutex gProbeLock;
ProbeState gProbe;

// Bluetooth change notices seen, while they are followed.
std::atomic<uint64_t> gChanges{0};
std::atomic<bool> gWatching{false};

// The one observer of the change notices, kept while anyone holds it.
struct ChangeWatch {
    uint64_t token = 0;
    ~ChangeWatch() {
        gWatching = false;
        platform::bluetooth::stopObserving(token);
    }
};
std::mutex gWatchLock;
std::weak_ptr<ChangeWatch> gWatch;

// Told when a probe lands after callers were handed the older cache.
std::mutex gLandingLock;
std::map<uint64_t, std::function<void()>> gLandings;
uint64_t gLandingToken = 0;

// One listener, kept while its holder is.
struct LandingHold {
    uint64_t token = 0;
    ~LandingHold() {
        std::lock_guard hold(gLandingLock);
        gLandings.erase(token);
    }
};

void tellLandings() {
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard hold(gLandingLock);
        for (const auto& [token, then] : gLandings) listeners.push_back(then);
    }
    for (const auto& then : listeners) then();
}

bool currentLocked(double now) {
    return gWatching && gProbe.cachedAt && gProbe.cacheChanges == gChanges && now - *gProbe.cachedAt >= 0 &&
           now - *gProbe.cachedAt < BatteryService::quietLimit;
}

constexpr std::array<std::string_view, 10> kOwnBatteryKinds = {
    "Headset", "Headphones", "Hands-Free", "Mouse", "Keyboard", "Trackpad", "Gamepad", "Joystick", "Microphone",
    "Remote Control"};

bool wordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// "mic" as a whole word, or any of the other names anywhere, in any case.
bool nameSaysBattery(const std::string& name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (std::string_view word : {"microphone", "airpods", "beats", "buds"})
        if (lower.find(word) != std::string::npos) return true;
    for (size_t at = lower.find("mic"); at != std::string::npos; at = lower.find("mic", at + 1)) {
        const bool startsWord = at == 0 || !wordByte(static_cast<unsigned char>(lower[at - 1]));
        const bool endsWord = at + 3 == lower.size() || !wordByte(static_cast<unsigned char>(lower[at + 3]));
        if (startsWord && endsWord) return true;
    }
    return false;
}

std::vector<BTDevice> cachedDevices() {
    std::lock_guard hold(gProbeLock);
    return gProbe.cache;
}

std::vector<BTDevice> probeSucceeded(std::vector<BTDevice> devices) {
    std::lock_guard hold(gProbeLock);
    gProbe.cache = devices;
    gProbe.cachedAt = platform::Clock::wall();
    gProbe.cacheChanges = gProbe.launchChanges;
    gProbe.timeouts = 0;
    gProbe.backoffUntil.reset();
    return devices;
}

std::vector<BTDevice> cachedOnTimeout() {
    std::lock_guard hold(gProbeLock);
    ++gProbe.timeouts;
    gProbe.backoffUntil = platform::Clock::wall() + BatteryService::probeBackoff;
    return gProbe.cache;
}

std::optional<int> levelOf(const ReportJson& props, const char* key) {
    if (!props.contains(key)) return std::nullopt;
    const platform::Value v = platform::fromJson(props[key]);
    const auto level = BatteryService::pct(&v);
    if (!level || *level < INT32_MIN || *level > INT32_MAX) return std::nullopt;
    return int(*level);
}

// The report's text, stored: the cache when it is unusable.
std::vector<BTDevice> fromReport(const std::string& text, double launchedAt) {
    auto report = BatteryService::parseBluetoothReport(text);
    if (report.payload) {
        std::lock_guard hold(gProbeLock);
        gProbe.payload = std::move(report.payload);
        gProbe.payloadAt = platform::Clock::wall();
        gProbe.payloadLaunched = launchedAt;
    }
    return report.devices ? probeSucceeded(std::move(*report.devices)) : cachedDevices();
}

std::vector<BTDevice> runProbe() {
    platform::SpawnOptions o;
    o.executable = "/usr/sbin/system_profiler";
    o.arguments = {"SPBluetoothDataType", "-json"};
    o.err = platform::Stream::Null;
    o.keepOutputBytes = platform::jsonio::kMaxJsonBytes; // a longer report is unreadable anyway
    const double launchedAt = platform::Clock::wall();
    platform::ChildProcess child(o); // drains its pipe on a worker, so a full pipe never blocks the tool
    if (!child.started()) return cachedDevices();
    if (!child.wait(BatteryService::probeLimit)) {
        (void)child.signalGroup(SIGTERM);
        if (!child.wait(kLadderStep)) {
            (void)child.signalGroup(SIGKILL);
            (void)child.wait(kLadderStep);
        }
        (void)child.waitForOutput(kLadderStep);
        return cachedOnTimeout(); // the handle reaps what is left
    }
    (void)child.waitForOutput(kLadderStep);
    const auto status = child.status();
    if (!status || !status->succeeded()) return cachedDevices();
    const std::string bytes = child.stdoutBytes();
    if (bytes.empty() || child.outputOverflowed()) return cachedDevices();
    return fromReport(bytes, launchedAt);
}

} // namespace

bool BTDevice::hasOwnBattery(const std::optional<std::string>& minorType, const std::string& name) {
    if (minorType && std::find(kOwnBatteryKinds.begin(), kOwnBatteryKinds.end(), *minorType) != kOwnBatteryKinds.end())
        return true;
    return nameSaysBattery(name);
}

namespace BatteryService {

std::optional<int64_t> pct(const platform::Value* value) {
    if (!value) return std::nullopt;
    const auto text = value->asString();
    if (!text) return intValue(value);
    std::string s;
    for (char c : *text)
        if (c != '%') s += c;
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    if (a == std::string::npos) return std::nullopt;
    s = s.substr(a, b - a + 1);
    size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    for (size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9') return std::nullopt;
    const platform::Value digits(s[0] == '+' ? s.substr(1) : s);
    return intValue(&digits);
}

BluetoothReport parseBluetoothReport(const std::string& text) {
    BluetoothReport out;
    const ReportJson root = platform::jsonio::parseBounded(text);
    if (root.is_discarded() || !root.is_object()) return out;
    const auto it = root.find("SPBluetoothDataType");
    if (it == root.end() || !it->is_array() || it->empty() ||
        !std::all_of(it->begin(), it->end(), [](const ReportJson& e) { return e.is_object(); }))
        return out;
    const ReportJson& controller = it->front();
    const bool described = controller.contains("controller_properties");
    if (described) {
        const platform::Value payload = platform::fromJson(controller);
        if (payload.asDictionary()) out.payload = *payload.asDictionary();
    }
    const auto connected = controller.find("device_connected");
    if (connected == controller.end() || !connected->is_array() ||
        !std::all_of(connected->begin(), connected->end(), [](const ReportJson& e) { return e.is_object(); })) {
        if (described) out.devices.emplace(); // Bluetooth on, nothing connected
        return out;
    }
    std::vector<BTDevice> devices;
    for (const ReportJson& entry : *connected)
        for (auto d = entry.begin(); d != entry.end(); ++d) {
            if (!d.value().is_object()) continue;
            const ReportJson& props = d.value();
            BTDevice dev;
            dev.name = d.key();
            dev.main = levelOf(props, "device_batteryLevelMain");
            dev.left = levelOf(props, "device_batteryLevelLeft");
            dev.right = levelOf(props, "device_batteryLevelRight");
            dev.caseLevel = levelOf(props, "device_batteryLevelCase");
            if (dev.left || dev.right) dev.main.reset(); // earbuds: the buds' own levels speak
            if (props.contains("device_minorType") && props["device_minorType"].is_string())
                dev.category = props["device_minorType"].get<std::string>();
            if (!dev.hasAnyLevel() && !BTDevice::hasOwnBattery(dev.category, dev.name)) continue;
            devices.push_back(std::move(dev));
        }
    std::stable_sort(devices.begin(), devices.end(), [](const BTDevice& a, const BTDevice& b) { return a.name < b.name; });
    out.devices = std::move(devices);
    return out;
}

std::vector<BTDevice> readBluetoothViaSystemProfiler(double maxAge) {
    {
        std::lock_guard hold(gProbeLock);
        const double now = platform::Clock::wall();
        // A change announced since the report was read makes it old at any age.
        const bool unchanged = !gWatching || gProbe.cacheChanges == gChanges;
        if (maxAge > 0 && gProbe.cachedAt && ((unchanged && now - *gProbe.cachedAt < maxAge) || currentLocked(now)))
            return gProbe.cache;
        if (gProbe.inFlight) {
            gProbe.turnedAway = true;
            return gProbe.cache;
        }
        if (gProbe.backoffUntil && now < *gProbe.backoffUntil) return gProbe.cache;
        gProbe.inFlight = true;
        gProbe.launchChanges = gChanges;
        ++gProbe.spawns;
    }
    std::vector<BTDevice> result = runProbe();
    bool tell = false;
    {
        std::lock_guard hold(gProbeLock);
        gProbe.inFlight = false;
        tell = std::exchange(gProbe.turnedAway, false);
    }
    // A reader turned away meanwhile (the item beside the one that probed,
    // both woken by one change notice) reads again now, not at its next tick.
    if (tell) tellLandings();
    return result;
}

std::optional<BluetoothPayload> lastBluetoothPayload() {
    std::lock_guard hold(gProbeLock);
    if (!gProbe.payload || !gProbe.payloadAt) return std::nullopt;
    return BluetoothPayload{*gProbe.payload, *gProbe.payloadAt, gProbe.payloadLaunched.value_or(*gProbe.payloadAt)};
}

ProbeDiagnostics probeDiagnostics() {
    std::lock_guard hold(gProbeLock);
    return {gProbe.inFlight, gProbe.cachedAt, gProbe.timeouts, gProbe.backoffUntil, gProbe.spawns};
}

std::shared_ptr<void> watchBluetoothChanges() {
    std::lock_guard hold(gWatchLock);
    if (auto live = gWatch.lock()) return live;
    const auto token = platform::bluetooth::observeChanges([] { ++gChanges; });
    if (!token) return nullptr;
    auto watch = std::make_shared<ChangeWatch>();
    watch->token = *token;
    gWatch = watch;
    gWatching = true;
    return watch;
}

std::shared_ptr<void> observeLandings(std::function<void()> then) {
    auto holder = std::make_shared<LandingHold>();
    std::lock_guard hold(gLandingLock);
    holder->token = ++gLandingToken;
    gLandings[holder->token] = std::move(then);
    return holder;
}

bool reportCurrent() {
    std::lock_guard hold(gProbeLock);
    return currentLocked(platform::Clock::wall());
}

void resetProbeForTests() {
    std::lock_guard hold(gProbeLock);
    gProbe = ProbeState{};
}

} // namespace BatteryService
} // namespace orv
