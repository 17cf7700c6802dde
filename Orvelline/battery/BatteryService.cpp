#include "Orvelline/battery/BatteryService.hpp"

#include <algorithm>
#include <cmath>

#include "platform/power/PowerSources.hpp"

namespace orv::BatteryService {
namespace {

namespace power = platform::power;
using platform::Value;
using platform::ValueDict;

const Value* entry(const ValueDict& d, const std::string& key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

std::optional<int64_t> intOf(const ValueDict& d, const std::string& key) { return intValue(entry(d, key)); }

bool boolOf(const ValueDict& d, const std::string& key) {
    const Value* v = entry(d, key);
    return v && v->asBool().value_or(false);
}

// Steps of the power-source walk: the first source that is (or may be) the
// internal battery and has a usable charge.
std::optional<MacBattery> fromSources() {
    const auto sources = power::sources();
    if (!sources) return std::nullopt;
    for (const power::Source& source : sources->list) {
        const ValueDict d = power::description(source);
        const Value* typeValue = entry(d, "Type");
        const std::string type = typeValue ? typeValue->asString().value_or("") : "";
        if (!type.empty() && type != power::kInternalBattery) continue;
        const auto current = intOf(d, "Current Capacity");
        const int64_t maximum = intOf(d, "Max Capacity").value_or(100);
        if (!current || maximum < 1) continue;
        const int64_t charge =
            maximum == 100 ? *current : std::llround(double(*current) / double(maximum) * 100.0);
        MacBattery mac;
        mac.percent = int(std::clamp<int64_t>(charge, 0, 100));
        const Value* state = entry(d, "Power Source State");
        mac.isPluggedIn = state && state->asString() == std::string(power::kACPower);
        mac.isCharging = boolOf(d, "Is Charging");
        mac.isFullyCharged = boolOf(d, "Is Charged");
        mac.minutesRemaining = timeRemainingMinutes();
        return mac;
    }
    return std::nullopt;
}

std::optional<int64_t> adapterWattsOf(const ValueDict& props) {
    const Value* details = entry(props, "AppleRawAdapterDetails");
    if (!details) return std::nullopt;
    if (const auto* list = details->asArray()) {
        for (const Value& e : *list)
            if (const auto* d = e.asDictionary())
                if (auto w = intOf(*d, "Watts"); w && *w >= 1) return w;
        return std::nullopt;
    }
    if (const auto* d = details->asDictionary()) return intOf(*d, "Watts");
    return std::nullopt;
}

void fillFromRegistry(MacBattery& mac, const ValueDict& p) {
    mac.cycleCount = intOf(p, "CycleCount");
    const auto raw = intOf(p, "AppleRawMaxCapacity"), design = intOf(p, "DesignCapacity");
    if (raw && design && *design > 0)
        mac.healthPercent = std::min<int64_t>(std::llround(double(*raw) / double(*design) * 100.0), 100);
    if (auto t = intOf(p, "Temperature")) mac.temperatureC = double(*t) / 100.0;
    if (auto f = intOf(p, "PermanentFailureStatus")) mac.condition = *f == 0 ? "Normal" : "Service recommended";
    mac.designCycles = intOf(p, "DesignCycleCount9C");
    if (mac.isCharging)
        if (auto m = intOf(p, "AvgTimeToFull"); m && *m >= 1 && *m <= 1439) mac.minutesToFull = m;
    const auto amperage = intOf(p, "Amperage"), voltage = intOf(p, "Voltage");
    if (amperage && voltage && *voltage > 0) mac.packWatts = double(*amperage) * double(*voltage) / 1e6;
    const auto currentIn = nestedInt(p, "PowerTelemetryData", "SystemCurrentIn");
    const auto voltageIn = nestedInt(p, "PowerTelemetryData", "SystemVoltageIn");
    if (currentIn && voltageIn && *voltageIn >= 1) mac.inputWatts = double(*currentIn) * double(*voltageIn) / 1e6;
    if (auto load = nestedInt(p, "PowerTelemetryData", "SystemLoad"); load && *load >= 1)
        mac.systemWatts = double(*load) / 1000.0;
    if (auto limited = nestedInt(p, "ChargerData", "TimeChargingThermallyLimited"))
        mac.chargeThermallyLimited = *limited > 0;
    mac.adapterWatts = adapterWattsOf(p);
    if (auto r = nestedInt(p, "ChargerData", "NotChargingReason"); r && *r != 0) mac.notChargingReason = r;
    if (auto r = nestedInt(p, "ChargerData", "ChargerInhibitReason"); r && *r != 0) mac.chargerInhibitReason = r;
}

} // namespace

std::optional<MacBattery> readMac() {
    auto mac = fromSources();
    if (!mac) return std::nullopt;
    const power::SmartBattery registry = power::smartBattery();
    if (registry.answer == power::SmartBattery::Answer::present)
        if (const auto* props = registry.properties.asDictionary()) fillFromRegistry(*mac, *props);
    mac->lowPowerMode = power::lowPowerMode();
    return mac;
}

std::optional<int64_t> intValue(const Value* value) {
    if (!value) return std::nullopt;
    return value->looseInteger();
}

std::optional<int64_t> timeRemainingMinutes() { return estimateMinutes(power::timeRemainingEstimate()); }

std::optional<int64_t> estimateMinutes(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds) || seconds / 60 >= 9.0e18) return std::nullopt;
    return int64_t(seconds / 60);
}

std::optional<int64_t> nestedInt(const ValueDict& dictionary, const std::string& outer, const std::string& inner) {
    const Value* o = entry(dictionary, outer);
    const auto* d = o ? o->asDictionary() : nullptr;
    if (!d) return std::nullopt;
    return intOf(*d, inner);
}

} // namespace orv::BatteryService
