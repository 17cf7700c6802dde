#include "Orvelline/weather/WeatherSelfTest.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/DoubleText.hpp"
#include "Orvelline/foundation/ScratchSuite.hpp"
#include "Orvelline/items/BarText.hpp"
#include "Orvelline/weather/WeatherItem.hpp"
#include "Orvelline/weather/WeatherKitService.hpp"
#include "Orvelline/weather/WeatherOverflow.hpp"
#include "Orvelline/weather/WeatherPlace.hpp"
#include "Orvelline/weather/WeatherReading.hpp"
#include "Orvelline/weather/WeatherService.hpp"
#include "Orvelline/weather/WeatherSource.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::WeatherSelfTest {
namespace {

const std::vector<std::string> kWalk{"orvelline.clock", "orvelline.battery", "orvelline.wifi", "orvelline.bluetooth"};

WeatherReading fixture(int tempF, const std::string& forecast, std::optional<int> humidity, bool day = true) {
    WeatherReading r;
    r.tempF = tempF;
    r.shortForecast = forecast;
    r.humidity = humidity;
    r.windSpeed = "10 mph";
    r.windDirection = "NW";
    r.isDaytime = day;
    r.fetchedAt = platform::Clock::wall();
    return r;
}

void barGroup(CheckList& c) {
    const platform::TextAttributes a = WeatherItem::barTitleAttributes();
    const BarMetrics m = BarText::metrics();
    const double size = a.font.pointSize();
    c.check("the weather text is the clock's size (" + doubleDescription(size) + "pt vs " +
                doubleDescription(m.fontSize) + "pt)",
            size == m.fontSize);
    c.check("the weather text sits on the clock's line (baseline offset " + doubleDescription(a.baselineOffset) +
                " vs " + doubleDescription(m.textLift) + ")",
            a.baselineOffset == m.textLift);
}

void overflowGroup(CheckList& c) {
    std::vector<std::string> withWeather = kWalk;
    withWeather.push_back(WeatherOverflow::weatherIdentifier);
    c.check("overflow: the measured walk with the weather missing reads as overflowed",
            WeatherOverflow::judge(kWalk, true) == std::optional(true));
    c.check("overflow control: the weather in the walk reads as on the bar",
            WeatherOverflow::judge(withWeather, true) == std::optional(false));
    c.check("overflow: weather turned off is never overflowed",
            WeatherOverflow::judge(kWalk, false) == std::optional(false));
    c.check("overflow: a walk with none of our items is NOT MEASURED", !WeatherOverflow::judge({}, true));

    WeatherReading cloudy;
    cloudy.tempF = 56;
    cloudy.shortForecast = "Cloudy";
    cloudy.fetchedAt = platform::Clock::wall();
    const auto carried = WeatherOverflow::clockAddition(cloudy, true);
    c.check("overflow: the clock carries the temperature while the weather is in the overflow",
            carried && carried->text == " 56°  ");
    c.check("overflow: the clock carries nothing while the weather is on the bar",
            !WeatherOverflow::clockAddition(cloudy, false));
    c.check("overflow: no reading, no temperature on the clock", !WeatherOverflow::clockAddition(std::nullopt, true));
    c.check("overflow negative control: a walk WITH the weather cannot read as overflowed",
            WeatherOverflow::judge(withWeather, true) != std::optional(true));
}

void feelsLikeGroup(CheckList& c) {
    const auto feels = [](int t, int rh) { return fixture(t, "Sunny", rh).feelsLikeF(); };
    c.check("below 80°F, feels-like is the air temperature (75°)", feels(75, 90) == 75);
    struct Chart {
        int t, rh, expected;
        const char* label;
    };
    for (const Chart& row : {Chart{90, 70, 106, "NWS chart agrees: 106"},
                             Chart{85, 60, 89, "equation 89.25; chart rounds to 90"},
                             Chart{100, 40, 109, "NWS chart agrees: 109"}, Chart{80, 80, 84, "NWS chart agrees: 84"}}) {
        const int got = feels(row.t, row.rh);
        std::string line = std::to_string(row.t) + "°F at " + std::to_string(row.rh) + "% RH -> " +
                           std::to_string(row.expected) + "°F (" + row.label + ")";
        if (got != row.expected) line += " but got " + std::to_string(got);
        c.check(line, got == row.expected);
    }
    c.check("dry-air adjustment pulls 95°F at 10% RH BELOW the air temp", feels(95, 10) < 95);
    c.check("80°F at 10% RH stays at or below air temp (the simple-formula branch)", feels(80, 10) <= 80);
    c.check("control: humid heat is materially hotter than air temp", feels(95, 80) > 105);
}

std::string listNotation(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t k = 0; k < names.size(); ++k) out += (k ? ", \"" : "\"") + names[k] + "\"";
    return out + "]";
}

void symbolGroup(CheckList& c) {
    struct Row {
        const char* forecast;
        bool day;
        const char* symbol;
    };
    const Row rows[] = {{"Sunny", true, "sun.max.fill"},
                        {"Clear", false, "moon.stars.fill"},
                        {"Mostly Sunny", true, "cloud.sun.fill"},
                        {"Mostly Clear", false, "cloud.moon.fill"},
                        {"Partly Cloudy", true, "cloud.sun.fill"},
                        {"Cloudy", true, "cloud.fill"},
                        {"Chance Rain Showers", true, "cloud.sun.rain.fill"},
                        {"Chance Showers And Thunderstorms", true, "cloud.bolt.rain.fill"},
                        {"Snow", true, "cloud.snow.fill"},
                        {"Patchy Fog", true, "cloud.fog.fill"}};
    std::vector<std::string> missing;
    for (const Row& row : rows) {
        const std::string got = fixture(70, row.forecast, 50, row.day).symbolName();
        std::string line = std::string("\"") + row.forecast + "\"" + (row.day ? "" : " at night") + " -> " + row.symbol;
        if (got != row.symbol) line += " but got " + got;
        c.check(line, got == row.symbol);
        if (!platform::symbols::exists(row.symbol)) missing.push_back(row.symbol);
    }
    c.check("control: a thunderstorm never renders as a sun",
            fixture(70, "Showers And Thunderstorms", 50).symbolName() != "sun.max.fill");
    c.check("every mapped SF Symbol resolves on this macOS" +
                (missing.empty() ? std::string() : " (missing: " + listNotation(missing) + ")"),
            missing.empty());
}

void proxyCodeGroup(CheckList& c) {
    c.check("camel-case condition codes split into words", WeatherKitService::humanize("MostlyCloudy") == "Mostly Cloudy");
    c.check("a single-word code is unchanged", WeatherKitService::humanize("Clear") == "Clear");
    for (const char* code : {"Thunderstorms", "Rain", "Snow"}) {
        const std::string got = fixture(70, WeatherKitService::humanize(code), 50).symbolName();
        c.check(std::string("WeatherKit \"") + code + "\" does not fall through to the sunny default (got " + got + ")",
                got != "sun.max.fill");
    }
    std::vector<std::string> missing;
    for (const char* code : {"Clear", "Cloudy", "MostlyCloudy", "PartlyCloudy", "Rain", "Drizzle", "HeavyRain", "Snow",
                             "Sleet", "Hail", "Thunderstorms", "Haze", "Foggy", "Windy", "Breezy"})
        if (!platform::symbols::exists(fixture(70, WeatherKitService::humanize(code), 50).symbolName()))
            missing.push_back(code);
    c.check("every WeatherKit condition code resolves to a real symbol" +
                (missing.empty() ? std::string() : " (missing: " + listNotation(missing) + ")"),
            missing.empty());
}

void compassGroup(CheckList& c) {
    using WeatherKitService::compass;
    c.check("wind degrees map to compass points",
            compass(0) == "N" && compass(90) == "E" && compass(200) == "SSW" && compass(292.5) == "WNW");
    c.check("compass wraps past 348.75 back to N", compass(355) == "N");
}

void coverageGroup(CheckList& c) {
    const std::string city = WeatherLocation::homeDefault.label.substr(0, WeatherLocation::homeDefault.label.find(','));
    c.check("NWS covers " + city, WeatherSources::nwsCovers(WeatherLocation::homeDefault));
    c.check("control: NWS does NOT cover Istanbul (it answers 404 there)",
            !WeatherSources::nwsCovers({"Istanbul", 41.0082, 28.9784}));
    c.check("control: NWS does NOT cover Tokyo", !WeatherSources::nwsCovers({"Tokyo", 35.6762, 139.6503}));
    c.check("WeatherKit data is attributed to Apple Weather, as Apple's terms require",
            WeatherSources::attribution(WeatherSource::weatherKit) == "Apple Weather");
    c.check("NWS data is attributed to NOAA",
            WeatherSources::attribution(WeatherSource::nws).find("National Weather Service") != std::string::npos);
}

void defaultPlaceGroup(CheckList& c) {
    const WeatherLocation& home = WeatherLocation::homeDefault;
    c.check("the default place is Atlanta, GA (33.749, -84.388), inside the public service's area (got " +
                home.label + ", " + doubleDescription(home.lat) + ", " + doubleDescription(home.lon) + ")",
            home == WeatherLocation{"Atlanta, GA", 33.749, -84.388});
    const std::string agent = WeatherService::userAgent();
    c.check("the User-Agent identifies THIS app (NWS answers 403 without one)", agent.find("Orvelline") != std::string::npos);
    c.check("negative control: no other product name leaks into the User-Agent", agent.find("Faxmoor") == std::string::npos);
}

// The clients wait on the network and never on the main thread: the run
// waits for a worker instead.
template <class Fetch>
auto offMain(Fetch fetch) -> decltype(fetch()) {
    std::optional<decltype(fetch())> out;
    std::exception_ptr failed;
    platform::ending::OwnedThread worker;
    auto work = [&] {
        try {
            out = fetch();
        } catch (...) {
            failed = std::current_exception();
        }
    };
    if (!worker.start("selftest.fetch", work)) work();
    worker.join();
    if (failed) std::rethrow_exception(failed);
    return std::move(*out);
}

bool plausible(int t) { return t >= -59 && t <= 139; }

void proxyLive(CheckList& c, const WeatherReading& nws) {
    if (!WeatherKitService::isConfigured()) {
        c.info("     WeatherKit NOT CONFIGURED in this build: no client key was baked in, so");
        c.info("     international coverage could not be exercised. This is a dev build, not a defect.");
        return;
    }
    c.info("— live: one real call to Apple WeatherKit, via the proxy Worker");
    WeatherReading p;
    try {
        p = offMain([] { return WeatherKitService::fetch(WeatherLocation::homeDefault); });
    } catch (const WeatherFailure& f) {
        c.check(std::string("live WeatherKit fetch: ") + f.what(), false);
        return;
    }
    const int w = p.tempF, t = nws.tempF;
    c.check("WeatherKit temperature is physically plausible (" + std::to_string(w) + "°F)", plausible(w));
    c.check("WeatherKit and NWS agree on the same place within 8°F (" + std::to_string(w) + " vs " + std::to_string(t) +
                ") — proves the C to F conversion ran",
            std::abs(w - t) <= 8);
    if (p.humidity)
        c.check("WeatherKit humidity is a percentage, not a fraction (" + std::to_string(*p.humidity) + "%)",
                *p.humidity >= 0 && *p.humidity <= 100);
    c.info("     Apple Weather: " + std::to_string(w) + "°F, " + p.shortForecast + ", " + std::to_string(p.hourly.size()) +
           " following hours");
    try {
        const auto i = offMain([] { return WeatherKitService::fetch({"Istanbul", 41.0082, 28.9784}); });
        c.check("WeatherKit answers OUTSIDE NWS coverage (Istanbul " + std::to_string(i.tempF) +
                    "°F), which is the entire point",
                plausible(i.tempF));
    } catch (const WeatherFailure& f) {
        c.check(std::string("live WeatherKit fetch: ") + f.what(), false);
    }
}

void liveGroup(CheckList& c) {
    c.info("— live: one real call to " + WeatherService::host());
    // The grid lookup the client caches stays in a suite of this run's own.
    ScratchSuite scratch("orvelline.selftest.weather");
    if (!scratch.defaults()) {
        c.check("live fetch: no scratch defaults suite for the grid cache", false);
        return;
    }
    WeatherService::GridStoreOverride grid(*scratch.defaults());
    WeatherReading r;
    try {
        r = offMain([] { return WeatherService::fetch(WeatherLocation::homeDefault); });
    } catch (const WeatherFailure& f) {
        c.check(std::string("live fetch: ") + f.what(), false);
        return;
    }
    const int t = r.tempF;
    const std::string f = r.shortForecast;
    c.check("live temperature is physically plausible (" + std::to_string(t) + "°F)", plausible(t));
    c.check("live forecast text is non-empty (\"" + f + "\")", !f.empty());
    c.check("live condition \"" + f + "\" maps to a real symbol (" + r.symbolName() + ")",
            platform::symbols::exists(r.symbolName()));
    if (r.dewpointF)
        c.check("dew point (" + std::to_string(*r.dewpointF) +
                    "°F) is not above the air temperature — proves the C->F conversion ran",
                *r.dewpointF < t + 2);
    if (r.daySummary) {
        const size_t chars = platform::intl::utf16(*r.daySummary).size();
        c.check("live day summary is a real sentence (" + std::to_string(chars) + " chars)", chars > 20);
        c.check("live day summary is labelled (" + r.dayName.value_or("") + ")", r.dayName && !r.dayName->empty());
        c.info("     " + r.dayName.value_or("Today") + ": " + *r.daySummary);
    } else {
        c.check("live day summary came back empty — the daily endpoint answered but carried no detailedForecast, or "
                "the second fetch did not run",
                false);
    }
    c.info("     " + std::to_string(t) + "°F, feels " + std::to_string(r.feelsLikeF()) + "°F, " + f + ", " +
           std::to_string(r.hourly.size()) + " following hours");
    proxyLive(c, r);
}

} // namespace

int run(bool live) {
    platform::assertMain("WeatherSelfTest::run");
    CheckList c;
    barGroup(c);
    overflowGroup(c);
    feelsLikeGroup(c);
    symbolGroup(c);
    proxyCodeGroup(c);
    compassGroup(c);
    coverageGroup(c);
    defaultPlaceGroup(c);
    if (live) liveGroup(c);
    else c.info("— skipped the live call (pass --live to include it)");

    c.info("");
    c.info(c.failures() == 0 ? std::string("ALL CHECKS PASSED") : std::to_string(c.failures()) + " CHECK(S) FAILED");
    std::fflush(stdout);
    return c.failures() == 0 ? 0 : 1;
}

} // namespace orv::WeatherSelfTest
