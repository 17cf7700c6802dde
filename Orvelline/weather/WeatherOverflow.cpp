#include "Orvelline/weather/WeatherOverflow.hpp"

#include <algorithm>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/weather/WeatherItem.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::WeatherOverflow {
namespace {

bool gOverflowed = false; // main thread only

void become(bool value) {
    gOverflowed = value;
    EventLog::record("weather.overflow", value ? "macOS moved the weather into its overflow menu; the clock carries "
                                                 "the temperature"
                                               : "the weather is back on the bar; the clock drops the temperature");
    platform::NotificationCenter::defaultCenter().post(changed);
}

} // namespace

std::optional<bool> judge(const std::vector<std::string>& ownIdentifiers, bool weatherRunning) {
    if (!weatherRunning) return false;
    if (ownIdentifiers.empty()) return std::nullopt;
    return std::find(ownIdentifiers.begin(), ownIdentifiers.end(), weatherIdentifier) == ownIdentifiers.end();
}

void note(const std::vector<std::string>& ownIdentifiers) { noteWith(ownIdentifiers, WeatherItem::isEnabled()); }

void noteWith(const std::vector<std::string>& ownIdentifiers, bool weatherRunning) {
    platform::assertMain("WeatherOverflow::note");
    const auto verdict = judge(ownIdentifiers, weatherRunning);
    if (verdict && *verdict != gOverflowed) become(*verdict);
}

bool overflowed() { return gOverflowed; }

std::optional<ClockAddition> clockAddition(const std::optional<WeatherReading>& reading, bool overflowed) {
    if (!overflowed || !reading) return std::nullopt;
    return ClockAddition{reading->symbolName(), " " + std::to_string(reading->tempF) + "°  "};
}

void resetForTests() { gOverflowed = false; }

} // namespace orv::WeatherOverflow
