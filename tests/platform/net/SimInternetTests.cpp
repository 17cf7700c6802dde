// The simulated Mac's internet as every process meets it, through the
// platform's HTTP client: the embedded hosts' answers, unknown hosts and
// paths, no network, scripted answers, delays against the time-out, the size
// cap, and the log of requests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/SimInternet.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"

using namespace platform;
using namespace platform::net;

namespace {

HttpResult simGet(const std::string& url, const std::string& method = "GET", double timeout = 20) {
    HttpRequest r;
    r.method = method;
    r.url = url;
    r.timeout = timeout;
    return HttpClient::perform(r);
}

// A host of the simulated internet with the given routes.json text.
std::string simHost(const std::string& host, const std::string& routes) {
    EXPECT_TRUE(siminternet::seedWeb(false));
    const std::string folder = fs::join(siminternet::webFolder(), host);
    EXPECT_TRUE(fs::makePrivateDir(folder));
    EXPECT_TRUE(fs::writeAtomic(fs::join(folder, "routes.json"), routes));
    return folder;
}

TEST(SimInternet, TheEmbeddedHostsAnswerByMethodAndPath) {
    struct Case {
        const char* method;
        const char* url;
        long status;
        const char* inBody; // empty: the body is empty
    };
    const Case cases[] = {
        {"GET", "https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml", 200, "currency='USD'"},
        {"HEAD", "https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml", 200, ""},
        {"GET", "https://api.weather.gov/points/33.7490,-84.3880", 200, "/gridpoints/FFC/51,87/forecast/hourly"},
        {"GET", "https://API.weather.gov/gridpoints/FFC/51,87/forecast/hourly", 200, "\"periods\""},
        {"GET", "https://api.weather.gov/gridpoints/FFC/51,87/forecast", 200, "\"detailedForecast\""},
        {"GET", "https://api.weather.gov/gridpoints/FFC/51,87/stations", 200, "\"stationIdentifier\": \"KATL\""},
        {"GET", "https://api.weather.gov/stations/KATL/observations/latest", 200, "\"textDescription\""},
        // The proxy's answer needs its place; further query items do not matter.
        {"GET", "https://weather.zentrova.com/v1/weather?lat=33.7490&lon=-84.3880&tz=America/New_York&lang=en", 200,
         "\"currentWeather\""},
        {"GET", "https://weather.zentrova.com/v1/weather?lat=48.8566&lon=2.3522&tz=Europe/Paris&lang=fr", 400, "Atlanta"},
        {"GET", "https://api.weather.gov/points/0.0000,0.0000", 404, "Not Found"},
        {"POST", "https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml", 404, "Not Found"},
    };
    for (const auto& c : cases) {
        auto r = simGet(c.url, c.method);
        ASSERT_TRUE(r.response) << c.url << ": " << r.error;
        EXPECT_EQ(r.response->status, c.status) << c.method << " " << c.url;
        if (*c.inBody) EXPECT_NE(r.response->body.find(c.inBody), std::string::npos) << c.url;
        else EXPECT_TRUE(r.response->body.empty()) << c.url;
    }
    EXPECT_EQ(simGet("https://api.weather.gov/points/33.749,-84.388").response->header("content-type"),
              "application/geo+json");
}

TEST(SimInternet, UnknownHostsAndNoNetworkFailAsUnreachable) {
    auto unknown = simGet("https://example.org/x");
    EXPECT_FALSE(unknown.response);
    EXPECT_NE(unknown.error.find("hostname could not be found"), std::string::npos) << unknown.error;

    ASSERT_TRUE(siminternet::setMode(siminternet::Mode::Off));
    EXPECT_EQ(siminternet::mode(), siminternet::Mode::Off);
    auto offline = simGet("https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml");
    EXPECT_FALSE(offline.response);
    EXPECT_NE(offline.error.find("offline"), std::string::npos) << offline.error;

    ASSERT_TRUE(siminternet::setMode(siminternet::Mode::Canned));
    EXPECT_TRUE(simGet("https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml").response);
    // The client's own rules still come first.
    EXPECT_FALSE(simGet("http://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml").response);

    auto log = fs::readFile(siminternet::logPath());
    ASSERT_TRUE(log);
    const auto a = log->find("GET https://example.org/x no such host");
    const auto b = log->find("GET https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml offline");
    const auto c = log->find("GET https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml 200");
    EXPECT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos && a < b && b < c) << *log;
    EXPECT_EQ(log->find("http://www.ecb"), std::string::npos) << "a refused address is never sent";
}

TEST(SimInternet, AScriptedAnswerGoesAheadOfTheCannedOneUntilForgotten) {
    const std::string url = "https://www.ecb.europa.eu/stats/eurofxref/eurofxref-daily.xml";
    const std::string body = fs::join(orvtest::scratchRoot(), "down.json");
    ASSERT_TRUE(fs::writeAtomic(body, "{\"down\": true}"));
    std::string error;
    ASSERT_TRUE(siminternet::script(url, 503, body, &error)) << error;
    auto r = simGet(url);
    ASSERT_TRUE(r.response);
    EXPECT_EQ(r.response->status, 503);
    EXPECT_EQ(r.response->body, "{\"down\": true}");
    EXPECT_EQ(r.response->header("Content-Type"), "application/json");

    ASSERT_TRUE(siminternet::script("https://new.example/a?b=1", 200, body, &error)) << error;
    EXPECT_EQ(simGet("https://new.example/a?b=1").response->status, 200) << "a scripted host becomes reachable";

    ASSERT_TRUE(siminternet::forget(url, &error)) << error;
    EXPECT_EQ(simGet(url).response->status, 200);
    EXPECT_FALSE(siminternet::forget(url, &error)) << "nothing scripted is left to forget";
    EXPECT_FALSE(siminternet::script("https://127.0.0.1:9/x", 200, body, &error)) << "loopback has its own servers";
    EXPECT_FALSE(siminternet::script(url, 99, body, &error));
}

TEST(SimInternet, ADelayAtOrPastTheTimeOutEndsTheRequestAtTheTimeOut) {
    orvtest::VirtualTime vt;
    simHost("slow.example", R"({"routes": [
        {"path": "/late", "seconds": 30, "body": "a.txt"},
        {"path": "/soon", "seconds": 2, "body": "a.txt"}]})");
    ASSERT_TRUE(fs::writeAtomic(fs::join(fs::join(siminternet::webFolder(), "slow.example"), "a.txt"), "a"));
    double t0 = Clock::uptime();
    auto late = simGet("https://slow.example/late", "GET", 20);
    EXPECT_FALSE(late.response);
    EXPECT_NE(late.error.find("timed out"), std::string::npos) << late.error;
    EXPECT_DOUBLE_EQ(Clock::uptime() - t0, 20);
    t0 = Clock::uptime();
    auto soon = simGet("https://slow.example/soon", "GET", 20);
    ASSERT_TRUE(soon.response) << soon.error;
    EXPECT_EQ(soon.response->body, "a");
    EXPECT_DOUBLE_EQ(Clock::uptime() - t0, 2);
}

// Canned forecasts stay current: their times move so the anchor lands on the
// current hour (or a number of minutes ago), each time keeping its own zone;
// plain dates and other numbers are left alone. A route without the move
// serves its file as written.
TEST(SimInternet, ACannedAnswersTimesMoveWithTheClock) {
    orvtest::VirtualTime vt; // 2026-05-28T20:26:40Z
    const std::string folder = simHost("times.example", R"({"routes": [
        {"path": "/hourly", "body": "hourly.json", "moveTimes": {"anchor": "2026-12-15T10:00:00-05:00"}},
        {"path": "/latest", "body": "obs.json", "moveTimes": {"anchor": "2026-12-15T15:15:00+00:00", "minutesAgo": 20}},
        {"path": "/as-is", "body": "obs.json"}]})");
    ASSERT_TRUE(fs::writeAtomic(fs::join(folder, "hourly.json"),
                                R"({"validTimes": "2026-12-15T08:00:00+00:00/P7DT17H", "day": "2026-12-15",)"
                                R"( "startTime": "2026-12-15T10:00:00-05:00", "endTime": "2026-12-15T11:00:00-05:00"})"));
    ASSERT_TRUE(fs::writeAtomic(fs::join(folder, "obs.json"), R"({"timestamp": "2026-12-15T15:15:00+00:00", "t": 2026})"));

    EXPECT_EQ(simGet("https://times.example/hourly").response->body,
              R"({"validTimes": "2026-05-28T13:00:00+00:00/P7DT17H", "day": "2026-12-15",)"
              R"( "startTime": "2026-05-28T15:00:00-05:00", "endTime": "2026-05-28T16:00:00-05:00"})");
    EXPECT_EQ(simGet("https://times.example/latest").response->body,
              R"({"timestamp": "2026-05-28T20:06:00+00:00", "t": 2026})");
    EXPECT_EQ(simGet("https://times.example/as-is").response->body,
              R"({"timestamp": "2026-12-15T15:15:00+00:00", "t": 2026})");

    simHost("bad.example", R"({"routes": [{"path": "/x", "body": "a.json", "moveTimes": {"anchor": "yesterday"}}]})");
    auto bad = simGet("https://bad.example/x");
    EXPECT_FALSE(bad.response);
    EXPECT_NE(bad.error.find("expected a time"), std::string::npos) << bad.error;
}

TEST(SimInternet, AnswersThatCannotBeGivenFailWithTheirReason) {
    const std::string folder = simHost("odd.example", R"({"routes": [
        {"path": "/huge", "body": "huge.bin"},
        {"path": "/gone", "body": "missing.json"}]})");
    const int fd = ::open(fs::join(folder, "huge.bin").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(HttpClient::maxBodyBytes + 1)), 0); // sparse: costs no disk
    ::close(fd);
    auto huge = simGet("https://odd.example/huge");
    EXPECT_FALSE(huge.response);
    EXPECT_NE(huge.error.find("too large"), std::string::npos) << huge.error;
    EXPECT_FALSE(simGet("https://odd.example/gone").response);

    simHost("escape.example", R"({"routes": [{"path": "/x", "body": "../api.weather.gov/points.json"}]})");
    auto escape = simGet("https://escape.example/x");
    EXPECT_FALSE(escape.response);
    EXPECT_NE(escape.error.find("inside the host's folder"), std::string::npos) << escape.error;
}

} // namespace
