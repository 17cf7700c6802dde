// Reference rates: the reader (including the rate that belongs to another
// element), cross rates, the cache, the age and the fetch against a local
// HTTPS server.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/LocalHttpsServer.hpp"
#include "Orvelline/panels/Currency.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/net/HttpClient.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;

namespace {

TEST(ECBParse, AReadsOnlyTheRateInsideItsOwnElement) {
    auto r = ECB::parse("<Cube time='2026-08-04'><Cube currency='USD'/><Cube currency='JPY' rate='170.28'/></Cube>");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->rates.count("USD")) << "USD has no rate of its own";
    EXPECT_DOUBLE_EQ(r->rates.at("JPY"), 170.28);
    // A rate after an element's end, or an element that never ends, is no rate.
    r = ECB::parse("<Cube time='2026-08-04'><Cube currency='USD'> rate='1.1'<Cube currency='JPY' rate='170.28'");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->currencies(), (std::vector<std::string>{"EUR", "JPY"}));
}

TEST(ECBParse, SkipsBadCodesAndRatesAndKeepsTheRest) {
    auto r = ECB::parse("<Cube time='2026-08-04'>"
                        "<Cube currency='US' rate='1.1'/><Cube currency='USDX' rate='1.1'/><Cube currency='U5D' rate='1'/>"
                        "<Cube currency='GBP' rate='0'/><Cube currency='CHF' rate='-1'/><Cube currency='SEK' rate='abc'/>"
                        "<Cube currency='nok' rate='11.5'/><Cube currency='EUR' rate='3'/><Cube currency='NOK' rate='11.6'/>");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->currencies(), (std::vector<std::string>{"EUR", "NOK"}));
    EXPECT_DOUBLE_EQ(r->rates.at("NOK"), 11.6) << "a later entry replaces an earlier one";
    EXPECT_DOUBLE_EQ(r->rates.at("EUR"), 1) << "the file's own EUR entry is replaced";
    EXPECT_FALSE(ECB::parse("<Cube time='2026-8-4'><Cube currency='USD' rate='1.1'/>")) << "not 10 characters";
    EXPECT_FALSE(ECB::parse("<Cube time='2026-08-04"));
}

TEST(ECBConvert, CrossesThroughTheEuro) {
    const std::map<std::string, double> rates = {{"EUR", 1}, {"USD", 1.1515}, {"JPY", 170.28}, {"BAD", 0}};
    EXPECT_NEAR(*ECB::convert(100, "usd", "jpy", rates), 100 / 1.1515 * 170.28, 1e-9);
    EXPECT_FALSE(ECB::convert(1, "BAD", "USD", rates));
    EXPECT_FALSE(ECB::convert(1, "USD", "XYZ", rates));
}

TEST(ECBAge, WholeDaysFromTheFilesDate) {
    ECBRates r{"2026-08-04", {{"EUR", 1}}};
    const double feed = 1785801600; // 2026-08-04 00:00 UTC
    EXPECT_EQ(r.ageInDays(feed), 0);
    EXPECT_EQ(r.ageInDays(feed + 4 * 86400), 4);
    EXPECT_FALSE(r.isStale(feed + 4 * 86400 + 3600));
    EXPECT_TRUE(r.isStale(feed + 5 * 86400));
    EXPECT_EQ(r.ageInDays(feed - 2 * 86400), -2) << "a future file";
    EXPECT_FALSE(r.isStale(feed - 2 * 86400));
    for (const char* bad : {"2026-02-30", "2026-13-01", "20x6-01-01", ""})
        EXPECT_FALSE((ECBRates{bad, {}}.ageInDays(feed))) << bad;
    EXPECT_EQ(RateService::provenance(r, feed + 5 * 86400),
              "European Central Bank reference rates, 2026-08-04 (out of date)");
}

class RateCacheTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::Defaults::standard().remove(RateCache::dateKey);
        platform::Defaults::standard().remove(RateCache::ratesKey);
    }
};

TEST_F(RateCacheTest, RoundTripsAndRefusesACacheWithoutTheEuro) {
    ECBRates r{"2026-08-04", {{"EUR", 1}, {"USD", 1.1515}}};
    RateCache::save(r);
    auto back = RateCache::load();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->date, r.date);
    EXPECT_EQ(back->rates, r.rates);
    platform::Defaults::standard().set(RateCache::ratesKey, platform::Value(platform::ValueDict{{"USD", platform::Value(1.1)}}));
    EXPECT_FALSE(RateCache::load());
    platform::Defaults::standard().set(
        RateCache::ratesKey, platform::Value(platform::ValueDict{{"EUR", platform::Value(1.0)}, {"USD", platform::Value("x")}}));
    EXPECT_FALSE(RateCache::load());
}

// The fetch: a good file fills the cache; anything else leaves it and gives
// nothing, exactly once, off the calling thread.
class RateFetch : public RateCacheTest {
protected:
    orvtest::LocalHttpsServer server{orvtest::scratchRoot()};
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        platform::net::testing::setCertificateAuthority(server.caFile());
        RateService::setAddressForTests(server.base() + "/stats/eurofxref/eurofxref-daily.xml");
    }
    void TearDown() override {
        RateService::setAddressForTests(std::nullopt);
        platform::net::testing::setCertificateAuthority(std::nullopt);
        RateCacheTest::TearDown();
    }
    struct Outcome {
        int calls = 0;
        std::optional<ECBRates> rates;
        bool offCaller = false;
    };
    Outcome refresh() {
        std::mutex mu;
        std::condition_variable cv;
        Outcome out;
        const auto caller = std::this_thread::get_id();
        RateService::refresh([&](std::optional<ECBRates> r) {
            std::lock_guard lock(mu);
            ++out.calls;
            out.rates = std::move(r);
            out.offCaller = std::this_thread::get_id() != caller;
            cv.notify_all();
        });
        std::unique_lock lock(mu);
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return out.calls > 0; });
        return out;
    }
    void answer(int status, std::string body) {
        server.answer("/stats/eurofxref/eurofxref-daily.xml", {status, {{"Content-Type", "text/xml"}}, std::move(body)});
    }
};

TEST_F(RateFetch, AGoodFileFillsTheCache) {
    answer(200, CurrencySelfTest::fixture);
    const auto out = refresh();
    ASSERT_EQ(out.calls, 1);
    EXPECT_TRUE(out.offCaller);
    ASSERT_TRUE(out.rates);
    EXPECT_EQ(RateCache::load()->date, "2026-08-04");
    EXPECT_DOUBLE_EQ(RateService::current()->rates.at("USD"), 1.1515);
}

TEST_F(RateFetch, FailuresLeaveTheCacheAsItWas) {
    const ECBRates before{"2026-07-01", {{"EUR", 1}, {"USD", 1.0}}};
    RateCache::save(before);
    struct Case {
        const char* what;
        int status;
        std::string body;
    };
    for (const Case& c : {Case{"a server error", 500, CurrencySelfTest::fixture},
                          Case{"not found", 404, "nope"},
                          Case{"bad UTF-8", 200, std::string(CurrencySelfTest::fixture) + "\xff\xfe"},
                          Case{"an HTML page", 200, "<html><body>maintenance</body></html>"},
                          Case{"a file over the cap", 200, CurrencySelfTest::fixture + std::string(ECB::maxFileBytes, ' ')}}) {
        answer(c.status, c.body);
        const auto out = refresh();
        EXPECT_EQ(out.calls, 1) << c.what;
        EXPECT_FALSE(out.rates) << c.what;
        EXPECT_TRUE(out.offCaller) << c.what;
        EXPECT_EQ(RateCache::load()->date, "2026-07-01") << c.what;
    }
    RateService::setAddressForTests("https://127.0.0.1:1/stats/eurofxref/eurofxref-daily.xml"); // unreachable
    const auto out = refresh();
    EXPECT_EQ(out.calls, 1);
    EXPECT_FALSE(out.rates);
    EXPECT_EQ(RateCache::load()->rates, before.rates);
}

} // namespace
