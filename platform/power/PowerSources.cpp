#include "platform/power/PowerSources.hpp"

#include <algorithm>
#include <cstdint>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/defaults/Plist.hpp"
#include "platform/defaults/ValueJson.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/notify/DarwinNotify.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace platform::power {
namespace {

using nlohmann::json;

// The simulated laptop's estimate while it drains: 4 h 12 m.
constexpr double kDefaultEstimate = 15120;

struct PowerState {
    bool information = true;
    Sources sources;
    std::optional<double> estimate = kDefaultEstimate; // absent: still estimating
    std::string registryMode = "present";
    json registrySet = json::object();
    std::vector<std::string> registryRemoved;
    bool lowPowerMode = false;
    bool assertionsReadable = true;
    json assertions = json::object(); // pid -> [{type, name, onBehalfOf?, startedAt?}]
    json processes = json::object();  // pid -> path
    std::vector<int> limits;
    EnergyModes modes;
    std::vector<std::string> usb; // product names, one per attached device
};

PowerState fresh() {
    PowerState s;
    s.sources.list = {Source{}};
    s.sources.providing = kBatteryPower;
    return s;
}

bool flag(const json& o, const char* key) { return o.contains(key) && o[key].is_boolean() && o[key].get<bool>(); }

// Far above any battery's reading; beyond it a capacity is no measurement.
constexpr uint64_t kMaxCapacity = 1'000'000;

bool validState(const std::string& s) { return s == kACPower || s == kBatteryPower; }

std::optional<int32_t> pidOf(const std::string& key) {
    if (key.empty() || key.size() > 10) return std::nullopt;
    for (char c : key)
        if (c < '0' || c > '9') return std::nullopt;
    const long long v = std::stoll(key);
    if (v > INT32_MAX) return std::nullopt;
    return int32_t(v);
}

bool validRegistryMode(const std::string& m) {
    return m == "present" || m == "none" || m == "fails" || m == "notdict";
}

simstate::Parsed<PowerState> parse(const std::string& text) {
    simstate::Parsed<PowerState> out;
    std::string unread;
    const json j = platform::jsonio::parseBounded(text, &unread);
    if (j.is_discarded() || !j.is_object()) {
        out.error = j.is_discarded() ? unread : "not a JSON object";
        return out;
    }
    auto fail = [&](std::string why) {
        out.error = std::move(why);
        return out;
    };
    PowerState s;
    if (j.contains("information")) {
        if (!j["information"].is_boolean()) return fail("information: expected true or false");
        s.information = j["information"].get<bool>();
    }
    if (j.contains("sources")) {
        if (!j["sources"].is_array()) return fail("sources: expected a list");
        for (size_t i = 0; i < j["sources"].size(); ++i) {
            const json& o = j["sources"][i];
            const std::string at = "sources[" + std::to_string(i) + "]";
            if (o.is_null()) {
                Source undescribed;
                undescribed.described = false;
                s.sources.list.push_back(undescribed);
                continue;
            }
            if (!o.is_object()) return fail(at + ": expected an object or null");
            Source src;
            src.type = o.contains("Type") && o["Type"].is_string() ? o["Type"].get<std::string>() : "";
            const json cap = o.value("Current Capacity", json(76));
            const auto capacity = [](const json& v) {
                return v.is_number_unsigned() ? v.get<uint64_t>() <= kMaxCapacity
                                              : v.is_number_integer() && v.get<int64_t>() >= 0 &&
                                                    v.get<int64_t>() <= int64_t(kMaxCapacity);
            };
            if (!capacity(cap)) return fail(at + ": capacities are whole numbers from 0 to " + std::to_string(kMaxCapacity));
            src.currentCapacity = cap.get<int>();
            if (!o.contains("Max Capacity")) {
                src.maxCapacity.reset();
            } else {
                if (!capacity(o["Max Capacity"]))
                    return fail(at + ": capacities are whole numbers from 0 to " + std::to_string(kMaxCapacity));
                src.maxCapacity = o["Max Capacity"].get<int>();
            }
            if (!o.contains("Power Source State") || !o["Power Source State"].is_string() ||
                !validState(o["Power Source State"].get<std::string>()))
                return fail(at + ".Power Source State: expected \"AC Power\" or \"Battery Power\"");
            src.state = o["Power Source State"].get<std::string>();
            src.isCharging = flag(o, "Is Charging");
            src.isCharged = flag(o, "Is Charged");
            s.sources.list.push_back(src);
        }
    }
    if (j.contains("providing") && !j["providing"].is_null()) {
        if (!j["providing"].is_string() || !validState(j["providing"].get<std::string>()))
            return fail("providing: expected \"AC Power\", \"Battery Power\" or null");
        s.sources.providing = j["providing"].get<std::string>();
    }
    if (j.contains("estimate")) {
        const json& e = j["estimate"];
        if (e.is_number()) s.estimate = e.get<double>();
        else if (e == "estimating") s.estimate.reset();
        else return fail("estimate: expected seconds or \"estimating\"");
    }
    if (j.contains("registry")) {
        const json& r = j["registry"];
        if (!r.is_object()) return fail("registry: expected an object");
        if (r.contains("mode")) {
            if (!r["mode"].is_string() || !validRegistryMode(r["mode"].get<std::string>()))
                return fail("registry.mode: expected present, none, fails or notdict");
            s.registryMode = r["mode"].get<std::string>();
        }
        if (r.contains("set")) {
            if (!r["set"].is_object()) return fail("registry.set: expected an object");
            s.registrySet = r["set"];
        }
        if (r.contains("removed")) {
            if (!r["removed"].is_array()) return fail("registry.removed: expected a list of keys");
            for (const json& k : r["removed"]) {
                if (!k.is_string()) return fail("registry.removed: expected a list of keys");
                s.registryRemoved.push_back(k.get<std::string>());
            }
        }
    }
    if (j.contains("assertionsReadable")) {
        if (!j["assertionsReadable"].is_boolean()) return fail("assertionsReadable: expected true or false");
        s.assertionsReadable = j["assertionsReadable"].get<bool>();
    }
    if (j.contains("assertions")) {
        const json& a = j["assertions"];
        if (!a.is_object()) return fail("assertions: expected an object of pids");
        for (auto it = a.begin(); it != a.end(); ++it) {
            const std::string at = "assertions." + it.key();
            if (!pidOf(it.key())) return fail(at + ": expected a process id");
            if (!it.value().is_array()) return fail(at + ": expected a list");
            for (const json& one : it.value())
                if (!one.is_object() || !one.value("type", json()).is_string() || !one.value("name", json()).is_string())
                    return fail(at + ": each assertion has a type and a name");
        }
        s.assertions = a;
    }
    if (j.contains("processes")) {
        const json& p = j["processes"];
        if (!p.is_object()) return fail("processes: expected an object of pids");
        for (auto it = p.begin(); it != p.end(); ++it)
            if (!pidOf(it.key()) || !it.value().is_string()) return fail("processes." + it.key() + ": expected a path");
        s.processes = p;
    }
    if (j.contains("lowPowerMode")) {
        if (!j["lowPowerMode"].is_boolean()) return fail("lowPowerMode: expected true or false");
        s.lowPowerMode = j["lowPowerMode"].get<bool>();
    }
    if (j.contains("limits")) {
        if (!j["limits"].is_array()) return fail("limits: expected a list of percents");
        for (const json& l : j["limits"]) {
            if (!l.is_number_integer() || l.get<int64_t>() < 1 || l.get<int64_t>() > 100)
                return fail("limits: each limit is a whole percent from 1 to 100");
            s.limits.push_back(l.get<int>());
        }
    }
    if (j.contains("modes")) {
        const json& m = j["modes"];
        if (!m.is_object()) return fail("modes: expected an object");
        if (m.contains("highPower")) {
            if (!m["highPower"].is_boolean()) return fail("modes.highPower: expected true or false");
            s.modes.highPowerKnown = m["highPower"].get<bool>();
        }
        for (const char* key : {"battery", "ac"}) {
            if (!m.contains(key)) continue;
            const json& v = m[key];
            const int top = s.modes.highPowerKnown ? 2 : 1;
            if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > top)
                return fail(std::string("modes.") + key + ": expected 0 to " + std::to_string(top));
            (std::string(key) == "battery" ? s.modes.battery : s.modes.ac) = v.get<int>();
        }
    }
    if (j.contains("usb")) {
        if (!j["usb"].is_array()) return fail("usb: expected a list of product names");
        for (const json& name : j["usb"]) {
            if (!name.is_string()) return fail("usb: each device is its product name");
            s.usb.push_back(name.get<std::string>());
        }
    }
    out.value = std::move(s);
    return out;
}

json sourceJson(const Source& src) {
    if (!src.described) return nullptr;
    json o{{"Current Capacity", src.currentCapacity},
           {"Power Source State", src.state},
           {"Is Charging", src.isCharging},
           {"Is Charged", src.isCharged}};
    if (!src.type.empty()) o["Type"] = src.type;
    if (src.maxCapacity) o["Max Capacity"] = *src.maxCapacity;
    return o;
}

std::string serialize(const PowerState& s) {
    json list = json::array();
    for (const Source& src : s.sources.list) list.push_back(sourceJson(src));
    json j{{"information", s.information}, {"sources", list}};
    j["providing"] = s.sources.providing ? json(*s.sources.providing) : json(nullptr);
    j["estimate"] = s.estimate ? json(*s.estimate) : json("estimating");
    j["registry"] = {{"mode", s.registryMode}, {"set", s.registrySet}, {"removed", s.registryRemoved}};
    j["lowPowerMode"] = s.lowPowerMode;
    j["assertionsReadable"] = s.assertionsReadable;
    j["assertions"] = s.assertions;
    j["processes"] = s.processes;
    j["limits"] = s.limits;
    j["modes"] = {{"battery", s.modes.battery}, {"ac", s.modes.ac}, {"highPower", s.modes.highPowerKnown}};
    j["usb"] = s.usb;
    return j.dump(1);
}

simstate::StateFile<PowerState>& file() {
    // Never destroyed: threads may still read it while the process exits.
    static auto* f = new simstate::StateFile<PowerState>("power.json", parse, serialize, fresh);
    return *f;
}

// The first source the system would take for the internal battery.
const Source* internalBattery(const PowerState& s) {
    if (!s.information) return nullptr;
    for (const Source& src : s.sources.list)
        if (src.described && (src.type.empty() || src.type == kInternalBattery)) return &src;
    return nullptr;
}

// What the charging icon shows: whether there is a battery, whether it
// charges, whether it is held on the charger, and the limits in force.
std::string chargingIconState(const PowerState& s) {
    const Source* b = internalBattery(s);
    if (!b) return "none";
    const bool plugged = b->state == kACPower;
    std::string key = b->isCharging ? "charging" : plugged && !b->isCharged ? "held" : plugged ? "full" : "draining";
    for (int l : s.limits) key += " " + std::to_string(l);
    return key;
}

// Every change is announced to the change source of every process, and a
// change of the charging icon's state with the Darwin name as the system
// does. A process that cannot reach the others changes the file all the same.
void announce(const std::string& before, const std::string& after) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    if (center.isOpen()) (void)center.post(kChangedWire);
    if (before != after) (void)darwinnotify::post(kChargingIconSignal);
}

bool changeState(const std::function<bool(PowerState&)>& change) {
    const auto old = file().read();
    const std::string before = old ? chargingIconState(*old) : "none";
    const bool changed = file().mutate(change);
    if (changed) {
        const auto now = file().read();
        announce(before, now ? chargingIconState(*now) : "none");
    }
    return changed;
}

// The registry entry of the simulated laptop, following its battery's state:
// cycle count 123, health 92 % (4600 of 5000), about 30 degrees, 1000 rated
// cycles, a 96 W adapter while plugged in, current into the pack while it
// charges and out of it while it drains.
json defaultRegistry(const Source& battery) {
    const bool plugged = battery.state == kACPower;
    const int amperage = battery.isCharging ? 2500 : plugged ? 0 : -850; // mA
    const int voltage = 12600;                                           // mV
    const int load = 8200;                                               // mW
    const double packWatts = double(amperage) * voltage / 1e6;
    const int inputVoltage = plugged ? 20000 : 0;
    const int inputCurrent = plugged ? int((load / 1000.0 + std::max(packWatts, 0.0)) * 1e6 / inputVoltage) : 0;
    const int toFull = battery.isCharging ? std::max(1, (100 - battery.currentCapacity) * 2) : 65535;
    json adapters = json::array();
    if (plugged) adapters.push_back({{"Watts", 96}, {"Name", "96W USB-C Power Adapter"}});
    return {{"CycleCount", 123},
            {"AppleRawMaxCapacity", 4600},
            {"DesignCapacity", 5000},
            {"Temperature", 3010},
            {"PermanentFailureStatus", 0},
            {"DesignCycleCount9C", 1000},
            {"AvgTimeToFull", toFull},
            {"Amperage", amperage},
            {"Voltage", voltage},
            {"PowerTelemetryData",
             {{"SystemCurrentIn", inputCurrent}, {"SystemVoltageIn", inputVoltage}, {"SystemLoad", load}}},
            {"ChargerData", {{"TimeChargingThermallyLimited", 0}, {"NotChargingReason", 0}, {"ChargerInhibitReason", 0}}},
            {"AppleRawAdapterDetails", adapters}};
}

} // namespace

std::optional<Sources> sources() {
    auto s = file().read();
    if (!s || !s->information) return std::nullopt;
    Sources out = s->sources;
    std::erase_if(out.list, [](const Source& src) { return !src.described; });
    return out;
}

std::optional<std::vector<std::optional<ValueDict>>> descriptions() {
    auto s = file().read();
    if (!s || !s->information) return std::nullopt;
    std::vector<std::optional<ValueDict>> out;
    for (const Source& src : s->sources.list)
        out.push_back(src.described ? std::optional(description(src)) : std::nullopt);
    return out;
}

ValueDict description(const Source& src) {
    ValueDict d{{"Current Capacity", Value::numberInt(src.currentCapacity)},
                {"Power Source State", Value(src.state)},
                {"Is Charging", Value(src.isCharging)},
                {"Is Charged", Value(src.isCharged)}};
    if (!src.type.empty()) d["Type"] = Value(src.type);
    if (src.maxCapacity) d["Max Capacity"] = Value::numberInt(*src.maxCapacity);
    return d;
}

double timeRemainingEstimate() {
    auto s = file().read();
    if (!s) return -2;
    const Source* battery = internalBattery(*s);
    if (!battery || battery->state == kACPower) return -2;
    return s->estimate.value_or(-1);
}

SmartBattery smartBattery() {
    SmartBattery out;
    auto s = file().read();
    const Source* battery = s ? internalBattery(*s) : nullptr;
    if (!s || !battery || s->registryMode == "none") {
        out.answer = SmartBattery::Answer::noService;
        return out;
    }
    if (s->registryMode == "fails") {
        out.answer = SmartBattery::Answer::copyFails;
        return out;
    }
    if (s->registryMode == "notdict") {
        out.properties = ValueArray{Value::numberInt(1), Value("not a dictionary")};
        return out;
    }
    json entry = defaultRegistry(*battery);
    for (auto it = s->registrySet.begin(); it != s->registrySet.end(); ++it) entry[it.key()] = it.value();
    for (const std::string& key : s->registryRemoved) entry.erase(key);
    out.properties = fromJson(entry);
    return out;
}

bool lowPowerMode() {
    auto s = file().read();
    return s && s->lowPowerMode;
}

std::optional<AssertionTable> assertionsByProcess() {
    auto s = file().read();
    if (!s || !s->assertionsReadable) return std::nullopt;
    AssertionTable table;
    for (auto it = s->assertions.begin(); it != s->assertions.end(); ++it) {
        const auto pid = pidOf(it.key());
        if (!pid) continue;
        ValueArray list;
        for (const json& one : it.value()) {
            ValueDict d{{"AssertType", Value(one.value("type", std::string()))},
                        {"AssertName", Value(one.value("name", std::string()))}};
            if (one.contains("onBehalfOf") && one["onBehalfOf"].is_number_integer())
                d["AssertionOnBehalfOfPID"] = Value::numberInt(one["onBehalfOf"].get<int64_t>());
            if (one.contains("startedAt") && one["startedAt"].is_number())
                d["AssertStartWhen"] = Value::date(one["startedAt"].get<double>());
            list.push_back(Value(std::move(d)));
        }
        table[*pid] = std::move(list);
    }
    return table;
}

std::string processPath(int32_t pid) {
    if (auto s = file().read()) {
        const std::string key = std::to_string(pid);
        if (s->processes.contains(key)) return s->processes[key].get<std::string>();
    }
    // The real process table: the executable's path, when it can be read.
    std::string path(4096, '\0');
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path.data(), path.size());
    if (n <= 0) return {};
    path.resize(size_t(n));
    return path;
}

bool addAssertion(int32_t pid, const std::string& path, const Assertion& a, const std::optional<std::string>& onBehalfOfPath) {
    if (pid <= 0 || path.empty() || a.type.empty() || a.name.empty()) return false;
    if (a.onBehalfOf && (*a.onBehalfOf <= 0 || !onBehalfOfPath || onBehalfOfPath->empty())) return false;
    return changeState([&](PowerState& s) {
        json one{{"type", a.type}, {"name", a.name}};
        if (a.onBehalfOf) {
            one["onBehalfOf"] = *a.onBehalfOf;
            s.processes[std::to_string(*a.onBehalfOf)] = *onBehalfOfPath;
        }
        if (a.startedAt) one["startedAt"] = *a.startedAt;
        s.assertions[std::to_string(pid)].push_back(one);
        s.processes[std::to_string(pid)] = path;
        return true;
    });
}

bool clearAssertions() {
    return changeState([&](PowerState& s) {
        s.assertions = json::object();
        s.processes = json::object();
        s.assertionsReadable = true;
        return true;
    });
}

bool setAssertionsReadable(bool readable) {
    return changeState([&](PowerState& s) {
        s.assertionsReadable = readable;
        return true;
    });
}

bool setSleepDisabled(bool disabled) {
    const std::string path = fs::systemPath(kPowerManagementPlist);
    ValueDict root;
    if (auto bytes = fs::readFile(path))
        if (auto old = plist::decode(*bytes); old && old->asDictionary()) root = *old->asDictionary();
    ValueDict settings;
    if (auto it = root.find("SystemPowerSettings"); it != root.end() && it->second.asDictionary())
        settings = *it->second.asDictionary();
    settings["SleepDisabled"] = Value(disabled);
    root["SystemPowerSettings"] = Value(std::move(settings));
    const size_t slash = path.rfind('/');
    return fs::makeDirs(path.substr(0, slash)) && bool(fs::writeAtomic(path, plist::encodeXml(Value(root)), 0644));
}

bool sleepDisabled() {
    const auto bytes = fs::readFile(fs::systemPath(kPowerManagementPlist));
    const auto root = bytes ? plist::decode(*bytes) : std::nullopt;
    const Value* settings = root ? root->find("SystemPowerSettings") : nullptr;
    const Value* flag = settings ? settings->find("SleepDisabled") : nullptr;
    if (!flag) return false;
    if (auto b = flag->asBool()) return *b;
    if (flag->isNumber()) return flag->doubleOrZero() != 0;
    return false;
}

bool setClamshellMode(const std::optional<std::string>& mode, std::optional<int> floorPercent) {
    const std::string path = fs::systemPath(kClamshellModeFile);
    if (!mode) return fs::removeFile(path) || !fs::readFile(path);
    if (mode->empty() || mode->find_first_of(" \t\n") != std::string::npos) return false;
    std::string text = "mode " + *mode + "\n";
    if (floorPercent) text += "floor_percent " + std::to_string(*floorPercent) + "\n";
    const size_t slash = path.rfind('/');
    return fs::makeDirs(path.substr(0, slash)) && bool(fs::writeAtomic(path, text, 0644));
}

bool setSources(const std::optional<Sources>& sources) {
    return changeState([&](PowerState& s) {
        s.information = sources.has_value();
        s.sources = sources.value_or(Sources{});
        return true;
    });
}

bool setPreset(const std::string& name) {
    if (name == "noinfo") return setSources(std::nullopt);
    if (name == "none") return setSources(Sources{});
    if (name != "ac" && name != "battery") return false;
    Source src;
    src.state = name == "ac" ? kACPower : kBatteryPower;
    src.isCharging = name == "ac";
    return setSources(Sources{{src}, src.state});
}

bool setProviding(const std::optional<std::string>& type) {
    if (type && !validState(*type)) return false;
    return changeState([&](PowerState& s) {
        s.sources.providing = type;
        return true;
    });
}

bool setBattery(int percent, const std::string& how) {
    if (percent < 0 || percent > 100) return false;
    if (how != "charging" && how != "draining" && how != "held" && how != "full") return false;
    Source src;
    src.currentCapacity = percent;
    src.state = how == "draining" ? kBatteryPower : kACPower;
    src.isCharging = how == "charging";
    src.isCharged = how == "full";
    return setSources(Sources{{src}, src.state});
}

bool setEstimate(std::optional<double> seconds) {
    return changeState([&](PowerState& s) {
        s.estimate = seconds;
        return true;
    });
}

bool setRegistryKey(const std::string& key, const std::optional<Value>& value) {
    if (key.empty()) return false;
    return changeState([&](PowerState& s) {
        std::erase(s.registryRemoved, key);
        if (value) {
            s.registrySet[key] = toJson(*value);
        } else {
            s.registrySet.erase(key);
            s.registryRemoved.push_back(key);
        }
        return true;
    });
}

bool setRegistryMode(const std::string& mode) {
    if (!validRegistryMode(mode)) return false;
    return changeState([&](PowerState& s) {
        s.registryMode = mode;
        return true;
    });
}

bool resetRegistry() {
    return changeState([&](PowerState& s) {
        s.registryMode = "present";
        s.registrySet = json::object();
        s.registryRemoved.clear();
        return true;
    });
}

bool setLowPowerMode(bool on) {
    return changeState([&](PowerState& s) {
        s.lowPowerMode = on;
        return true;
    });
}

bool reset() {
    const auto old = file().read();
    const std::string before = old ? chargingIconState(*old) : "none";
    if (!file().reset()) return false;
    const auto now = file().read();
    announce(before, now ? chargingIconState(*now) : "none");
    return true;
}

std::string lastProblem() { return file().lastProblem(); }

std::vector<std::string> usbProductNames() {
    auto s = file().read();
    return s ? s->usb : std::vector<std::string>{};
}

bool attachUSB(const std::string& productName) {
    return file().mutate([&](PowerState& s) {
        s.usb.push_back(productName);
        return true;
    });
}

bool detachUSB(const std::string& productName) {
    return file().mutate([&](PowerState& s) {
        const auto it = std::find(s.usb.begin(), s.usb.end(), productName);
        if (it == s.usb.end()) return false;
        s.usb.erase(it);
        return true;
    });
}

bool detachAllUSB() {
    return file().mutate([&](PowerState& s) {
        s.usb.clear();
        return true;
    });
}

std::vector<int> chargeLimits() {
    auto s = file().read();
    return s ? s->limits : std::vector<int>{};
}

bool setChargeLimits(const std::vector<int>& limits) {
    for (int l : limits)
        if (l < 1 || l > 100) return false;
    return changeState([&](PowerState& s) {
        s.limits = limits;
        return true;
    });
}

EnergyModes energyModes() {
    auto s = file().read();
    return s ? s->modes : EnergyModes{};
}

bool setEnergyModes(const EnergyModes& modes) {
    const int top = modes.highPowerKnown ? 2 : 1;
    if (modes.battery < 0 || modes.battery > top || modes.ac < 0 || modes.ac > top) return false;
    return changeState([&](PowerState& s) {
        s.modes = modes;
        return true;
    });
}

std::optional<uint64_t> observeChanges(std::function<void()> observer) {
    return observeNamed(kChangedWire, std::move(observer));
}

void stopObserving(uint64_t token) { stopObservingNamed(token); }

} // namespace platform::power
