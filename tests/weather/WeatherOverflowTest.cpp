// The overflow verdict of each census walk, what a change logs and posts,
// and what the clock carries meanwhile.
#include <algorithm>

#include <gtest/gtest.h>

#include <unistd.h>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/items/BarText.hpp"
#include "Orvelline/weather/WeatherItem.hpp"
#include "Orvelline/weather/WeatherOverflow.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Queue.hpp"

using namespace orv;

namespace {

const std::vector<std::string> kWalk{"orvelline.clock", "orvelline.battery", "orvelline.wifi", "orvelline.bluetooth"};
const std::vector<std::string> kWithWeather{"orvelline.clock", "orvelline.weather", "orvelline.battery"};
constexpr const char* kMoved = "macOS moved the weather into its overflow menu; the clock carries the temperature";
constexpr const char* kBack = "the weather is back on the bar; the clock drops the temperature";

class WeatherOverflowNote : public ::testing::Test {
protected:
    void SetUp() override {
        WeatherOverflow::resetForTests();
        // The log is shared with other tests and trims its oldest lines, so
        // this test's lines are those after a line of its own.
        static int n = 0;
        mark_ = "weather-overflow-test " + std::to_string(::getpid()) + "." + std::to_string(++n);
        EventLog::record("test.mark", mark_);
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            WeatherOverflow::changed, platform::Delivery::PostingThread,
            [this](const platform::Notification&) { ++posts; });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token_);
        WeatherOverflow::resetForTests();
    }

    // The details of the "weather.overflow" lines logged since the test began.
    std::vector<std::string> logged() const {
        std::vector<std::string> out;
        EventLog::q().sync([] {});
        const std::string all = EventLog::dump();
        const size_t mark = all.rfind(mark_);
        const std::string dump = mark == std::string::npos ? all : all.substr(mark);
        const std::string id = "weather.overflow";
        for (size_t at = dump.find(id); at != std::string::npos; at = dump.find(id, at + 1)) {
            const size_t end = dump.find('\n', at);
            const std::string line = dump.substr(at, end == std::string::npos ? std::string::npos : end - at);
            out.push_back(line.find(kMoved) != std::string::npos ? kMoved
                          : line.find(kBack) != std::string::npos ? kBack
                                                                  : line);
        }
        return out;
    }

    int posts = 0;
    std::string mark_;
    platform::ObserverToken token_;
};

TEST(WeatherOverflow, JudgesOneWalk) {
    EXPECT_EQ(WeatherOverflow::judge(kWalk, true), true);
    EXPECT_EQ(WeatherOverflow::judge(kWithWeather, true), false);
    EXPECT_EQ(WeatherOverflow::judge({}, true), std::nullopt) << "a walk without our items proves nothing";
    EXPECT_EQ(WeatherOverflow::judge(kWalk, false), false);
    EXPECT_EQ(WeatherOverflow::judge({}, false), false);
}

TEST_F(WeatherOverflowNote, LogsAndPostsEachChangeOnce) {
    WeatherOverflow::noteWith(kWalk, true);
    WeatherOverflow::noteWith(kWalk, true);
    EXPECT_TRUE(WeatherOverflow::overflowed());
    EXPECT_EQ(posts, 1);

    WeatherOverflow::noteWith({}, true); // no verdict
    EXPECT_TRUE(WeatherOverflow::overflowed());

    WeatherOverflow::noteWith(kWithWeather, true);
    WeatherOverflow::noteWith(kWithWeather, true);
    EXPECT_FALSE(WeatherOverflow::overflowed());
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(logged(), (std::vector<std::string>{kMoved, kBack}));
}

TEST_F(WeatherOverflowNote, WeatherTurnedOffForcesItBackWhateverTheWalk) {
    WeatherOverflow::noteWith(kWalk, true);
    ASSERT_TRUE(WeatherOverflow::overflowed());
    WeatherOverflow::noteWith({}, false);
    EXPECT_FALSE(WeatherOverflow::overflowed());
    WeatherOverflow::noteWith(kWalk, false);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(logged(), (std::vector<std::string>{kMoved, kBack}));
}

TEST_F(WeatherOverflowNote, TheCensussOwnCallReadsWhetherTheWeatherRuns) {
    // Switched off, no item is on the bar to go missing.
    auto& d = platform::Defaults::standard();
    d.set("weatherEnabled", false);
    WeatherOverflow::note(kWalk);
    EXPECT_FALSE(WeatherOverflow::overflowed());
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(logged().empty());
    d.remove("weatherEnabled");
    WeatherOverflow::note(kWalk);
    EXPECT_TRUE(WeatherOverflow::overflowed());
    EXPECT_EQ(logged(), (std::vector<std::string>{kMoved}));
}

TEST(WeatherItem, RunsWhileItsSwitchIsOnAndTheCombinedItemOff) {
    auto& d = platform::Defaults::standard();
    struct Case {
        std::optional<platform::Value> weather, combined;
        bool on;
    } cases[] = {
        {std::nullopt, std::nullopt, true},
        {false, std::nullopt, false},
        {true, true, false},
        {true, false, true},
        {std::nullopt, "yes", true}, // not a Boolean: the combined item reads off
        {std::nullopt, 1, true},
    };
    for (const auto& c : cases) {
        if (c.weather) d.set("weatherEnabled", *c.weather);
        else d.remove("weatherEnabled");
        if (c.combined) d.set("combinedEnabled", *c.combined);
        else d.remove("combinedEnabled");
        EXPECT_EQ(WeatherItem::isEnabled(), c.on);
    }
    d.remove("weatherEnabled");
    d.remove("combinedEnabled");
}

TEST(WeatherOverflow, ClockCarriesTheTemperatureOnlyWhileOverflowed) {
    WeatherReading cloudy;
    cloudy.tempF = 56;
    cloudy.shortForecast = "Cloudy";
    const auto carried = WeatherOverflow::clockAddition(cloudy, true);
    ASSERT_TRUE(carried);
    EXPECT_EQ(carried->symbol, "cloud.fill");
    EXPECT_EQ(carried->text, " 56°  ");
    cloudy.tempF = -3;
    EXPECT_EQ(WeatherOverflow::clockAddition(cloudy, true)->text, " -3°  ");
    EXPECT_FALSE(WeatherOverflow::clockAddition(cloudy, false));
    EXPECT_FALSE(WeatherOverflow::clockAddition(std::nullopt, true));
}

TEST(WeatherItem, BarTitleSitsOnTheClocksLine) {
    const auto a = WeatherItem::barTitleAttributes();
    const BarMetrics m = BarText::metrics();
    EXPECT_EQ(a.font.pointSize(), m.fontSize);
    EXPECT_EQ(a.baselineOffset, m.textLift);
    EXPECT_EQ(a.color.catalogName(), platform::Color::label().catalogName());
}

} // namespace
