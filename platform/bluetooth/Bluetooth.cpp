#include "platform/bluetooth/Bluetooth.hpp"

#include <algorithm>
#include <atomic>

#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::bluetooth {
namespace {

using jsonio::json;
using In = jsonio::JsonIn;

const char* const kSources[] = {"profiler", "hid", "powersrc", "framework"};
const char* const kDeviceGetters[] = {"batteryPercentSingle", "batteryPercentCombined", "batteryPercentLeft",
                                      "batteryPercentRight",  "batteryPercentCase",     "headsetBattery",
                                      "batteryPercent"};

// The device class answers every battery getter with an unsigned char; the
// string class has an integer getter, an object getter and one that takes
// an argument.
std::vector<FrameworkClass> freshClasses() {
    FrameworkClass device{deviceClass, {}};
    for (const char* g : kDeviceGetters) device.getters.push_back({g, 0, "C"});
    device.getters.push_back({"name", 0, "@"});
    device.getters.push_back({"addressString", 0, "@"});
    device.getters.push_back({"isConnected", 0, "B"});
    FrameworkClass text{stringClass, {{"length", 0, "Q"}, {"description", 0, "@"}, {"characterAtIndex:", 1, "S"}}};
    return {device, text};
}

// The simulated Mac's devices: earbuds with a case, a clip-on microphone,
// a mouse, a keyboard and a phone that reports no minor type.
State fresh() {
    State s;
    auto device = [](std::string name, std::string address, std::optional<std::string> minor,
                     std::vector<std::string> sources) {
        Device d;
        d.name = std::move(name);
        d.address = std::move(address);
        d.minorType = std::move(minor);
        d.sources = std::move(sources);
        return d;
    };
    Device pods = device("Test User\u2019s AirPods Pro 3", "a4:c3:37:10:2e:51", "Headphones", {"profiler", "powersrc"});
    pods.left = 80;
    pods.right = 90;
    pods.caseLevel = 75;
    Device mic = device("DJI Mic 3 TX-bbc205", "5c:0e:8b:bb:c2:05", "Headset", {"profiler", "framework"});
    mic.main = 64;
    Device mouse = device("Magic Mouse", "04:4b:ed:9a:11:02", "Mouse", {"profiler", "hid"});
    mouse.main = 55;
    Device keyboard = device("Magic Keyboard", "04:4b:ed:9a:11:03", "Keyboard", {"profiler", "hid"});
    keyboard.main = 83;
    Device phone = device("Test User\u2019s iPhone", "f0:99:b6:42:7a:10", std::nullopt, {"profiler"});
    s.devices = {pods, mic, mouse, keyboard, phone};
    s.classes = freshClasses();
    return s;
}

std::optional<int> level(const In& in, const char* key) {
    if (!in.has(key)) return std::nullopt;
    const double v = in.reqNum(key);
    if (v != double(int(v)) || v < 0 || v > 100) In::failAt(in.path(key), "expected a whole percent from 0 to 100");
    return int(v);
}

simstate::Parsed<State> parse(const std::string& text) {
    return jsonio::readJson<State>(text, [](const json& root) {
        const In in(root, "");
        State s;
        s.powered = in.boolean("powered", true);
        in.each("devices", [&](const In& d) {
            Device x;
            x.name = d.str("name", "");
            if (x.name.empty()) d.fail("a device has a name");
            x.address = d.str("address", "");
            if (!validAddress(x.address)) In::failAt(d.path("address"), "expected six colon-separated hex pairs");
            x.paired = d.boolean("paired", true);
            x.connected = d.boolean("connected", true);
            if (d.has("minorType")) x.minorType = d.str("minorType", "");
            x.main = level(d, "main");
            x.left = level(d, "left");
            x.right = level(d, "right");
            x.caseLevel = level(d, "case");
            x.sources.clear();
            if (d.has("sources")) {
                const json& list = d.raw("sources");
                if (!list.is_array()) In::failAt(d.path("sources"), "expected a list");
                for (const json& one : list) {
                    if (!one.is_string() || !validSource(one.get<std::string>()))
                        In::failAt(d.path("sources"), "expected profiler, hid, powersrc or framework");
                    x.sources.push_back(one.get<std::string>());
                }
            }
            x.charging = d.boolean("charging", false);
            if (d.has("part")) {
                x.part = d.str("part", "");
                if (*x.part != "Left" && *x.part != "Right") In::failAt(d.path("part"), "expected Left or Right");
            }
            if (d.has("category")) x.category = d.str("category", "");
            if (d.has("class")) x.frameworkClass = d.str("class", deviceClass);
            if (d.has("answers")) {
                const json& answers = d.raw("answers");
                if (!answers.is_object()) In::failAt(d.path("answers"), "expected an object");
                for (auto a = answers.begin(); a != answers.end(); ++a) {
                    x.answers[a.key()] = a.value().is_number_integer() ? std::optional(a.value().get<long long>())
                                                                        : std::nullopt;
                }
            }
            s.devices.push_back(std::move(x));
        });
        s.classes = freshClasses();
        if (in.has("classes")) {
            s.classes.clear();
            in.each("classes", [&](const In& c) {
                FrameworkClass k{c.str("name", ""), {}};
                if (k.name.empty()) c.fail("a class has a name");
                c.each("getters", [&](const In& g) {
                    Getter x{g.str("name", ""), int(g.num("arguments", 0)), g.str("returns", "@")};
                    if (x.name.empty() || x.arguments < 0 || x.returnType.empty()) g.fail("expected a name, arguments and returns");
                    k.getters.push_back(std::move(x));
                });
                s.classes.push_back(std::move(k));
            });
        }
        const double others = in.num("nonDeviceEntries", 0);
        if (others != double(int(others)) || others < 0 || others > 64) In::failAt("nonDeviceEntries", "expected 0 to 64");
        s.nonDeviceEntries = int(others);
        if (in.has("authorization")) {
            const json& a = in.raw("authorization");
            if (a.is_number_integer()) s.authorization = a.get<int>();
            else if (a.is_string() && a.get<std::string>() == "restricted") s.authorization = 1;
            else if (!(a.is_string() && a.get<std::string>() == "grants"))
                In::failAt("authorization", "expected grants, restricted or a whole number");
        }
        if (in.has("report")) {
            const In r = in.obj("report");
            const auto kind = reportKindNamed(r.str("kind", "normal"));
            if (!kind) In::failAt(r.path("kind"), "expected normal, delay, hang, stubborn, exit, empty, garbage or nocontroller");
            s.report.kind = *kind;
            s.report.seconds = r.num("seconds", 0);
            if (!(s.report.seconds >= 0 && s.report.seconds <= 3600)) In::failAt(r.path("seconds"), "expected 0 to 3600");
            const double code = r.num("code", 0);
            if (code != double(int(code)) || code < 0 || code > 255) In::failAt(r.path("code"), "expected 0 to 255");
            s.report.code = int(code);
        }
        return s;
    });
}

std::string serialize(const State& s) {
    json devices = json::array();
    for (const Device& d : s.devices) {
        json o{{"name", d.name}, {"address", d.address}, {"paired", d.paired}, {"connected", d.connected},
               {"sources", d.sources}};
        if (d.minorType) o["minorType"] = *d.minorType;
        if (d.main) o["main"] = *d.main;
        if (d.left) o["left"] = *d.left;
        if (d.right) o["right"] = *d.right;
        if (d.caseLevel) o["case"] = *d.caseLevel;
        if (d.charging) o["charging"] = true;
        if (d.part) o["part"] = *d.part;
        if (d.category) o["category"] = *d.category;
        if (d.frameworkClass != deviceClass) o["class"] = d.frameworkClass;
        if (!d.answers.empty()) {
            json answers = json::object();
            for (const auto& [k, v] : d.answers) answers[k] = v ? json(*v) : json("not a number");
            o["answers"] = std::move(answers);
        }
        devices.push_back(std::move(o));
    }
    json report{{"kind", reportKindName(s.report.kind)}};
    if (s.report.kind == ReportMode::Kind::delay) report["seconds"] = s.report.seconds;
    if (s.report.kind == ReportMode::Kind::exit) report["code"] = s.report.code;
    json classes = json::array();
    for (const FrameworkClass& c : s.classes) {
        json getters = json::array();
        for (const Getter& g : c.getters)
            getters.push_back({{"name", g.name}, {"arguments", g.arguments}, {"returns", g.returnType}});
        classes.push_back({{"name", c.name}, {"getters", getters}});
    }
    json out{{"powered", s.powered}, {"devices", devices}, {"report", report}, {"classes", classes}};
    if (s.nonDeviceEntries) out["nonDeviceEntries"] = s.nonDeviceEntries;
    if (s.authorization) out["authorization"] = *s.authorization;
    return out.dump(1, ' ', false, json::error_handler_t::replace);
}

simstate::StateFile<State>& file() {
    static auto* f = new simstate::StateFile<State>("bluetooth.json", parse, serialize, fresh);
    return *f;
}

bool reportedBy(const Device& d, const char* source) {
    return std::find(d.sources.begin(), d.sources.end(), source) != d.sources.end();
}
bool reports(const Device& d) { return reportedBy(d, "profiler"); }

std::atomic<bool> gLookupFails{false};

// Every kept change is announced to every process of the user.
bool announced(bool kept) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    if (kept && center.isOpen()) (void)center.post(kChangedWire);
    return kept;
}

Value number(int v) { return Value::numberInt(v); }

// One accessory power source as the system describes it: the charge (main,
// else the lower earbud, else the case), the earbuds as two combined parts.
std::optional<ValueDict> accessorySource(const Device& d, bool powered) {
    std::optional<int> charge = d.main;
    if (!charge && d.left && d.right) charge = std::min(*d.left, *d.right);
    if (!charge) charge = d.left ? d.left : d.right ? d.right : d.caseLevel;
    if (!charge) return std::nullopt;
    ValueDict s{{"Type", "Accessory Source"},           {"Name", d.name},
                {"Is Present", powered},                {"Current Capacity", number(*charge)},
                {"Max Capacity", number(100)},          {"Is Charging", d.charging || d.part.has_value()},
                {"Transport Type", "Bluetooth"}};
    if (d.category) s["Accessory Category"] = *d.category;
    if (d.left && d.right) {
        ValueArray parts;
        for (const char* side : {"Left", "Right"}) {
            const bool charging = d.part ? *d.part == side : d.charging;
            parts.push_back(ValueDict{{"Part Identifier", side},
                                      {"Current Capacity", number(side[0] == 'L' ? *d.left : *d.right)},
                                      {"Is Charging", charging}});
        }
        s["Combined Parts"] = std::move(parts);
    }
    return s;
}

std::optional<std::vector<ValueDict>> sourcesByType(int type) {
    if (type != 0) return std::nullopt;
    const State s = state();
    std::vector<ValueDict> out;
    for (const Device& d : s.devices)
        if (reportedBy(d, "powersrc") && (d.paired || d.connected))
            if (auto one = accessorySource(d, s.powered)) out.push_back(std::move(*one));
    return out;
}

} // namespace

State state() {
    auto s = file().read();
    return s ? *s : fresh();
}

std::string systemReport() {
    const State s = state();
    json connected = json::array(), known = json::array();
    for (const Device& d : s.devices) {
        if (!reports(d) || (!d.paired && !d.connected)) continue;
        const bool on = s.powered && d.connected;
        json props{{"device_address", d.address}};
        if (d.minorType) props["device_minorType"] = *d.minorType;
        if (on) {
            const auto put = [&](const char* key, const std::optional<int>& v) {
                if (v) props[key] = std::to_string(*v) + "%";
            };
            put("device_batteryLevelMain", d.main);
            put("device_batteryLevelLeft", d.left);
            put("device_batteryLevelRight", d.right);
            put("device_batteryLevelCase", d.caseLevel);
        }
        (on ? connected : known).push_back(json{{d.name, props}});
    }
    json controller = json::object();
    if (s.report.kind != ReportMode::Kind::nocontroller)
        controller["controller_properties"] = {{"controller_state", s.powered ? "attrib_on" : "attrib_off"},
                                               {"controller_address", "3c:22:fb:00:00:01"}};
    if (!connected.empty()) controller["device_connected"] = connected;
    if (!known.empty()) controller["device_not_connected"] = known;
    return json{{"SPBluetoothDataType", json::array({controller})}}.dump(2, ' ', false, json::error_handler_t::replace) +
           "\n";
}

Answers answersOf(const Device& d) {
    if (!d.answers.empty()) return d.answers;
    Answers out;
    if (d.main) out["batteryPercentSingle"] = *d.main;
    if (d.left) out["batteryPercentLeft"] = *d.left;
    if (d.right) out["batteryPercentRight"] = *d.right;
    if (d.caseLevel) out["batteryPercentCase"] = *d.caseLevel;
    return out;
}

std::vector<PairedEntry> pairedDevices() {
    const State s = state();
    std::vector<PairedEntry> out(size_t(s.nonDeviceEntries), PairedEntry{false, "NSObject", false, {}, {}, {}});
    for (const Device& d : s.devices) {
        if (!d.paired || !reportedBy(d, "framework")) continue;
        PairedEntry e;
        e.className = d.frameworkClass;
        e.isConnected = s.powered && d.connected;
        if (!d.name.empty()) e.name = d.name;
        if (!d.address.empty()) e.addressString = d.address;
        e.answers = answersOf(d);
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<FrameworkClass> frameworkClass(const std::string& name) {
    for (const FrameworkClass& c : state().classes)
        if (c.name == name) return c;
    return std::nullopt;
}

int authorization() {
    if (const auto scripted = state().authorization) return *scripted;
    switch (privacy::access(privacy::Service::Bluetooth)) {
    case privacy::Access::Granted: return 3;
    case privacy::Access::Denied: return 2;
    case privacy::Access::Unknown: break;
    }
    return 0;
}

bool setAuthorization(std::optional<int> value) {
    return announced(file().mutate([&](State& s) {
        s.authorization = value;
        return true;
    }));
}

struct CentralManager::Impl {
    std::function<void(int)> stateChanged;
    ObserverToken token;
    bool alive = true;
};

CentralManager::CentralManager(std::function<void(int)> stateChanged) : impl_(std::make_shared<Impl>()) {
    impl_->stateChanged = std::move(stateChanged);
    if (authorization() == 0 && !state().authorization) {
        (void)privacy::raisePrompt(privacy::Service::Bluetooth);
        ws::WindowServer::shared().showPermissionPrompts();
    }
    std::weak_ptr<Impl> weak = impl_;
    auto tell = [weak] {
        const auto impl = weak.lock();
        if (impl && impl->alive && impl->stateChanged) impl->stateChanged(authorization());
    };
    impl_->token = DistributedNotificationCenter::defaultCenter().addObserver(notices::privacyWire,
                                                                             [tell](const Notification&) { tell(); });
    MainLoop::post(tell);
}

CentralManager::~CentralManager() {
    impl_->alive = false;
    DistributedNotificationCenter::defaultCenter().removeObserver(impl_->token);
}

std::vector<ValueDict> hidEventServices() {
    const State s = state();
    std::vector<ValueDict> out{
        {{"Product", "Apple Internal Keyboard / Trackpad"}, {"Built-In", true}, {"ColorID", number(7)}}};
    for (const Device& d : s.devices) {
        if (!reportedBy(d, "hid") || !s.powered || !d.connected) continue;
        // The main level at the top; the earbuds' levels nested, as the
        // services of newer systems carry them.
        ValueDict entry{{"Product", d.name}, {"DeviceAddress", d.address}}, nested;
        if (d.main) entry["BatteryPercent"] = number(*d.main);
        if (d.left) nested["BatteryPercentLeft"] = number(*d.left);
        if (d.right) nested["BatteryPercentRight"] = number(*d.right);
        if (d.caseLevel) nested["BatteryPercentCase"] = number(*d.caseLevel);
        if (!nested.empty()) entry["HIDEventServiceProperties"] = std::move(nested);
        out.push_back(std::move(entry));
    }
    return out;
}

SourcesByType lookUpSourcesByType() { return gLookupFails ? nullptr : &sourcesByType; }

void setSourcesByTypeLookupFails(bool fails) { gLookupFails = fails; }

bool validAddress(const std::string& a) {
    if (a.size() != 17) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char c = a[i];
        if (i % 3 == 2 ? c != ':' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool validSource(const std::string& source) {
    return std::find(std::begin(kSources), std::end(kSources), source) != std::end(kSources);
}

const char* reportKindName(ReportMode::Kind kind) {
    switch (kind) {
    case ReportMode::Kind::normal: return "normal";
    case ReportMode::Kind::delay: return "delay";
    case ReportMode::Kind::hang: return "hang";
    case ReportMode::Kind::stubborn: return "stubborn";
    case ReportMode::Kind::exit: return "exit";
    case ReportMode::Kind::empty: return "empty";
    case ReportMode::Kind::garbage: return "garbage";
    case ReportMode::Kind::nocontroller: return "nocontroller";
    }
    return "normal";
}

std::optional<ReportMode::Kind> reportKindNamed(const std::string& name) {
    for (auto k : {ReportMode::Kind::normal, ReportMode::Kind::delay, ReportMode::Kind::hang, ReportMode::Kind::stubborn,
                   ReportMode::Kind::exit, ReportMode::Kind::empty, ReportMode::Kind::garbage,
                   ReportMode::Kind::nocontroller})
        if (name == reportKindName(k)) return k;
    return std::nullopt;
}

bool setPowered(bool on) {
    return announced(file().mutate([&](State& s) {
        s.powered = on;
        return true;
    }));
}

bool putDevice(const Device& device) {
    if (device.name.empty() || !validAddress(device.address)) return false;
    for (const auto& l : {device.main, device.left, device.right, device.caseLevel})
        if (l && (*l < 0 || *l > 100)) return false;
    for (const std::string& src : device.sources)
        if (!validSource(src)) return false;
    if (device.part && *device.part != "Left" && *device.part != "Right") return false;
    return announced(file().mutate([&](State& s) {
        auto it = std::find_if(s.devices.begin(), s.devices.end(), [&](const Device& d) { return d.name == device.name; });
        if (it != s.devices.end()) *it = device;
        else s.devices.push_back(device);
        return true;
    }));
}

bool removeDevice(const std::string& name) {
    return announced(
        file().mutate([&](State& s) { return std::erase_if(s.devices, [&](const Device& d) { return d.name == name; }) > 0; }));
}

bool setReportMode(const ReportMode& mode) {
    if (mode.seconds < 0 || mode.seconds > 3600 || mode.code < 0 || mode.code > 255) return false;
    return announced(file().mutate([&](State& s) {
        s.report = mode;
        return true;
    }));
}

bool reset() { return announced(file().reset()); }

std::optional<uint64_t> observeChanges(std::function<void()> observer) {
    return observeNamed(kChangedWire, std::move(observer));
}

void stopObserving(uint64_t token) { stopObservingNamed(token); }

std::string lastProblem() { return file().lastProblem(); }

} // namespace platform::bluetooth
