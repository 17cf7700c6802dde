// The readers of the weather services' answers: conversions, rounding,
// which rows survive, and the proxy's codes and compass.
#include <gtest/gtest.h>

#include "Orvelline/weather/WeatherAnswers.hpp"
#include "Orvelline/weather/WeatherKitService.hpp"

using namespace orv;
using nlohmann::json;

namespace {

constexpr double kNow = 1'780'000'000; // 2026-05-28T20:26:40Z

json period(int temp, const char* start = "2026-05-28T21:00:00-04:00") {
    json p = {{"temperature", temp}, {"shortForecast", "Sunny"}, {"isDaytime", true}};
    if (start) p["startTime"] = start;
    return p;
}

json forecast(std::vector<json> periods) { return {{"properties", {{"periods", periods}}}}; }

TEST(WeatherAnswers, InternetDatesWithAndWithoutFractions) {
    EXPECT_EQ(WeatherAnswers::internetDate("2026-05-28T20:26:40Z", false), kNow);
    EXPECT_EQ(WeatherAnswers::internetDate("2026-05-28T16:26:40-04:00", false), kNow);
    EXPECT_EQ(WeatherAnswers::internetDate("2026-05-28T20:26:40.5Z", true), kNow + 0.5);
    for (const char* bad : {"2026-05-28T20:26:40.5Z", "2026-05-28 20:26:40Z", "2026-06-31T00:00:00Z",
                            "2026-05-28T20:26:40", "2026-05-28T20:26:40+0400", "soon", ""})
        EXPECT_FALSE(WeatherAnswers::internetDate(bad, false)) << bad;
    EXPECT_FALSE(WeatherAnswers::internetDate("2026-05-28T20:26:40Z", true)) << "a fraction was required";
}

TEST(WeatherAnswers, CurrentPeriodFieldsAndDewPointUnits) {
    struct Case {
        json dewpoint;
        std::optional<int> f;
    } cases[] = {
        {{{"value", 10}, {"unitCode", "wmoUnit:degC"}}, 50},
        {{{"value", 10}, {"unitCode", "wmoUnit:DegF"}}, 10},
        {{{"value", 10.5}, {"unitCode", "wmoUnit:degF"}}, 11},
        {{{"value", nullptr}, {"unitCode", "wmoUnit:degC"}}, std::nullopt},
        {{{"value", true}}, std::nullopt},
    };
    for (const auto& c : cases) {
        json p0 = period(80);
        p0["dewpoint"] = c.dewpoint;
        p0["relativeHumidity"] = {{"value", 64.5}};
        p0["probabilityOfPrecipitation"] = {{"value", nullptr}};
        const WeatherReading r = WeatherAnswers::hourly(forecast({p0}), kNow);
        EXPECT_EQ(r.dewpointF, c.f) << c.dewpoint.dump();
        EXPECT_EQ(r.humidity, 65);
        EXPECT_EQ(r.precipChance, std::nullopt);
        EXPECT_EQ(r.tempF, 80);
        EXPECT_EQ(r.fetchedAt, kNow);
    }
}

TEST(WeatherAnswers, HourlyRowsComeFromTheNextSevenReadablePeriods) {
    std::vector<json> periods;
    for (int k = 0; k < 15; ++k) periods.push_back(period(60 + k));
    EXPECT_EQ(WeatherAnswers::hourly(forecast(periods), kNow).hourly.size(), 7u);
    periods[3] = period(63, nullptr);
    const auto r = WeatherAnswers::hourly(forecast(periods), kNow);
    ASSERT_EQ(r.hourly.size(), 6u);
    EXPECT_EQ(r.hourly.front().tempF, 61);
    EXPECT_EQ(r.hourly.back().tempF, 67);
    periods[2]["temperature"] = 61.5; // not an integer
    EXPECT_EQ(WeatherAnswers::hourly(forecast(periods), kNow).hourly.size(), 5u);
}

// What the readers take from an answer: discarded or not, and the reading
// (or that there was none).
std::string readingOf(const json& j) {
    if (j.is_discarded()) return "discarded";
    try {
        const WeatherReading r = WeatherAnswers::hourly(j, kNow);
        std::string out = std::to_string(r.tempF) + " " + r.shortForecast + ":";
        for (const auto& h : r.hourly) out += " " + std::to_string(h.tempF) + "@" + std::to_string(int64_t(h.hour));
        return out;
    } catch (const WeatherFailure& f) {
        return std::string("failure: ") + f.what();
    }
}

TEST(WeatherAnswers, AForecastReadWithoutItsLatePeriodsReadsAsTheWholeOne) {
    std::vector<json> periods;
    for (int k = 0; k < 20; ++k) {
        json p = period(50 + k);
        p["detailedForecast"] = k == 15 ? "MARK" : "Clear \u00B0 skies";
        periods.push_back(p);
    }
    const std::string whole = forecast(periods).dump();
    const auto kept = WeatherAnswers::forecast(whole);
    ASSERT_TRUE(kept.is_object());
    EXPECT_EQ(kept["properties"]["periods"].size(), WeatherAnswers::keptPeriods) << "the late periods are left out";
    EXPECT_EQ(readingOf(kept), readingOf(WeatherAnswers::parse(whole)));

    // The mark's quoted string in the 16th period, replaced by each text.
    const std::string quoted = "\"MARK\"";
    const std::string deep = std::string(70, '[') + std::string(70, ']');
    const struct {
        const char* what;
        std::string with;
    } tails[] = {
        {"a number that is not one", "7x"},
        {"a leading zero", "01"},
        {"a comment", "/* */ 1"},
        {"a control character in a string", "\"a\x01b\""},
        {"a broken UTF-8 byte", "\"a\xC0\xAF\""},
        {"a surrogate encoded as UTF-8", "\"\xED\xA0\x80\""},
        {"valid multi-byte text", "\"\xE2\x82\xAC \xF0\x9F\x8C\xA7\""},
        {"an escaped surrogate pair", "\"\\ud83c\\udf27\""},
        {"a lone escaped low surrogate", "\"\\udf27\""},
        {"an unknown escape", "\"\\q\""},
        {"an unfinished string", "\"abc"},
        {"nesting past the limit", deep},
        {"a trailing comma", "[1,]"},
        {"a period that is no object", "1}, 5, {\"x\": 1"},
        {"true, false and null", "[true, false, null, -0.5e+3]"},
    };
    for (const auto& tail : tails) {
        std::string text = whole;
        text.replace(text.find(quoted), quoted.size(), tail.with);
        EXPECT_EQ(readingOf(WeatherAnswers::forecast(text)), readingOf(WeatherAnswers::parse(text))) << tail.what;
    }
    const std::string cut[] = {whole.substr(0, whole.size() - 3), whole + "x", "\xEF\xBB\xBF" + whole,
                               R"({"properties":{"periods":[]}})",
                               R"({"properties":{"periods":[{"temperature":1}],"peri\u006fds":[]}})",
                               "{\"properties\": 1, \"properties\": " + forecast(periods).at("properties").dump() + "}"};
    for (const auto& text : cut)
        EXPECT_EQ(readingOf(WeatherAnswers::forecast(text)), readingOf(WeatherAnswers::parse(text))) << text.substr(0, 60);
}

TEST(WeatherAnswers, ImpossibleValuesAreNoReading) {
    json p0 = period(70);
    p0["relativeHumidity"] = {{"value", -5}};
    p0["probabilityOfPrecipitation"] = {{"value", 1e9}};
    p0["dewpoint"] = {{"value", 1e6}, {"unitCode", "wmoUnit:degF"}};
    json hot = period(151), cold = period(-150), chance = period(60);
    chance["probabilityOfPrecipitation"] = {{"value", 101}};
    const WeatherReading r = WeatherAnswers::hourly(forecast({p0, hot, cold, chance}), kNow);
    EXPECT_EQ(r.humidity, std::nullopt);
    EXPECT_EQ(r.precipChance, std::nullopt);
    EXPECT_EQ(r.dewpointF, std::nullopt);
    ASSERT_EQ(r.hourly.size(), 2u) << "151 °F is no period";
    EXPECT_EQ(r.hourly[0].tempF, -150);
    EXPECT_EQ(r.hourly[1].precip, std::nullopt);

    // A first period without a usable temperature is an answer of the wrong shape.
    for (const json& temp : {json(1e12), json(-151), json(nullptr), json("70")}) {
        json bad = period(70);
        bad["temperature"] = temp;
        try {
            (void)WeatherAnswers::hourly(forecast({bad, period(60)}), kNow);
            ADD_FAILURE() << temp.dump() << " was read";
        } catch (const WeatherFailure& f) {
            EXPECT_EQ(f.kind(), WeatherFailure::Kind::shape) << temp.dump();
        }
    }
    const json proxyHot = {{"currentWeather", {{"temperature", 1e12}, {"humidity", 1.5}}}};
    EXPECT_THROW((void)WeatherAnswers::proxy(proxyHot, kNow), WeatherFailure);
    const json proxyWet = {{"currentWeather", {{"temperature", 20}, {"humidity", 1.5}}}};
    EXPECT_EQ(WeatherAnswers::proxy(proxyWet, kNow).humidity, std::nullopt) << "150 %";
}

TEST(WeatherAnswers, TheDailyForecastKeepsWhetherItsFirstPeriodIsANight) {
    const struct Case {
        const char* name;
        json flag;
        bool daytime;
    } cases[] = {{"night", false, false}, {"day", true, true}, {"no flag", nullptr, true}};
    for (const auto& c : cases) {
        json first = {{"name", "Tonight"}, {"temperature", 43}, {"detailedForecast", "Low around 43."}};
        if (!c.flag.is_null()) first["isDaytime"] = c.flag;
        WeatherReading r;
        WeatherAnswers::daily(forecast({first}), r);
        EXPECT_EQ(r.dayIsDaytime, c.daytime) << c.name;
        EXPECT_EQ(r.dayHighF, 43) << c.name;
    }
}

TEST(WeatherAnswers, ObservationsOlderThanThreeHoursOrWithoutTemperatureAreSkipped) {
    const auto stamped = [](json temp, const char* stamp) {
        json p = {{"temperature", {{"value", temp}}}, {"relativeHumidity", {{"value", 40.5}}}};
        if (stamp) p["timestamp"] = stamp;
        return json{{"properties", p}};
    };
    // kNow is 20:26:40Z.
    EXPECT_FALSE(WeatherAnswers::observation(stamped(20, "2026-05-28T17:26:39Z"), kNow)) << "3 h 1 s old";
    const auto edge = WeatherAnswers::observation(stamped(21.5, "2026-05-28T17:26:40Z"), kNow);
    ASSERT_TRUE(edge) << "exactly 3 h old";
    EXPECT_EQ(edge->tempF, 71);
    EXPECT_EQ(edge->humidity, 41);
    EXPECT_EQ(edge->at, kNow - 10800);
    const auto unstamped = WeatherAnswers::observation(stamped(-40, nullptr), kNow);
    ASSERT_TRUE(unstamped);
    EXPECT_EQ(unstamped->tempF, -40);
    EXPECT_EQ(unstamped->at, kNow);
    EXPECT_EQ(unstamped->text, "");
    EXPECT_FALSE(WeatherAnswers::observation(stamped(nullptr, nullptr), kNow)) << "a null temperature";
}

TEST(WeatherAnswers, StationIdentifiersAreTheFirstThreePlainOnes) {
    const auto station = [](json id) { return json{{"properties", {{"stationIdentifier", id}}}}; };
    const json list = {{"features", {station("KATL"), station("../x"), station(7), station("KPDK")}}};
    EXPECT_EQ(WeatherAnswers::stationIds(list), std::vector<std::string>{"KATL"});
}

TEST(WeatherAnswers, ProxyConversions) {
    struct Case {
        json current;
        int tempF;
        std::optional<int> humidity, dew;
        std::string wind, direction;
    } cases[] = {
        {{{"temperature", 20}, {"humidity", 0.55}, {"dewPoint", 15.5}, {"windSpeed", 16}, {"windDirection", 0}},
         68, 55, 60, "10 mph", "N"},
        {{{"temperature", -17.8}, {"humidity", 0.125}, {"windSpeed", 0}, {"windDirection", 200}}, 0, 13, std::nullopt,
         "0 mph", "SSW"},
        {{{"temperature", 0}, {"humidity", 1}, {"windSpeed", "fast"}}, 32, 100, std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        const WeatherReading r = WeatherAnswers::proxy({{"currentWeather", c.current}}, kNow);
        EXPECT_EQ(r.tempF, c.tempF) << c.current.dump();
        EXPECT_EQ(r.humidity, c.humidity);
        EXPECT_EQ(r.dewpointF, c.dew);
        EXPECT_EQ(r.windSpeed, c.wind);
        EXPECT_EQ(r.windDirection, c.direction);
        EXPECT_TRUE(r.hourly.empty());
        EXPECT_EQ(r.precipChance, std::nullopt);
    }
    for (const json& bad : {json{{"currentWeather", {{"humidity", 0.5}}}}, json{{"forecastHourly", json::object()}}}) {
        try {
            WeatherAnswers::proxy(bad, kNow);
            ADD_FAILURE() << bad.dump();
        } catch (const WeatherFailure& f) {
            EXPECT_STREQ(f.what(), "unexpected response shape: no currentWeather in the WeatherKit response");
        }
    }
}

TEST(WeatherAnswers, ProxyHoursGiveTheChanceAndUpToSevenRows) {
    json hours = json::array();
    for (int k = 0; k < 9; ++k)
        hours.push_back({{"forecastStart", "2026-05-28T1" + std::to_string(k) + ":00:00Z"},
                         {"temperature", 10 + k},
                         {"precipitationChance", 0.25},
                         {"conditionCode", "PartlyCloudy"}});
    hours[2]["forecastStart"] = "2026-05-28T22:00:00.123Z";
    hours[3]["forecastStart"] = "whenever";
    const json answer = {{"currentWeather", {{"temperature", 10}}}, {"forecastHourly", {{"hours", hours}}}};
    const WeatherReading r = WeatherAnswers::proxy(answer, kNow);
    EXPECT_EQ(r.precipChance, 25);
    ASSERT_EQ(r.hourly.size(), 6u); // hours 2 to 8, one unreadable
    EXPECT_EQ(r.hourly[1].hour, *WeatherAnswers::internetDate("2026-05-28T22:00:00.123Z", true));
    EXPECT_EQ(r.hourly[0].forecast, "Partly Cloudy");
    EXPECT_EQ(r.hourly[0].tempF, 52);
}

TEST(WeatherKitService, HumanizeAndCompass) {
    for (const auto& [code, text] : std::vector<std::pair<std::string, std::string>>{
             {"MostlyCloudy", "Mostly Cloudy"}, {"Clear", "Clear"}, {"", ""}, {"heavyRain", "heavy Rain"},
             {"ÉclairsForts", "Éclairs Forts"}})
        EXPECT_EQ(WeatherKitService::humanize(code), text) << code;
    for (const auto& [deg, name] : std::vector<std::pair<double, std::string>>{
             {0, "N"}, {11.24, "N"}, {11.25, "NNE"}, {348.75, "N"}, {360, "N"}, {200, "SSW"}, {-22.5, "NNW"}})
        EXPECT_EQ(WeatherKitService::compass(deg), name) << deg;
}

} // namespace

TEST(WeatherAnswersPoints, TheZoneIsTakenOnlyWhenTheSystemKnowsIt) {
    const struct {
        json properties;
        std::optional<std::string> zone;
    } cases[] = {
        {{{"timeZone", "America/New_York"}}, "America/New_York"},
        {{{"timeZone", "Mars/Olympus_Mons"}}, std::nullopt},
        {{{"timeZone", 5}}, std::nullopt},
        {{{"timeZone", std::string(200, 'A')}}, std::nullopt},
        {json::object(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WeatherAnswers::timeZone({{"properties", c.properties}}), c.zone) << c.properties.dump();
}
