// Both weather clients against a local HTTPS server: the requests they
// make, the grid cache, what they refuse, and the errors' texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "Orvelline/weather/WeatherKitService.hpp"
#include "Orvelline/weather/WeatherService.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/net/HttpClient.hpp"
#include "tests/support/LocalHttpsServer.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using nlohmann::json;

namespace {

// The clients refuse the main thread: each call runs on a worker.
template <class Call>
auto offMain(Call call) -> decltype(call()) {
    std::optional<decltype(call())> out;
    std::exception_ptr failed;
    std::thread([&] {
        try {
            out = call();
        } catch (...) {
            failed = std::current_exception();
        }
    }).join();
    if (failed) std::rethrow_exception(failed);
    return std::move(*out);
}

std::string failureText(const std::function<void()>& call) {
    try {
        offMain([&] {
            call();
            return 0;
        });
    } catch (const WeatherFailure& f) {
        return f.what();
    }
    return "(no failure)";
}

const WeatherLocation kNewYork{"New York", 40.7128, -74.006};

class WeatherClients : public ::testing::Test {
protected:
    orvtest::LocalHttpsServer server{orvtest::scratchRoot()};
    platform::Defaults& d = platform::Defaults::standard();

    void SetUp() override {
        ASSERT_TRUE(server.ready());
        platform::net::testing::setCertificateAuthority(server.caFile());
        WeatherService::setBaseAddressForTests(server.base());
        WeatherKitService::setEndpointForTests(server.base() + "/v1/weather");
    }
    void TearDown() override {
        WeatherKitService::setEndpointForTests(std::nullopt);
        WeatherService::setBaseAddressForTests(std::nullopt);
        platform::net::testing::setCertificateAuthority(std::nullopt);
        for (const auto& key : d.keys())
            if (key.rfind("weatherGrid_", 0) == 0 || key == WeatherKitService::keyDefaultsKey) d.remove(key);
    }

    void json200(const std::string& path, const json& body) {
        server.answer(path, {200, {{"Content-Type", "application/geo+json"}}, body.dump()});
    }
    // A grid ABC 10,20 with its forecasts, stations and one fresh observation.
    void serveGrid(const std::string& grid = "/gridpoints/ABC/10,20") {
        json200("/points/40.7128,-74.0060",
                {{"properties",
                  {{"forecastHourly", server.base() + grid + "/forecast/hourly"},
                   {"observationStations", server.base() + grid + "/stations"},
                   {"timeZone", "America/New_York"}}}});
        json200(grid + "/forecast/hourly",
                {{"properties",
                  {{"periods", {{{"temperature", 70}, {"shortForecast", "Cloudy"}, {"isDaytime", true}}}}}}});
        json200(grid + "/forecast",
                {{"properties", {{"periods", {{{"name", "Tonight"}, {"detailedForecast", "  Clear skies.\n"}}}}}}});
        json200(grid + "/stations", {{"features", {{{"properties", {{"stationIdentifier", "KNYC"}}}}}}});
        json200("/stations/KNYC/observations/latest",
                {{"properties", {{"temperature", {{"value", 21.5}}}, {"textDescription", "Haze"}}}});
    }
    std::vector<std::string> requests() const { return server.requests(); }
};

TEST_F(WeatherClients, OneFetchChainsTheRequestsAndCachesTheGrid) {
    serveGrid();
    EXPECT_EQ(WeatherService::gridCacheKey(kNewYork), "weatherGrid_40.71_-74.01");
    const WeatherReading r = offMain([] { return WeatherService::fetch(kNewYork); });
    EXPECT_EQ(r.tempF, 71);
    EXPECT_EQ(r.shortForecast, "Haze");
    EXPECT_EQ(r.dayName, "Tonight");
    EXPECT_EQ(r.daySummary, "Clear skies.");
    EXPECT_EQ(requests(), (std::vector<std::string>{"GET /points/40.7128,-74.0060 HTTP/1.1",
                                                    "GET /gridpoints/ABC/10,20/forecast/hourly HTTP/1.1",
                                                    "GET /gridpoints/ABC/10,20/forecast HTTP/1.1",
                                                    "GET /gridpoints/ABC/10,20/stations HTTP/1.1",
                                                    "GET /stations/KNYC/observations/latest HTTP/1.1"}));
    const auto head = server.heads().front();
    EXPECT_NE(head.find("User-Agent: " + WeatherService::userAgent()), std::string::npos) << head;
    EXPECT_NE(head.find("Accept: application/geo+json"), std::string::npos);
    EXPECT_EQ(WeatherService::userAgent().rfind("Orvelline/", 0), 0u);
    EXPECT_EQ(WeatherService::gridZone(kNewYork), "America/New_York");

    // Another coordinate with the same key: no second points lookup.
    offMain([] { return WeatherService::fetch({"", 40.7131, -74.0061}); });
    const auto all = requests();
    EXPECT_EQ(std::count(all.begin(), all.end(), "GET /points/40.7128,-74.0060 HTTP/1.1"), 1);
}

TEST_F(WeatherClients, TheDailyAndStationAddressesComeFromTheCachedHourlyOne) {
    serveGrid();
    const std::string key = WeatherService::gridCacheKey(kNewYork);
    d.set(key, server.base() + "/gridpoints/ABC/10,20/forecast/hourly");
    offMain([] { return WeatherService::fetch(kNewYork); });
    EXPECT_EQ(requests().front(), "GET /gridpoints/ABC/10,20/forecast/hourly HTTP/1.1");
    EXPECT_EQ(d.getString(key + "_station"), server.base() + "/gridpoints/ABC/10,20/stations");
    EXPECT_EQ(WeatherService::dailyURL("https://h/gridpoints/ABC/10,20/forecast/hourly"),
              "https://h/gridpoints/ABC/10,20/forecast");
    EXPECT_EQ(WeatherService::dailyURL("https://h/gridpoints/ABC/10,20/forecast"), std::nullopt);
}

TEST_F(WeatherClients, AnHourlyAddressOfAnotherShapeGivesNoDayFields) {
    serveGrid();
    json200("/grid/hourly", {{"properties", {{"periods", {{{"temperature", 50}}}}}}});
    d.set(WeatherService::gridCacheKey(kNewYork), server.base() + "/grid/hourly");
    const auto r = offMain([] { return WeatherService::fetch(kNewYork); });
    EXPECT_EQ(r.dayName, std::nullopt);
    EXPECT_EQ(r.daySummary, std::nullopt);
}

TEST_F(WeatherClients, FailuresAndTheirTexts) {
    const std::string points = "/points/40.7128,-74.0060";
    const std::string hourly = server.base() + "/g/forecast/hourly";
    struct Case {
        std::function<void()> serve;
        std::string text;
        bool gridCached = false; // the points lookup went through
    } cases[] = {
        {[&] {
             json200(points, {{"properties", {{"forecastHourly", hourly}}}});
             json200("/g/forecast/hourly", {{"properties", {{"periods", json::array()}}}});
         },
         "unexpected response shape: no periods in forecast", true},
        {[&] { json200(points, {{"properties", {{"observationStations", hourly}}}}); },
         "unexpected response shape: no forecastHourly in /points response"},
        {[&] { json200(points, {{"properties", {{"forecastHourly", "https://elsewhere.example/g/forecast/hourly"}}}}); },
         "unexpected response shape: no forecastHourly in /points response"},
        {[&] { server.answer(points, {503, {}, "busy"}); }, "weather service returned 503"},
        {[&] { json200(points, json::array({1, 2})); }, "unexpected response shape: not a JSON object"},
    };
    for (auto& c : cases) {
        c.serve();
        EXPECT_EQ(failureText([] { WeatherService::fetch(kNewYork); }), c.text);
        EXPECT_EQ(d.get(WeatherService::gridCacheKey(kNewYork)).has_value(), c.gridCached) << c.text;
        d.remove(WeatherService::gridCacheKey(kNewYork));
    }
    WeatherService::setBaseAddressForTests("https://127.0.0.1:1");
    const std::string unreachable = failureText([] { WeatherService::fetch(kNewYork); });
    EXPECT_EQ(unreachable.rfind("could not reach the weather service: ", 0), 0u);
    EXPECT_EQ(unreachable.find("/points/"), std::string::npos) << "the reason, not the address: " << unreachable;
    EXPECT_EQ(unreachable.find("Could not reach"), std::string::npos) << unreachable;
}

TEST_F(WeatherClients, AStaleOrForeignCachedGridIsLookedUpAgain) {
    serveGrid();
    const std::string key = WeatherService::gridCacheKey(kNewYork);
    for (const std::string& cachedURL : std::vector<std::string>{"https://elsewhere.example/gridpoints/ABC/10,20/forecast/hourly",
                                                                   server.base() + "/gridpoints/OLD/1,1/forecast/hourly"}) {
        d.set(key, cachedURL);
        d.set(key + "_station", server.base() + "/gridpoints/OLD/1,1/stations");
        const auto r = offMain([] { return WeatherService::fetch(kNewYork); });
        EXPECT_EQ(r.tempF, 71) << cachedURL;
        EXPECT_EQ(d.getString(key), server.base() + "/gridpoints/ABC/10,20/forecast/hourly");
        EXPECT_EQ(d.getString(key + "_station"), server.base() + "/gridpoints/ABC/10,20/stations");
    }
}

TEST_F(WeatherClients, ProxyWithoutAKeyMakesNoRequest) {
    EXPECT_FALSE(WeatherKitService::isConfigured());
    EXPECT_EQ(failureText([] { WeatherKitService::fetch({"Paris", 48.8566, 2.3522}); }),
              "unexpected response shape: no WeatherKit client key in this build");
    EXPECT_TRUE(requests().empty());
}

TEST_F(WeatherClients, ProxyRequestCarriesThePlaceZoneLanguageAndKeyOnly) {
    const std::string savedZone = platform::intl::defaultTimeZone(), savedLocale = platform::intl::defaultLocale();
    platform::intl::setDefaultTimeZone("Europe/Paris");
    platform::intl::setDefaultLocale("fr_FR");
    const std::string secret = "0123456789abcdef0123456789abcdef0123456789abcdef";
    d.set(WeatherKitService::keyDefaultsKey, secret);
    server.answer("/v1/weather?lat=48.8566&lon=2.3522&tz=Europe/Paris&lang=fr",
                  {200, {}, R"({"currentWeather":{"temperature":20,"conditionCode":"MostlyCloudy"}})"});
    std::optional<WeatherReading> r;
    std::string failure;
    try {
        r = offMain([] { return WeatherKitService::fetch({"Paris", 48.8566, 2.3522}); });
    } catch (const WeatherFailure& f) {
        failure = f.what();
    }
    platform::intl::setDefaultTimeZone(savedZone);
    platform::intl::setDefaultLocale(savedLocale);
    ASSERT_TRUE(r) << failure;
    EXPECT_EQ(r->tempF, 68);
    EXPECT_EQ(r->shortForecast, "Mostly Cloudy");
    const std::string head = server.heads().front();
    EXPECT_NE(head.find("x-faxmoor-key: " + secret), std::string::npos) << head;
    EXPECT_EQ(head.find("Orvelline"), std::string::npos) << head;
    EXPECT_EQ(head.find("geo+json"), std::string::npos) << head;

    // An error text never carries the key.
    server.answer("/v1/weather?lat=48.8566&lon=2.3522&tz=" + platform::intl::defaultTimeZone() + "&lang=en",
                  {500, {}, secret});
    const std::string text = failureText([] { WeatherKitService::fetch({"Paris", 48.8566, 2.3522}); });
    EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

} // namespace
