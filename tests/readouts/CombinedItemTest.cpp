// The combined item on virtual time with the recording bar, the simulated
// battery and a stand-in weather service: it follows its switch, keeps one
// minute ticker however often it is synced, fetches at most every half
// hour (failed or not), shows the reading it fetched, drops what it cannot
// show, and its dropdown's switches change the bar at once.
#include "tests/panels/PanelsTestSupport.hpp"

#include <atomic>

#include "Orvelline/clock/ClockFormat.hpp"
#include "Orvelline/clock/ClockHandoff.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/readouts/CombinedItem.hpp"
#include "Orvelline/weather/WeatherMirror.hpp"
#include "Orvelline/weather/WeatherService.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;
using platform::Clock;
using platform::Defaults;
using platform::Value;
namespace power = platform::power;

namespace {

constexpr double kTen = 1'797'415'200.0; // 2026-12-16 10:00:00 UTC

class CombinedItemTest : public paneltest::PanelsTest {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        ASSERT_TRUE(power::reset());
        ASSERT_TRUE(power::setBattery(80, "charging"));
        Clock::useVirtual(kTen);
        item = CombinedItem::make();
        auto answers = answers_;
        WeatherSources::Clients clients;
        clients.nws = [answers](const WeatherLocation&) {
            ++answers->asked;
            if (answers->failing) throw WeatherFailure::transport("offline");
            WeatherReading r;
            r.tempF = 72;
            r.shortForecast = "Sunny";
            return r;
        };
        clients.weatherKit = clients.nws;
        clients.weatherKitConfigured = [] { return false; };
        item->useClients(clients);
    }
    void TearDown() override {
        item.reset();
        for (const char* key : {CombinedSwitch::key, CombinedSections::key, CombinedStyle::key})
            Defaults::standard().remove(key);
        WeatherMirror::resetForTests();
        (void)power::reset();
        PanelsTest::TearDown();
    }

    void on() { Defaults::standard().set(CombinedSwitch::key, Value(true)); }
    std::string title() const { return item->previewText(); }
    // Runs the main queue, virtual time standing still, until `n` fetches came back.
    void landed(uint64_t n) {
        for (orvtest::Patience p; item->fetchesLanded() < n && p.left();) {
            Clock::advance(0);
            std::this_thread::yield();
        }
        ASSERT_EQ(item->fetchesLanded(), n);
    }
    // The clock's own rendering of now, as the bar shows it.
    static std::string clockNow() {
        return ClockFormat::load().attributedText(Clock::wall(), platform::intl::Calendar::current()).string();
    }
    static int statCount(const std::string& id) {
        for (const auto& s : Stats::snapshot())
            if (s.id == id) return s.count;
        return 0;
    }

    struct Answers {
        std::atomic<int> asked{0};
        std::atomic<bool> failing{false};
    };
    timetest::PinnedDefaults pinned_{"UTC", "en_US"};
    std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();
    std::shared_ptr<CombinedItem> item;
};

TEST_F(CombinedItemTest, ItFollowsItsSwitchWithOneItemAndOneTicker) {
    item->sync();
    EXPECT_FALSE(item->item()) << "off by default";
    EXPECT_EQ(item->fetchesStarted(), 0u) << "an item that is off fetches nothing";

    on();
    const size_t wallTimers = platform::MainLoop::pendingWallCount();
    for (int i = 0; i < 5; ++i) item->sync();
    ASSERT_TRUE(item->item());
    EXPECT_EQ(platform::ui::StatusBar::system().items().size(), 1u) << "five syncs make one item";
    EXPECT_EQ(item->item()->autosaveName(), "orvelline.combined");
    EXPECT_EQ(item->item()->button()->identifier(), "orvelline.combined");
    EXPECT_EQ(item->item()->button()->toolTip(), "Orvelline Combined: click for details");
    EXPECT_EQ(item->ticker()->name(), "combined");
    EXPECT_EQ(item->ticker()->observerCount(), 6u) << "the clock, zone, day and wake observers, once";
    EXPECT_EQ(platform::MainLoop::pendingWallCount(), wallTimers + 1) << "one armed minute timer";
    EXPECT_EQ(*item->ticker()->due(), kTen + 60 + BoundaryTicker::aimPastBoundary);
    landed(1);

    Clock::advance(3 * 60 + 0.1);
    EXPECT_EQ(item->ticker()->recentLateness().size(), 3u) << "one fire a minute, not one per sync";

    Defaults::standard().set(CombinedSwitch::key, Value(false));
    item->sync();
    EXPECT_FALSE(item->item());
    EXPECT_EQ(item->ticker()->observerCount(), 0u);
    EXPECT_FALSE(item->ticker()->source());
    EXPECT_EQ(platform::ui::StatusBar::system().items().size(), 0u);

    on();
    item->sync();
    item->teardown();
    EXPECT_FALSE(item->item()) << "teardown removes it whatever the switch says";
    EXPECT_EQ(item->ticker()->observerCount(), 0u);
}

TEST_F(CombinedItemTest, TheTitleKeepsTimeWeatherAndBatteryCurrent) {
    on();
    item->sync();
    EXPECT_EQ(title(), clockNow() + " \u00B7 80%\u26A1") << "no reading yet: no weather, never a placeholder";
    landed(1);
    EXPECT_EQ(title(), clockNow() + " \u00B7 72\u00B0 \u00B7 80%\u26A1");
    ASSERT_TRUE(WeatherMirror::last());
    EXPECT_EQ(WeatherMirror::last()->tempF, 72) << "the reading is published for the readers without their own";

    const std::string before = title();
    Clock::advance(60.1);
    EXPECT_NE(title(), before) << "the minute tick redrew the time";
    EXPECT_EQ(title(), clockNow() + " \u00B7 72\u00B0 \u00B7 80%\u26A1");

    ASSERT_TRUE(power::setBattery(76, "draining"));
    ASSERT_TRUE(power::setEstimate(72 * 60));
    CombinedStyle style;
    style.battery = BatterySegmentFormat::percentTime;
    style.order = {CombinedSegment::battery, CombinedSegment::time, CombinedSegment::weather};
    style.separator = CombinedSeparator::pipe;
    style.save();
    item->render();
    EXPECT_EQ(title(), "76% 1:12 | " + clockNow() + " | 72\u00B0");

    ASSERT_TRUE(power::setPreset("none"));
    item->render();
    EXPECT_EQ(title(), clockNow() + " | 72\u00B0") << "a Mac without a battery: time and weather";
}

TEST_F(CombinedItemTest, AZoneChangeReachesTheNextRender) {
    on();
    item->sync();
    landed(1);
    platform::intl::setDefaultTimeZone("Asia/Tokyo");
    Clock::advance(60.1);
    const auto utcNow = ClockFormat::load().attributedText(Clock::wall(), platform::intl::Calendar("UTC")).string();
    EXPECT_NE(clockNow(), utcNow) << "Tokyo is nine hours from UTC";
    EXPECT_EQ(title(), clockNow() + " \u00B7 72\u00B0 \u00B7 80%\u26A1") << "the time is read in the zone the Mac is in now";
}

TEST_F(CombinedItemTest, ASiblingOwnedClockWithBothSwitchesOffLeavesTheBullet) {
    on();
    CombinedSections{false, false}.save();
    item->sync();
    EXPECT_EQ(title(), clockNow()) << "the time has no switch";
    ASSERT_TRUE(platform::ws::WindowServer::shared().launch(TarrowinClockHandoff::tarrowinBundle));
    ASSERT_TRUE(Defaults::standard().setPersistentDomain({{TarrowinClockHandoff::ownerKey, Value(true)}},
                                                         TarrowinClockHandoff::tarrowinBundle));
    item->render();
    EXPECT_EQ(title(), "\u2022");
    ASSERT_TRUE(platform::ws::WindowServer::shared().quitApp(TarrowinClockHandoff::tarrowinBundle));
    Defaults::standard().removePersistentDomain(TarrowinClockHandoff::tarrowinBundle);
    landed(1);
}

TEST_F(CombinedItemTest, AFetchBlocksTheNextForHalfAnHourFailedOrNot) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "answering");
        answers_->failing = failing;
        answers_->asked = 0;
        item = CombinedItem::make();
        item->useClients([this] {
            WeatherSources::Clients c;
            auto answers = answers_;
            c.nws = [answers](const WeatherLocation&) -> WeatherReading {
                ++answers->asked;
                if (answers->failing) throw WeatherFailure::transport("offline");
                WeatherReading r;
                r.tempF = 64;
                return r;
            };
            c.weatherKit = c.nws;
            c.weatherKitConfigured = [] { return false; };
            return c;
        }());
        Clock::useVirtual(kTen);
        on();
        item->sync(); // 10:00:00
        landed(1);
        EXPECT_EQ(item->weatherAt(), kTen);
        EXPECT_EQ(item->weather().has_value(), !failing);

        Clock::advance(29 * 60); // 10:29, after 29 minute ticks
        item->clicked();
        item->sync();
        EXPECT_EQ(item->fetchesStarted(), 1u) << "neither the ticks, a press nor a sync fetched again";
        Clock::advance(60.1); // the 10:30 tick
        EXPECT_EQ(item->fetchesStarted(), 2u);
        landed(2);
        EXPECT_EQ(answers_->asked, 2);
        EXPECT_EQ(item->weather().has_value(), !failing) << "a failed refresh keeps what there was";
        item->teardown();
        PanelPresenter::shared().resetForTests();
    }
}

TEST_F(CombinedItemTest, TheDropdownSwitchesChangeTheBarAtOnce) {
    on();
    item->sync();
    landed(1);
    item->clicked();
    ASSERT_TRUE(PanelPresenter::shared().isShown());
    const auto& panel = PanelPresenter::shared().popover()->contentView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->frame().width(), 360);
    EXPECT_TRUE(panel->findView("combined-card-weather")) << "the reading gives the weather card";
    auto* weatherBox = panel->findView<platform::ui::Button>("combined-section-weather");
    ASSERT_TRUE(weatherBox);
    EXPECT_EQ(weatherBox->state(), platform::ui::ControlState::On);

    const int changes = statCount("settings.change");
    item->toggleSection(2, false);
    item->toggleSection(-1, false);
    EXPECT_EQ(statCount("settings.change"), changes) << "an unknown tag changes and counts nothing";
    EXPECT_FALSE(Defaults::standard().get(CombinedSections::key));

    weatherBox->performClick();
    const auto stored = Defaults::standard().getDictionary(CombinedSections::key);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (platform::ValueDict{{"weather", Value(false)}, {"battery", Value(true)}}));
    EXPECT_EQ(statCount("settings.change"), changes + 1);
    EXPECT_EQ(title(), clockNow() + " \u00B7 80%\u26A1") << "the bar dropped the temperature at once";
    EXPECT_TRUE(panel->findView("combined-card-weather")) << "the open panel keeps its cards";

    PanelPresenter::shared().resetForTests();
    item->clicked();
    ASSERT_TRUE(PanelPresenter::shared().isShown());
    EXPECT_FALSE(PanelPresenter::shared().popover()->contentView()->findView("combined-card-weather"))
        << "the next press builds without the weather";
}

} // namespace
