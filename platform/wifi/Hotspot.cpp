#include "platform/wifi/Hotspot.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <random>

#include "platform/notify/DarwinNotify.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "platform/wifi/NetworkState.hpp"
#include "platform/wifi/WiFiReadings.hpp"

namespace platform::wifi {
namespace {

using nlohmann::json;

// Told to browsing sessions of every process when the script changes.
constexpr const char* kHotspotNotice = "com.zentrova.simmac.wifi.hotspot";
// How long after browsing starts, or after a change, a report arrives.
constexpr double kReportLag = 0.5;

const char* modeName(HotspotScript::Mode m) {
    return m == HotspotScript::Mode::None ? "none" : m == HotspotScript::Mode::Silent ? "silent" : "on";
}

std::string readOptionalInt(const json& e, const char* key, int lo, int hi, std::optional<int>& into) {
    if (!e.contains(key) || e[key].is_null()) return {};
    if (!e[key].is_number_integer() || e[key].get<long long>() < lo || e[key].get<long long>() > hi)
        return std::string("hotspot.phones.") + key + ": expected " + std::to_string(lo) + " to " + std::to_string(hi);
    into = int(e[key].get<long long>());
    return {};
}

bool validSeconds(const json& v) { return v.is_number() && v.get<double>() >= 0 && v.get<double>() <= 3600; }

} // namespace

HotspotScript freshHotspotScript() {
    HotspotScript s;
    s.phones.push_back({"phone-1", "Test User\u2019s iPhone", 80, 3, "5G"});
    s.answers["phone-1"] = HotspotAnswer{"Test User\u2019s iPhone", "island-ferry-28", 2, 4};
    return s;
}

std::string parseHotspotScript(const json& j, HotspotScript& s) {
    if (!j.is_object()) return "hotspot: expected an object";
    s = HotspotScript{};
    if (j.contains("mode")) {
        const json& m = j["mode"];
        if (m == "none") s.mode = HotspotScript::Mode::None;
        else if (m == "silent") s.mode = HotspotScript::Mode::Silent;
        else if (m == "on") s.mode = HotspotScript::Mode::On;
        else return "hotspot.mode: expected none, silent or on";
    }
    if (j.contains("asList")) {
        if (!j["asList"].is_boolean()) return "hotspot.asList: expected true or false";
        s.asList = j["asList"].get<bool>();
    }
    if (j.contains("phones")) {
        if (!j["phones"].is_array()) return "hotspot.phones: expected a list";
        for (const json& e : j["phones"]) {
            if (!e.is_object()) return "hotspot.phones: expected objects";
            HotspotPhone p;
            for (auto [key, into] : {std::pair{"id", &p.id}, {"name", &p.name}}) {
                if (!e.contains(key) || !e[key].is_string() || e[key].get<std::string>().empty())
                    return std::string("hotspot.phones.") + key + ": expected text";
                *into = e[key].get<std::string>();
            }
            if (auto why = readOptionalInt(e, "battery", 0, 100, p.battery); !why.empty()) return why;
            if (auto why = readOptionalInt(e, "signal", 0, 4, p.signal); !why.empty()) return why;
            if (e.contains("network") && !e["network"].is_null()) {
                if (!e["network"].is_string()) return "hotspot.phones.network: expected text";
                p.network = e["network"].get<std::string>();
            }
            s.phones.push_back(std::move(p));
        }
    }
    if (j.contains("answers")) {
        if (!j["answers"].is_object()) return "hotspot.answers: expected an object by phone id";
        for (const auto& [id, a] : j["answers"].items()) {
            if (!a.is_object()) return "hotspot.answers." + id + ": expected an object";
            HotspotAnswer answer;
            for (auto [key, into] : {std::pair{"ssid", &answer.ssid}, {"password", &answer.password}}) {
                if (!a.contains(key) || a[key].is_null()) continue;
                if (!a[key].is_string()) return "hotspot.answers." + id + "." + key + ": expected text or null";
                *into = a[key].get<std::string>();
            }
            for (auto [key, into] : {std::pair{"delay", &answer.delay}, {"appearsAfter", &answer.appearsAfter}}) {
                if (!a.contains(key)) continue;
                if (!validSeconds(a[key])) return "hotspot.answers." + id + "." + key + ": expected seconds from 0 to 3600";
                *into = a[key].get<double>();
            }
            s.answers[id] = std::move(answer);
        }
    }
    if (j.contains("emptyReports")) {
        if (!j["emptyReports"].is_number_integer() || j["emptyReports"].get<long long>() < 0 ||
            j["emptyReports"].get<long long>() > 1'000'000'000)
            return "hotspot.emptyReports: expected a count";
        s.emptyReports = int(j["emptyReports"].get<long long>());
    }
    if (j.contains("changeStamp")) {
        if (!j["changeStamp"].is_number_integer()) return "hotspot.changeStamp: expected a whole number";
        s.changeStamp = j["changeStamp"].get<long long>();
    }
    return {};
}

json hotspotScriptJson(const HotspotScript& s) {
    json phones = json::array();
    for (const auto& p : s.phones) {
        json e{{"id", p.id}, {"name", p.name}};
        e["battery"] = p.battery ? json(*p.battery) : json(nullptr);
        e["signal"] = p.signal ? json(*p.signal) : json(nullptr);
        e["network"] = p.network ? json(*p.network) : json(nullptr);
        phones.push_back(std::move(e));
    }
    json answers = json::object();
    for (const auto& [id, a] : s.answers) {
        answers[id] = {{"ssid", a.ssid ? json(*a.ssid) : json(nullptr)},
                       {"password", a.password ? json(*a.password) : json(nullptr)},
                       {"delay", a.delay},
                       {"appearsAfter", a.appearsAfter}};
    }
    return json{{"mode", modeName(s.mode)}, {"asList", s.asList}, {"phones", std::move(phones)},
                {"answers", std::move(answers)}, {"emptyReports", s.emptyReports}, {"changeStamp", s.changeStamp}};
}

HotspotScript hotspotScript() {
    const auto s = netstate::file().read();
    return s ? s->hotspot : HotspotScript{};
}

namespace {

// This process's browsing sessions, told of its own changes at once; other
// processes' hear the notice.
std::mutex browsingMu;
std::vector<std::pair<const void*, std::function<void()>>>& ownBrowsing() {
    static auto* list = new std::vector<std::pair<const void*, std::function<void()>>>();
    return *list;
}

long long newStamp() {
    static std::mutex mu;
    static std::mt19937_64 draw{std::random_device{}()};
    std::lock_guard lk(mu);
    return static_cast<long long>(draw() >> 1);
}

} // namespace

bool changeHotspot(const std::function<void(HotspotScript&)>& change) {
    const bool ok = netstate::file().mutate([&](netstate::NetworkState& s) {
        change(s.hotspot);
        s.hotspot.changeStamp = newStamp();
        // A network may become a phone's, or stop being one.
        netstate::settleWiFiLink(s);
        return true;
    });
    if (!ok) return false;
    std::vector<std::function<void()>> own;
    {
        std::lock_guard lk(browsingMu);
        for (const auto& [session, tell] : ownBrowsing()) own.push_back(tell);
    }
    for (auto& tell : own) MainLoop::post(tell);
    (void)darwinnotify::post(kHotspotNotice);
    return true;
}

bool sendEmptyHotspotReport() {
    return changeHotspot([](HotspotScript& s) { ++s.emptyReports; });
}

namespace hotspot {

std::optional<Value> DeviceObject::valueForKey(const std::string& key) const {
    const auto it = keys_.find(key);
    if (it == keys_.end()) return std::nullopt;
    return it->second;
}

namespace {

Object deviceObject(const HotspotPhone& p) {
    std::map<std::string, Value> keys{{"deviceIdentifier", p.id}, {"deviceName", p.name}};
    if (p.battery) keys["batteryLife"] = double(*p.battery);
    if (p.signal) keys["signalStrength"] = double(*p.signal);
    std::string description = "<SFRemoteHotspotDevice: name: " + p.name;
    if (p.network) description += ", network type: " + *p.network;
    description += ">";
    return std::make_shared<const DeviceObject>(std::move(keys), std::move(description));
}

Report reportOf(const HotspotScript& s, bool empty) {
    if (s.asList) {
        std::vector<Object> list;
        if (!empty)
            for (const auto& p : s.phones) list.push_back(deviceObject(p));
        return list;
    }
    std::map<std::string, Object> byId;
    if (!empty)
        for (const auto& p : s.phones) byId[p.id] = deviceObject(p);
    return byId;
}

// The simulated Mac's session: browses the scripted phones.
class ScriptedSession final : public Session, public std::enable_shared_from_this<ScriptedSession> {
public:
    explicit ScriptedSession(bool answers) : answers_(answers) {}
    ~ScriptedSession() override { stopBrowsing(); }

    bool respondsTo(const std::string& selector) const override {
        return answers_ && (selector == "setDelegate:" || selector == "startBrowsing" || selector == "stopBrowsing" ||
                            selector == "enableHotspotForDevice:withCompletionHandler:");
    }
    void setDelegate(ReportHandler handler) override {
        std::lock_guard lk(mu_);
        handler_ = std::move(handler);
    }
    void startBrowsing() override {
        if (browsing_->exchange(true)) return;
        const HotspotScript now = hotspotScript();
        seenEmpty_ = now.emptyReports;
        seenStamp_ = now.changeStamp;
        std::weak_ptr<ScriptedSession> weak = weak_from_this();
        auto told = [weak] {
            if (auto self = weak.lock()) self->scriptChanged();
        };
        token_ = darwinnotify::registerDispatch(kHotspotNotice, told);
        {
            std::lock_guard lk(browsingMu);
            ownBrowsing().emplace_back(this, told);
        }
        deliver(false);
    }
    void stopBrowsing() override {
        if (!browsing_->exchange(false)) return;
        if (token_) darwinnotify::cancel(*token_);
        token_.reset();
        std::lock_guard lk(browsingMu);
        auto& own = ownBrowsing();
        own.erase(std::remove_if(own.begin(), own.end(), [this](const auto& entry) { return entry.first == this; }),
                  own.end());
    }
    void enableHotspot(const Object& device,
                       std::function<void(std::optional<Value>, std::optional<Value>)> done) override {
        std::string id;
        if (device)
            if (auto v = device->valueForKey("deviceIdentifier"); v && std::holds_alternative<std::string>(*v))
                id = std::get<std::string>(*v);
        const HotspotScript s = hotspotScript();
        const auto it = s.answers.find(id);
        const HotspotAnswer answer = it == s.answers.end() ? HotspotAnswer{} : it->second;
        dispatchGlobal(QoS::Utility, [answer, done = std::move(done)] {
            sleepThread(answer.delay);
            if (!answer.ssid) return done(std::nullopt, std::nullopt);
            // The phone's network is seen by scans a little later.
            const double at = Clock::wall() + answer.appearsAfter;
            (void)changeInterface([&](Interface& i) {
                auto& seen = i.scanScript.sightings;
                seen.erase(std::remove_if(seen.begin(), seen.end(),
                                          [&](const ScanScript::Sighting& x) { return x.network.ssid == answer.ssid; }),
                           seen.end());
                ScanScript::Sighting phone{ScannedNetwork{answer.ssid, -45, Channel{2, 149, 2}, {4}}, answer.password};
                phone.appearsAt = at;
                seen.push_back(std::move(phone));
            });
            done(Value(*answer.ssid), answer.password ? std::optional<Value>(*answer.password) : std::nullopt);
        });
    }

private:
    // On the main queue: a change of the script in any process.
    void scriptChanged() {
        const HotspotScript now = hotspotScript();
        if (now.changeStamp == seenStamp_) return; // told already
        seenStamp_ = now.changeStamp;
        const bool empty = now.emptyReports > seenEmpty_;
        seenEmpty_ = now.emptyReports;
        deliver(empty);
    }
    void deliver(bool empty) {
        ReportHandler handler;
        {
            std::lock_guard lk(mu_);
            handler = handler_;
        }
        if (!handler) return;
        dispatchGlobal(QoS::Utility, [browsing = browsing_, handler, empty] {
            sleepThread(kReportLag);
            // The list as it stands when the report goes out.
            if (browsing->load()) handler(reportOf(hotspotScript(), empty));
        });
    }

    const bool answers_;
    std::mutex mu_;
    ReportHandler handler_;
    std::shared_ptr<std::atomic<bool>> browsing_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<int32_t> token_;
    int seenEmpty_ = 0;
    long long seenStamp_ = 0;
};

} // namespace

bool classExists() { return hotspotScript().mode != HotspotScript::Mode::None; }

std::shared_ptr<Session> makeSession() {
    const auto mode = hotspotScript().mode;
    if (mode == HotspotScript::Mode::None) return nullptr;
    return std::make_shared<ScriptedSession>(mode == HotspotScript::Mode::On);
}

} // namespace hotspot
} // namespace platform::wifi
