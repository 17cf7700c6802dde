#pragma once
// Everything the combined item's dropdown shows, already formatted, so the
// panel builders only lay out labels. A default value is the fixed sample (a
// summer Saturday evening), the same on every Mac and at every hour; live()
// is what a press on the item shows now.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/battery/BatteryReading.hpp"
#include "Orvelline/readouts/CombinedStyle.hpp"
#include "Orvelline/weather/WeatherReading.hpp"
#include "platform/intl/Calendar.hpp"

namespace orv {

struct CombinedPanelFixture {
    struct Hour {
        std::string hour; // "7PM"
        int temp = 0;     // °F
        bool operator==(const Hour&) const = default;
    };

    // August 8, 2026, 18:48 in the person's current calendar.
    static std::optional<double> sampleGlyphDate();

    std::string time = "6:48"; // 12-hour form, no leading zero
    std::string ampm = "PM";
    std::string weekday = "Saturday";
    std::string dateLine = "August 8, 2026";
    int week = 32;
    std::optional<double> glyphDate = sampleGlyphDate(); // absent: now, at drawing time
    // While false the weather fields are not read.
    bool hasWeather = true;
    int tempF = 88;
    std::string condition = "Partly Cloudy";
    std::string location = "Cupertino";
    int feelsLike = 92;
    std::optional<int> humidity = 58;
    std::string wind = "6 mph";
    std::optional<int> hi = 90;
    std::optional<int> lo = 71;
    std::vector<Hour> hourly{{"7PM", 87}, {"8PM", 84}, {"9PM", 81}, {"10PM", 78}, {"11PM", 76}, {"12AM", 74}};
    // Absent: no battery section, and the three fields below are not read.
    std::optional<int> batteryPct = 80;
    bool plugged = true;
    std::string batteryState = "Charging";
    std::optional<std::string> batteryEta = "1:12 to full";
    double dayProgress = 0.78; // fraction of the day gone

    static constexpr size_t liveHours = 6;

    // The dropdown of a press now: the time in the person's locale and zone,
    // the item's last reading (when the weather switch is on), a fresh read
    // of the Mac's battery (when its switch is on). No network.
    static CombinedPanelFixture live(const std::optional<WeatherReading>& weather, const platform::intl::Calendar& cal,
                                     const CombinedSections& sections = {});
    // The same at a given instant.
    static CombinedPanelFixture live(const std::optional<WeatherReading>& weather, const platform::intl::Calendar& cal,
                                     const CombinedSections& sections, double now);
    // The battery section from a reading of the Mac's battery; none clears it.
    void takeBattery(const std::optional<MacBattery>& mac);
};

} // namespace orv
