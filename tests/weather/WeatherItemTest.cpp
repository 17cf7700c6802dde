// The weather item on virtual time with the recording bar and stand-in
// weather services: the placeholder, each design's title, image and tooltip,
// failed refreshes before and after a reading, the newest refresh winning
// over a slower older one, the 30-minute timer, the combined item, the
// dropdown and a service that does not answer.
#include "tests/panels/PanelsTestSupport.hpp"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/items/ReadoutModule.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/weather/WeatherItem.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "Orvelline/weather/WeatherMirror.hpp"
#include "Orvelline/weather/WeatherService.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/LocalHttpsServer.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;
using platform::Clock;
using platform::Defaults;
namespace WL = orv::WeatherLocations;

namespace {

constexpr double kWeatherItemNow = 1'797'346'800.0; // 2026-12-15 15:00:00 UTC

WeatherReading readingOf(int tempF, const std::string& forecast) {
    WeatherReading r;
    r.tempF = tempF;
    r.shortForecast = forecast;
    r.fetchedAt = kWeatherItemNow;
    return r;
}

// A weather service that answers each place as scripted when it is asked;
// a place that is held waits until released, so a test decides which fetch
// lands first.
struct StandIn {
    std::mutex m;
    std::condition_variable cv;
    std::map<std::string, WeatherReading> readings; // by place label
    std::string failure;                            // when set, every answer fails
    std::set<std::string> held;
    std::vector<std::string> asked;

    WeatherReading answer(const WeatherLocation& place) {
        std::unique_lock lock(m);
        asked.push_back(place.label);
        const std::string failing = failure;
        const auto it = readings.find(place.label);
        const WeatherReading reading = it != readings.end() ? it->second : readingOf(72, "Mostly Cloudy");
        cv.wait(lock, [&] { return !held.count(place.label); });
        if (!failing.empty()) throw WeatherFailure::transport(failing);
        return reading;
    }
    void script(const std::string& label, const WeatherReading& reading) {
        std::lock_guard lock(m);
        readings[label] = reading;
    }
    void fail(const std::string& sentence) {
        std::lock_guard lock(m);
        failure = sentence;
    }
    void hold(const std::string& label) {
        std::lock_guard lock(m);
        held.insert(label);
    }
    void release(const std::string& label) {
        {
            std::lock_guard lock(m);
            held.erase(label);
        }
        cv.notify_all();
    }
    size_t askedCount() {
        std::lock_guard lock(m);
        return asked.size();
    }
};

class WeatherItemTest : public paneltest::PanelsTest {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        WL::resetCacheForSelfTest();
        Clock::useVirtual(kWeatherItemNow);
        item = WeatherItem::make();
        auto service = standIn;
        WeatherSources::Clients clients;
        clients.nws = [service](const WeatherLocation& p) { return service->answer(p); };
        clients.weatherKit = clients.nws;
        clients.weatherKitConfigured = [] { return false; };
        item->useClients(clients);
    }
    void TearDown() override {
        {
            std::lock_guard lock(standIn->m);
            standIn->held.clear();
        }
        standIn->cv.notify_all();
        item.reset();
        auto& d = Defaults::standard();
        for (const char* key : {WeatherItem::enabledKey, CombinedSwitch::key}) d.remove(key);
        ReadoutStore::clear(Readouts::weather());
        WeatherMirror::resetForTests();
        WL::resetCacheForSelfTest();
        PanelsTest::TearDown();
    }

    // Runs the main queue, virtual time standing still, until `n` fetch
    // results have landed.
    void landed(uint64_t n) {
        for (orvtest::Patience p; item->landed() < n && p.left();) {
            Clock::advance(0);
            std::this_thread::yield();
        }
        ASSERT_GE(item->landed(), n);
    }
    void fetchesAsked(size_t n) {
        for (orvtest::Patience p; standIn->askedCount() < n && p.left();) std::this_thread::yield();
        ASSERT_GE(standIn->askedCount(), n);
    }
    std::string title() const {
        const auto& t = item->item()->button()->attributedTitle();
        return t ? t->string() : item->item()->button()->title();
    }
    std::string tip() const { return item->item()->button()->toolTip(); }
    bool shows(const std::string& symbol) const {
        const auto& image = item->item()->button()->image();
        const auto expected = platform::symbols::symbol(symbol);
        return image && expected && image->isTemplate() &&
               image->tiffRepresentation() == expected->tiffRepresentation();
    }
    std::string placeLabel() const { return WL::active().label; }
    // Two saved places; the one named is selected.
    void choose(const std::string& label, double lat) {
        const std::string id = WL::add(WeatherPlace::make(label, "", lat, -84.0));
        WL::select(WL::Selection::place(id));
    }

    timetest::PinnedDefaults pinned_{"UTC", "en_US"};
    std::shared_ptr<StandIn> standIn = std::make_shared<StandIn>();
    std::shared_ptr<WeatherItem> item;
};

TEST_F(WeatherItemTest, EachDesignWritesItsTitleImageAndTooltip) {
    WeatherReading feels = readingOf(90, "Sunny");
    feels.humidity = 50;
    WeatherReading noChance = readingOf(72, "Mostly Cloudy");
    const struct Case {
        ElementIDs design;
        WeatherReading reading;
        std::string title;
        std::optional<std::string> symbol; // none: no image
        std::string tipTail;
    } cases[] = {
        {{"icon", "temp"}, readingOf(72, "Mostly Cloudy"), " 72\u00B0", "cloud.fill", ": 72\u00B0F, Mostly Cloudy"},
        {{"temp", "feels"}, feels, " 90\u00B0 (95\u00B0)", std::nullopt, ": 90\u00B0F, Sunny (feels like 95\u00B0)"},
        {{"temp", "feels"}, readingOf(75, "Sunny"), " 75\u00B0", std::nullopt, ": 75\u00B0F, Sunny"},
        {{"condition"}, readingOf(60, "Chance Showers And Thunderstorms"), " Chance Showers And", std::nullopt,
         ": 60\u00B0F, Chance Showers And Thunderstorms"},
        {{"condition"}, readingOf(60, "Pluie \U0001F327\uFE0F et neige \u2744\uFE0F partout"), " Pluie \U0001F327\uFE0F et neige \u2744\uFE0F",
         std::nullopt, ": 60\u00B0F, Pluie \U0001F327\uFE0F et neige \u2744\uFE0F partout"},
        {{"precip"}, noChance, "", std::nullopt, ": 72\u00B0F, Mostly Cloudy"},
        {{"spacer", "temp"}, readingOf(72, "Mostly Cloudy"), "   72\u00B0", std::nullopt, ": 72\u00B0F, Mostly Cloudy"},
    };
    uint64_t n = 0;
    for (const auto& c : cases) {
        ReadoutStore::set(Readouts::weather(), c.design);
        standIn->script(placeLabel(), c.reading);
        item->sync();
        landed(++n);
        EXPECT_EQ(title(), c.title) << c.title;
        if (c.symbol) EXPECT_TRUE(shows(*c.symbol)) << c.title;
        else EXPECT_FALSE(item->item()->button()->image()) << c.title;
        EXPECT_EQ(tip(), placeLabel() + c.tipTail);
        EXPECT_EQ(item->previewText(), c.title);
    }
    const auto& runs = item->item()->button()->attributedTitle()->runs();
    ASSERT_FALSE(runs.empty());
    for (const auto& run : runs) {
        EXPECT_EQ(run.attributes.font.pointSize(), WeatherItem::barTitleAttributes().font.pointSize());
        EXPECT_EQ(run.attributes.baselineOffset, WeatherItem::barTitleAttributes().baselineOffset);
    }
}

// A new temperature leaves the item as wide as it was: the items beside it hold still.
TEST_F(WeatherItemTest, TheTemperatureKeepsOneWidth) {
    ReadoutStore::set(Readouts::weather(), {"icon", "temp"});
    std::set<double> widths;
    uint64_t n = 0;
    for (int tempF : {72, 5, 104, -12, 0}) {
        standIn->script(placeLabel(), readingOf(tempF, "Mostly Cloudy"));
        item->sync();
        landed(++n);
        EXPECT_EQ(title(), " " + std::to_string(tempF) + "\u00B0");
        widths.insert(item->item()->button()->intrinsicContentSize().width);
    }
    // Pango lays text out in 1/1024 pt.
    EXPECT_LT(*widths.rbegin() - *widths.begin(), 0.01) << *widths.begin() << " to " << *widths.rbegin();
}

TEST_F(WeatherItemTest, FailuresKeepTheLastReadingAndTheNextSuccessClearsThem) {
    standIn->hold(placeLabel());
    standIn->fail("offline");
    item->sync();
    ASSERT_TRUE(item->item());
    EXPECT_TRUE(shows(WeatherItem::placeholderSymbol));
    EXPECT_EQ(title(), "");
    EXPECT_EQ(tip(), "Fetching weather\u2026");
    EXPECT_EQ(item->previewText(), "");

    standIn->release(placeLabel());
    landed(1);
    EXPECT_TRUE(shows(WeatherItem::placeholderSymbol));
    EXPECT_EQ(tip(), "Weather unavailable: could not reach the weather service: offline");
    EXPECT_FALSE(WeatherMirror::last());

    standIn->fail("");
    item->refresh();
    landed(2);
    EXPECT_EQ(title(), " 72\u00B0");
    ASSERT_TRUE(WeatherMirror::last());
    EXPECT_EQ(WeatherMirror::last()->tempF, 72);

    standIn->fail("offline");
    item->refresh();
    landed(3);
    EXPECT_EQ(title(), " 72\u00B0") << "a failure keeps the title";
    EXPECT_EQ(tip(), placeLabel() + ": 72\u00B0F, Mostly Cloudy\nLast refresh failed: could not reach the weather "
                                    "service: offline");
    EXPECT_EQ(item->reading()->tempF, 72);

    standIn->fail("");
    standIn->script(placeLabel(), readingOf(65, "Clear"));
    item->refresh();
    landed(4);
    EXPECT_EQ(tip(), placeLabel() + ": 65\u00B0F, Clear");
    EXPECT_EQ(WeatherMirror::last()->tempF, 65);
}

TEST_F(WeatherItemTest, OnlyTheNewestRefreshIsAppliedWhateverOrderTheyLandIn) {
    choose("Old Town", 30);
    standIn->script("Old Town", readingOf(40, "Snow"));
    standIn->script("New Town", readingOf(80, "Sunny"));
    standIn->hold("Old Town");
    item->sync();
    fetchesAsked(1);
    choose("New Town", 31);
    item->sync();
    landed(1);
    EXPECT_EQ(tip(), "New Town: 80\u00B0F, Sunny");

    standIn->release("Old Town"); // the slow, superseded fetch lands last
    landed(2);
    EXPECT_EQ(tip(), "New Town: 80\u00B0F, Sunny");
    EXPECT_EQ(item->reading()->tempF, 80);
    EXPECT_EQ(WeatherMirror::last()->tempF, 80);

    // A superseded failure changes nothing either, and a stop drops what is
    // still under way.
    standIn->hold("New Town");
    standIn->fail("offline");
    item->refresh();
    fetchesAsked(3);
    standIn->fail("");
    item->refresh();
    fetchesAsked(4);
    standIn->release("New Town");
    landed(4);
    EXPECT_FALSE(item->lastError());
    EXPECT_EQ(item->reading()->tempF, 80);
    standIn->hold("New Town");
    item->refresh();
    item->stop();
    standIn->release("New Town");
    landed(5);
    EXPECT_FALSE(item->reading());
    EXPECT_FALSE(item->item());
}

TEST_F(WeatherItemTest, TheTimerRefreshesEveryHalfHourWhileTheItemIsEnabled) {
    item->sync();
    landed(1);
    EXPECT_TRUE(item->timerRunning());
    Clock::advance(WeatherItem::refreshInterval - 1);
    EXPECT_EQ(standIn->askedCount(), 1u);
    Clock::advance(1);
    fetchesAsked(2);
    landed(2);

    // The combined item takes the weather: no item, no reading, no timer.
    Defaults::standard().set(CombinedSwitch::key, true);
    item->sync();
    EXPECT_FALSE(item->item());
    EXPECT_FALSE(item->reading());
    EXPECT_FALSE(item->timerRunning());
    Clock::advance(WeatherItem::refreshInterval * 2);
    EXPECT_EQ(standIn->askedCount(), 2u);

    Defaults::standard().remove(CombinedSwitch::key);
    standIn->hold(placeLabel());
    item->sync();
    ASSERT_TRUE(item->item());
    EXPECT_TRUE(shows(WeatherItem::placeholderSymbol)) << "the placeholder until the fetch completes";
    EXPECT_EQ(tip(), "Fetching weather\u2026");
    standIn->release(placeLabel());
    landed(3);
    EXPECT_EQ(title(), " 72\u00B0");
    EXPECT_TRUE(item->timerRunning());
}

TEST_F(WeatherItemTest, APressOpensTheDropdownWithWhatTheItemKnows) {
    standIn->fail("offline");
    item->sync();
    landed(1);
    auto failed = item->makePanel();
    auto texts = PanelsSelfTest::probes::texts(*failed);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[1], "Weather unavailable: could not reach the weather service: offline");

    standIn->fail("");
    item->refresh();
    landed(2);
    texts = PanelsSelfTest::probes::texts(*item->makePanel());
    EXPECT_EQ(texts[0], "72");
    EXPECT_EQ(texts[2], placeLabel() + " \u00B7 Mostly Cloudy");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "DAYLIGHT"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "NOAA / National Weather Service"), texts.end());

    item->clicked();
    EXPECT_TRUE(PanelPresenter::shared().isShown());
}

TEST_F(WeatherItemTest, AServiceThatDoesNotAnswerLeavesThePlaceholder) {
    std::string closed;
    {
        orvtest::LocalHttpsServer gone{orvtest::scratchRoot()};
        ASSERT_TRUE(gone.ready());
        closed = gone.base();
    }
    WeatherService::setBaseAddressForTests(closed);
    item->useClients(WeatherSources::realClients());
    item->sync();
    landed(1);
    WeatherService::setBaseAddressForTests(std::nullopt);
    EXPECT_TRUE(shows(WeatherItem::placeholderSymbol));
    EXPECT_EQ(tip().rfind("Weather unavailable: could not reach the weather service: ", 0), 0u) << tip();
    EXPECT_GT(tip().size(), std::string("Weather unavailable: could not reach the weather service: ").size());
}

} // namespace
