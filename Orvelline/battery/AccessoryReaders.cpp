#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "Orvelline/battery/BTFrameworkLevels.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/battery/BluetoothProbe.hpp"
#include "Orvelline/battery/DeviceCharging.hpp"
#include "Orvelline/battery/DeviceConnection.hpp"
#include "Orvelline/battery/LastLevels.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::BatteryService {
namespace {

namespace bt = platform::bluetooth;
using platform::Value;
using platform::ValueDict;

const Value* valueAt(const ValueDict& d, const std::string& key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

std::optional<std::string> textAt(const ValueDict& d, const std::string& key) {
    const Value* v = valueAt(d, key);
    return v ? v->asString() : std::nullopt;
}

std::optional<int> levelOf(std::optional<int64_t> v) {
    if (!v) return std::nullopt;
    return int(std::clamp<int64_t>(*v, INT_MIN, INT_MAX));
}

// The function the system hands the accessory power sources out through,
// looked up once per process; a failed lookup holds for the process's life.
std::mutex gLookupLock;
std::optional<bt::SourcesByType> gPsByType;

bt::SourcesByType psByType() {
    std::lock_guard hold(gLookupLock);
    if (!gPsByType) gPsByType = bt::lookUpSourcesByType();
    return *gPsByType;
}

std::vector<BTDevice> sortedByName(std::vector<BTDevice> devices) {
    std::stable_sort(devices.begin(), devices.end(), [](const BTDevice& a, const BTDevice& b) { return a.name < b.name; });
    return devices;
}

std::vector<BTDevice> registryInOrder() {
    std::vector<BTDevice> out;
    for (const ValueDict& properties : bt::hidEventServices())
        if (auto d = parseHIDDevice(properties)) out.push_back(std::move(*d));
    return out;
}

std::string linkLine(const BTDevice& d) {
    if (d.connected) return "connected";
    std::string text = "not connected (macOS's last reading";
    if (d.inCase) text += ", " + DeviceConnection::inCaseWords(d);
    return text + ")";
}

} // namespace

BatteryReading read() {
    BatteryReading reading;
    reading.mac = readMac();
    reading.devices = readBluetooth(25);
    reading.fetchedAt = platform::Clock::wall();
    return reading;
}

std::optional<BTDevice> parseHIDDevice(const ValueDict& p) {
    BTDevice d;
    d.name = textAt(p, "Product").value_or(textAt(p, "DeviceAddress").value_or("Bluetooth device"));
    const Value* nestedValue = valueAt(p, "HIDEventServiceProperties");
    const ValueDict* nested = nestedValue ? nestedValue->asDictionary() : nullptr;
    const auto level = [&](const char* key) -> std::optional<int64_t> {
        if (auto top = intValue(valueAt(p, key))) return top;
        return nested ? intValue(valueAt(*nested, key)) : std::nullopt;
    };
    const auto main = level("BatteryPercent");
    d.main = levelOf(main ? main : level("BatteryPercentCombined"));
    d.left = levelOf(level("BatteryPercentLeft"));
    d.right = levelOf(level("BatteryPercentRight"));
    d.caseLevel = levelOf(level("BatteryPercentCase"));
    if (!d.hasAnyLevel()) return std::nullopt;
    if (d.left || d.right) d.main.reset();
    return d;
}

std::vector<BTDevice> readBluetoothViaRegistry() { return sortedByName(registryInOrder()); }

std::optional<BTDevice> parsePowerSourceAccessory(const ValueDict& p) {
    if (textAt(p, "Type") != std::string("Accessory Source")) return std::nullopt;
    const auto name = textAt(p, "Name");
    if (!name || name->empty()) return std::nullopt;
    if (const Value* present = valueAt(p, "Is Present"); present && present->asBool() == false) return std::nullopt;
    const auto current = intValue(valueAt(p, "Current Capacity"));
    const int64_t maximum = intValue(valueAt(p, "Max Capacity")).value_or(100);
    if (!current || maximum <= 0) return std::nullopt;
    BTDevice d;
    d.name = *name;
    const double percent = std::round(double(*current) / double(maximum) * 100.0);
    d.main = int(std::clamp(percent, 0.0, 100.0));
    d.category = textAt(p, "Accessory Category");
    const Value* charging = valueAt(p, "Is Charging");
    d.charging = charging && charging->asBool().value_or(false);
    // One earbud charging in its case: of exactly two parts, exactly one
    // charging part that names itself.
    const Value* partsValue = valueAt(p, "Combined Parts");
    const auto* parts = partsValue ? partsValue->asArray() : nullptr;
    if (parts && parts->size() == 2) {
        std::vector<std::string> named;
        bool bothDictionaries = true;
        for (const Value& part : *parts) {
            const ValueDict* dict = part.asDictionary();
            if (!dict) {
                bothDictionaries = false;
                continue;
            }
            const Value* partCharging = valueAt(*dict, "Is Charging");
            if (partCharging && partCharging->asBool() == true)
                if (auto id = textAt(*dict, "Part Identifier")) named.push_back(*id);
        }
        if (bothDictionaries && named.size() == 1) {
            d.inCasePart = named.front();
            d.charging = true;
        }
    }
    return d;
}

std::vector<BTDevice> readAccessoryPowerSources() {
    const bt::SourcesByType byType = psByType();
    if (!byType) return {};
    const auto snapshot = byType(0);
    if (!snapshot) return {};
    std::vector<BTDevice> out;
    for (const ValueDict& description : *snapshot)
        if (auto d = parsePowerSourceAccessory(description)) out.push_back(std::move(*d));
    return sortedByName(std::move(out));
}

std::string sourceLine(const std::string& name, const std::vector<BTDevice>& hid, const std::vector<BTDevice>& accps,
                       const std::vector<BTDevice>& framework, const std::vector<BTDevice>& profiler) {
    const auto part = [&](const std::vector<BTDevice>& list) -> std::string {
        const auto it = std::find_if(list.begin(), list.end(), [&](const BTDevice& d) { return d.name == name; });
        if (it == list.end() || !it->hasAnyLevel()) return "none";
        std::string text = it->detailText();
        for (size_t at = text.find("   "); at != std::string::npos; at = text.find("   ", at + 1)) text.replace(at, 3, " ");
        return text;
    };
    return "profiler " + part(profiler) + ", framework " + part(framework) + ", hid " + part(hid) + ", powersrc " +
           part(accps);
}

std::vector<BTDevice> merge(const std::vector<BTDevice>& hid, const std::vector<BTDevice>& accps,
                            const std::vector<BTDevice>& framework, const std::vector<BTDevice>& profiler) {
    std::map<std::string, BTDevice> table;
    for (const BTDevice& d : hid) table.insert_or_assign(d.name, d);
    for (const BTDevice& d : accps) table.insert_or_assign(d.name, d);
    for (const BTDevice& d : framework) {
        auto it = table.find(d.name);
        if (it == table.end() || !it->second.hasAnyLevel()) table.insert_or_assign(d.name, d);
    }
    for (const BTDevice& d : profiler) {
        auto it = table.find(d.name);
        if (d.hasAnyLevel() || it == table.end() || !it->second.hasAnyLevel()) table.insert_or_assign(d.name, d);
    }
    std::vector<BTDevice> out;
    out.reserve(table.size());
    for (auto& [name, device] : table) out.push_back(std::move(device));
    return out;
}

std::vector<BTDevice> readBluetooth(double maxAge) {
    const std::vector<BTDevice> hid = registryInOrder();
    const std::vector<BTDevice> accps = readAccessoryPowerSources();
    const std::vector<BTDevice> framework = BTFrameworkLevels::read();
    const std::vector<BTDevice> profiler = readBluetoothViaSystemProfiler(maxAge);

    std::vector<BTDevice> devices = merge(hid, accps, framework, profiler);
    const bool armed = BTFrameworkLevels::armed();
    if (armed)
        for (const BTDevice& d : devices)
            EventLog::recordIfChanged("battery.source " + d.name, sourceLine(d.name, hid, accps, framework, profiler));

    // Only the running app (the one that arms the framework reader) keeps
    // the levels; a command-line read recalls them and writes nothing.
    devices = LastLevels::apply(std::move(devices), platform::Defaults::standard(), platform::Clock::wall(),
                                armed ? LastLevels::Access::readWrite : LastLevels::Access::readOnly);

    std::set<std::string> reportedCharging;
    for (const BTDevice& d : accps)
        if (d.charging) reportedCharging.insert(d.name);
    devices = DeviceCharging::mark(std::move(devices), reportedCharging, DeviceCharging::usbProductNames());

    const auto payload = lastBluetoothPayload();
    const ValueDict report = payload ? payload->payload : ValueDict{};
    devices = DeviceConnection::mark(std::move(devices), DeviceConnection::names(report, "device_connected"),
                                     DeviceConnection::names(report, "device_not_connected"));

    std::map<std::string, std::string> oneEarbud;
    for (const BTDevice& d : accps)
        if (d.inCasePart) oneEarbud.emplace(DeviceConnection::norm(d.name), *d.inCasePart);
    devices = DeviceConnection::markInCase(std::move(devices), oneEarbud);

    if (armed)
        for (const BTDevice& d : devices) EventLog::recordIfChanged("battery.link " + d.name, linkLine(d));
    return devices;
}

void resetPowerSourceLookupForTests() {
    std::lock_guard hold(gLookupLock);
    gPsByType.reset();
}

} // namespace orv::BatteryService
