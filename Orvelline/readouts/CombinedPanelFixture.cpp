#include "Orvelline/readouts/CombinedPanelFixture.hpp"

#include <algorithm>

#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/weather/WeatherPlace.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv {

std::optional<double> CombinedPanelFixture::sampleGlyphDate() {
    return platform::intl::Calendar::current().date(2026, 8, 8, 18, 48);
}

CombinedPanelFixture CombinedPanelFixture::live(const std::optional<WeatherReading>& weather,
                                                const platform::intl::Calendar& cal, const CombinedSections& sections) {
    return live(weather, cal, sections, platform::Clock::wall());
}

CombinedPanelFixture CombinedPanelFixture::live(const std::optional<WeatherReading>& weather,
                                                const platform::intl::Calendar& cal, const CombinedSections& sections,
                                                double now) {
    using platform::intl::formatDate;
    CombinedPanelFixture f;
    // Fixed patterns, not the locale's templates: the time reads in 12-hour
    // form whatever the person's clock setting.
    f.time = formatDate(now, "h:mm");
    f.ampm = formatDate(now, "a");
    f.weekday = formatDate(now, "EEEE");
    f.dateLine = formatDate(now, "MMMM d, yyyy");
    f.week = cal.component(platform::intl::CalendarField::weekOfYear, now).value_or(f.week);
    f.glyphDate = now;

    if (weather && sections.weather) {
        const WeatherReading& r = *weather;
        f.hasWeather = true;
        f.tempF = r.tempF;
        f.condition = r.shortForecast;
        f.location = WeatherLocation::load().label;
        f.feelsLike = r.feelsLikeF();
        f.humidity = r.humidity;
        const auto arrow = r.windArrow();
        f.wind = arrow ? r.windSpeed + " " + *arrow : r.windSpeed;
        // A reading carries one of the day's extremes: the low when its first period is a night.
        f.hi = r.dayIsDaytime ? r.dayHighF : std::nullopt;
        f.lo = r.dayIsDaytime ? std::nullopt : r.dayHighF;
        f.hourly.clear();
        for (size_t i = 0; i < std::min(liveHours, r.hourly.size()); ++i)
            f.hourly.push_back({formatDate(r.hourly[i].hour, "ha"), r.hourly[i].tempF});
    } else {
        f.hasWeather = false;
    }

    f.takeBattery(sections.battery ? BatteryService::readMac() : std::nullopt);
    return f;
}

void CombinedPanelFixture::takeBattery(const std::optional<MacBattery>& mac) {
    if (!mac) {
        batteryPct = std::nullopt;
        return;
    }
    batteryPct = mac->percent;
    plugged = mac->isPluggedIn;
    batteryState = mac->stateText();
    // The suffix follows the charger, not whether it charges.
    batteryEta = mac->minutesRemaining ? std::optional(CombinedCompose::eta(*mac->minutesRemaining) +
                                                       (mac->isPluggedIn ? " to full" : " left"))
                                       : std::nullopt;
}

} // namespace orv
