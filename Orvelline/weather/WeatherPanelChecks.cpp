#include "Orvelline/weather/WeatherPanelChecks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Orvelline/weather/SunTimes.hpp"
#include "Orvelline/weather/WeatherPanelView.hpp"
#include "Orvelline/weather/WeatherService.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::WeatherPanelChecks {
namespace {

namespace probes = PanelsSelfTest::probes;
using platform::intl::Calendar;
using platform::intl::CalendarField;

// The base reading, fetched now, without the day; the day reading with it.
WeatherReading baseReading() { return fixtureReading(platform::Clock::wall(), false); }
WeatherReading dayReading() { return fixtureReading(platform::Clock::wall()); }

// The panels of one run, all from one maker.
struct Panels {
    const PanelMaker& make;
    std::shared_ptr<platform::ui::View> of(const std::optional<WeatherReading>& reading,
                                          const std::optional<std::string>& error = std::nullopt,
                                          const std::optional<SunTimes::Texts>& sun = std::nullopt,
                                          const std::string& attribution = "NWS") const {
        return make(reading, error, sun, attribution);
    }
};

bool has(const std::vector<std::string>& texts, const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}
bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

struct Place {
    double lat, lon;
    const char* zone;
};

// 12:00 local on the date, in the place's zone.
std::optional<double> localNoon(const Place& p, int year, int month, int day) {
    return Calendar(p.zone).date(year, month, day, 12);
}

std::optional<SunTimes::Times> sunOn(const Place& p, int year, int month, int day) {
    const auto noon = localNoon(p, year, month, day);
    if (!noon) return std::nullopt;
    return SunTimes::compute(p.lat, p.lon, *noon, p.zone);
}

// Minutes after local midnight.
std::optional<int> hm(double t, const Calendar& cal) {
    const auto h = cal.component(CalendarField::hour, t);
    const auto m = cal.component(CalendarField::minute, t);
    if (!h || !m) return std::nullopt;
    return *h * 60 + *m;
}

// How far a computed time is from the published one, in minutes; 999 when
// there is none.
int offBy(const std::optional<double>& t, int published, const Calendar& cal) {
    const auto at = t ? hm(*t, cal) : std::nullopt;
    return at ? std::abs(*at - published) : 999;
}

const Place kAtlanta{33.749, -84.388, "America/New_York"};

void sunTimes(const PanelsSelfTest::Check& check) {
    const struct Published {
        const char* name;
        Place place;
        int year, month, day;
        int rise, set;
    } published[] = {
        {"Atlanta, June 21", kAtlanta, 2026, 6, 21, 386, 1251},
        {"London, December 21", {51.507, -0.128, "Europe/London"}, 2026, 12, 21, 484, 953},
        {"Sydney, June 21", {-33.869, 151.209, "Australia/Sydney"}, 2026, 6, 21, 420, 1014},
    };
    for (const auto& p : published) {
        const Calendar cal(p.place.zone);
        const auto times = sunOn(p.place, p.year, p.month, p.day);
        const int rise = offBy(times ? std::optional<double>(times->rise) : std::nullopt, p.rise, cal);
        const int set = offBy(times ? std::optional<double>(times->set) : std::nullopt, p.set, cal);
        check(std::string("sun: ") + p.name + " within 3 minutes of the published times (off by " +
                  std::to_string(rise) + " and " + std::to_string(set) + ")",
              rise < 4 && set < 4);
    }

    const struct Named {
        const char* name;
        Place place;
    } dateLine[] = {
        {"Kiritimati (UTC+14)", {1.87, -157.43, "Pacific/Kiritimati"}},
        {"Auckland (UTC+12)", {-36.85, 174.76, "Pacific/Auckland"}},
        {"Honolulu (UTC-10)", {21.31, -157.86, "Pacific/Honolulu"}},
    };
    for (const auto& p : dateLine) {
        const Calendar cal(p.place.zone);
        const auto noon = localNoon(p.place, 2026, 6, 21);
        const auto times = sunOn(p.place, 2026, 6, 21);
        check(std::string("sun: ") + p.name + " gives both times on the asked local day, sunrise before sunset",
              noon && times && cal.isSameDay(times->rise, *noon) && cal.isSameDay(times->set, *noon) &&
                  times->rise < times->set);
    }

    const auto fairbanks = sunOn({64.84, -147.72, "America/Anchorage"}, 2026, 6, 21);
    check("sun: Fairbanks in June sets after midnight, after its sunrise",
          fairbanks && fairbanks->rise < fairbanks->set && fairbanks->set - fairbanks->rise > 72000);

    const Calendar atlanta(kAtlanta.zone);
    const auto leap = sunOn(kAtlanta, 2028, 6, 21);
    check("sun: a leap year (Atlanta, June 21, 2028) stays within 3 minutes",
          leap && offBy(leap->rise, 386, atlanta) < 4 && offBy(leap->set, 1251, atlanta) < 4);

    const Place tromso{69.65, 18.96, "Europe/Oslo"};
    check("negative control: Tromsø has no sunrise in midsummer or midwinter",
          !sunOn(tromso, 2026, 6, 21) && !sunOn(tromso, 2026, 12, 21));
}

void daySection(const PanelsSelfTest::Check& check, const Panels& panels, const std::vector<std::string>& base) {
    const auto day = probes::texts(*panels.of(dayReading()));
    check("the day summary sentence is drawn in full", anyContains(day, "Heat index values as high as 104"));
    check("the day section is headed by the period's own name", has(day, "THIS AFTERNOON"));
    check("the day high is its own untruncated row", has(day, "High") && has(day, "96\u00B0F"));
    check("the chance of rain is its own untruncated row", has(day, "Chance of rain") && has(day, "11%"));
    const std::string ellipsis = "\u2026", settings = "Settings\u2026";
    check("negative control: no row in the day section is truncated",
          std::none_of(day.begin(), day.end(), [&](const std::string& t) {
              const bool settingsButton =
                  t.size() >= settings.size() && t.compare(t.size() - settings.size(), settings.size(), settings) == 0;
              return !settingsButton && t.find(ellipsis) != std::string::npos;
          }));
    check("negative control: with no daily fetch there is NO day section at all",
          !has(base, "THIS AFTERNOON") && !has(base, "96\u00B0F"));
    WeatherReading tuesday = baseReading();
    tuesday.dayName = "Tuesday";
    tuesday.dayHighF = 88;
    const auto highOnly = probes::texts(*panels.of(tuesday));
    check("a missing sentence still allows the high to draw, with no empty paragraph",
          has(highOnly, "TUESDAY") && has(highOnly, "88\u00B0F") && !has(highOnly, ""));
}

} // namespace

WeatherReading fixtureReading(double fetchedAt, bool withDay) {
    WeatherReading r;
    r.tempF = 71;
    r.shortForecast = "Mostly Sunny";
    r.humidity = 48;
    r.dewpointF = 51;
    r.precipChance = 10;
    r.windSpeed = "8 mph";
    r.windDirection = "NW";
    r.isDaytime = true;
    r.fetchedAt = fetchedAt;
    for (int i = 0; i < 5; ++i) r.hourly.push_back({fetchedAt + 3600.0 * i, 70 + i, 5 * i, "Sunny"});
    if (withDay) {
        r.dayName = "This Afternoon";
        r.daySummary = "Sunny, with a high near 96. Heat index values as high as 104.";
        r.dayHighF = 96;
        r.dayPrecip = 11;
    }
    return r;
}

PanelMaker realPanel() {
    return [](const std::optional<WeatherReading>& reading, const std::optional<std::string>& error,
              const std::optional<SunTimes::Texts>& sun, const std::string& attribution) {
        return std::make_shared<WeatherPanelView>(reading, "Atlanta", error, attribution, sun, Panel::width,
                                                  std::weak_ptr<void>(), PanelSelector(), PanelSelector());
    };
}

void panel(const PanelsSelfTest::Check& check) { panelWith(check, realPanel()); }

void panelWith(const PanelsSelfTest::Check& check, const PanelMaker& make) {
    const Panels panels{make};
    auto base = panels.of(baseReading());
    const auto texts = probes::texts(*base);
    const double height = base->frame().size.height;
    check("weather panel has height (" + std::to_string(int(height)) + "pt)", height > 200);
    check("weather panel leads with the hero temperature", has(texts, "71"));
    check("weather panel carries its section headers", has(texts, "NEXT HOURS") && has(texts, "RIGHT NOW"));
    check("weather panel shows the near-term strip", has(texts, "70\u00B0") || has(texts, "71\u00B0"));
    check("weather panel ends with its footer actions", has(texts, "Refresh"));

    sunTimes(check);

    const auto daylight = probes::texts(*panels.of(baseReading(), std::nullopt, SunTimes::Texts{"6:26 AM", "8:51 PM"}));
    check("weather panel: the Daylight section shows both times",
          has(daylight, "DAYLIGHT") && has(daylight, "6:26 AM") && has(daylight, "8:51 PM"));
    check("negative control: with no sun times there is no Daylight section", !has(texts, "DAYLIGHT"));

    daySection(check, panels, texts);

    check("a stated chance prints as a percentage", WeatherPanelView::precipCell(40) == "40%");
    check("a stated ZERO prints 0%, so a dry hour is not silence", WeatherPanelView::precipCell(0) == "0%");
    check("negative control: an UNSTATED hour prints nothing at all", WeatherPanelView::precipCell(std::nullopt).empty());

    check("a north wind blows south", WeatherReading::arrowProbe("N") == std::optional<std::string>("\u2193"));
    check("a west wind blows east", WeatherReading::arrowProbe("W") == std::optional<std::string>("\u2192"));
    check("a south wind blows north", WeatherReading::arrowProbe("S") == std::optional<std::string>("\u2191"));
    check("negative control: an unknown compass point draws NO arrow, never a guess",
          !WeatherReading::arrowProbe("") && !WeatherReading::arrowProbe("XYZ"));

    const std::string hourly = WeatherService::baseAddress() + "/gridpoints/FFC/51,87/forecast/hourly";
    check("the daily URL is the hourly one with /hourly removed",
          WeatherService::dailyURL(hourly) == hourly.substr(0, hourly.size() - std::string("/hourly").size()));
    check("negative control: an unexpected URL shape yields nil rather than a mangled URL",
          !WeatherService::dailyURL("https://example.com/whatever"));

    const auto fetching = probes::texts(*panels.of(std::nullopt, std::nullopt, std::nullopt, ""));
    check("weather says it is still fetching when it is", anyContains(fetching, "Fetching"));
    const std::string networkError = "could not reach the weather service: The Internet connection appears to be offline.";
    const auto failed = probes::texts(*panels.of(std::nullopt, networkError, std::nullopt, ""));
    check("negative control: a FAILED fetch never reads as still fetching",
          !anyContains(failed, "Fetching") && anyContains(failed, "Internet connection appears to be offline"));
}

void drawings(const PanelsSelfTest::Check& check) {
    const PanelMaker make = realPanel();
    const Panels panels{make};
    probes::rasterise(*panels.of(baseReading()), "weather", check);
    probes::rasterise(*panels.of(dayReading()), "weather-day", check);
}

void registerWithPanels() {
    PanelsSelfTest::registerGroup("weather", &panel);
    PanelsSelfTest::registerGroup("weather drawings", &drawings);
}

} // namespace orv::WeatherPanelChecks
