// The clock item on virtual time with the recording bar: when it shows and
// when it stands down, the redraw key that leaves an unchanged button alone,
// the weather it carries while the weather item overflows, the tick that
// follows the format, and the calendar access asked from its dropdown.
#include "tests/panels/PanelsTestSupport.hpp"

#include "Orvelline/clock/BoundaryTicker.hpp"
#include "Orvelline/clock/ClockHandoff.hpp"
#include "Orvelline/clock/ClockItem.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/weather/WeatherMirror.hpp"
#include "Orvelline/weather/WeatherOverflow.hpp"
#include "Orvelline/weather/WeatherPlace.hpp"
#include "platform/calendar/Calendars.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;
using platform::Clock;
using platform::Defaults;
using platform::Value;

namespace {

constexpr double kClockItemMinute = 1'795'959'000.0; // Sunday 2026-11-29 13:30:00 UTC
constexpr const char* kClockItemApp = "com.zentrova.orvelline";

class ClockItemTest : public paneltest::PanelsTest {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        platform::privacy::setIdentityForTests(kClockItemApp);
        platform::calendar::forgetCache();
        Clock::useVirtual(kClockItemMinute + 5);
        item = ClockItem::make();
    }
    void TearDown() override {
        item.reset();
        auto& d = Defaults::standard();
        for (const char* key : {ClockItem::enabledKey, CombinedSwitch::key, ClockFormat::defaultsKey})
            d.remove(key);
        WeatherMirror::resetForTests();
        WeatherOverflow::resetForTests();
        platform::symbols::clearMissing();
        (void)platform::privacy::setPromptRule("none");
        platform::privacy::setIdentityForTests(std::nullopt);
        PanelsTest::TearDown();
    }
    std::string title() const {
        const auto& t = item->item()->button()->attributedTitle();
        return t ? t->string() : std::string();
    }
    size_t ownItems() const { return platform::ui::StatusBar::system().items().size(); }
    // Runs what the main queue holds without moving past the minute.
    static void drain() { Clock::advance(0.001); }
    static void saveFormat(std::vector<ClockToken> tokens) { ClockFormat{std::move(tokens)}.save(); }

    timetest::PinnedDefaults pinned_{"UTC", "en_US"};
    std::shared_ptr<ClockItem> item;
};

TEST_F(ClockItemTest, ItShowsOnceAndStandsDownForItsSwitchTheCombinedItemAndTheSibling) {
    const struct Reason {
        const char* name;
        std::function<void()> apply, clear;
    } reasons[] = {
        {"switched off", [] { Defaults::standard().set(ClockItem::enabledKey, Value(false)); },
         [] { Defaults::standard().remove(ClockItem::enabledKey); }},
        {"combined item on", [] { Defaults::standard().set(CombinedSwitch::key, Value(true)); },
         [] { Defaults::standard().remove(CombinedSwitch::key); }},
        {"sibling shows the time",
         [] {
             ASSERT_TRUE(platform::ws::WindowServer::shared().launch(TarrowinClockHandoff::tarrowinBundle));
             ASSERT_TRUE(Defaults::standard().setPersistentDomain({{TarrowinClockHandoff::ownerKey, Value(true)}},
                                                                  TarrowinClockHandoff::tarrowinBundle));
         },
         [] { ASSERT_TRUE(platform::ws::WindowServer::shared().quitApp(TarrowinClockHandoff::tarrowinBundle)); }},
    };
    item->sync();
    item->sync();
    ASSERT_TRUE(item->item());
    EXPECT_EQ(ownItems(), 1u) << "two syncs make one item";
    EXPECT_TRUE(item->observesOverflow());
    EXPECT_EQ(item->ticker()->observerCount(), 6u) << "one set of ticker observers";
    EXPECT_EQ(item->item()->autosaveName(), "orvelline.clock");
    EXPECT_EQ(item->item()->button()->identifier(), "orvelline.clock");
    EXPECT_EQ(title().rfind("1:30PM || Nov ", 0), 0u) << title();
    // The day badge is a picture: the label says the day in words, the drawn
    // bars as a pause, and the title other processes read holds no
    // object-replacement character.
    EXPECT_EQ(item->item()->button()->accessibilityLabel(), "1:30PM, Nov 29");
    EXPECT_EQ(item->item()->record().title, "1:30PM || Nov");
    EXPECT_EQ(item->ticker()->due(), kClockItemMinute + 60.05) << "armed for the next minute";

    for (const auto& r : reasons) {
        r.apply();
        EXPECT_FALSE(ClockItem::isEnabled()) << r.name;
        item->sync();
        EXPECT_FALSE(item->item()) << r.name;
        EXPECT_EQ(ownItems(), 0u) << r.name;
        EXPECT_FALSE(item->ticker()->source()) << r.name << ": the timer is cancelled";
        EXPECT_EQ(item->lastRendered(), "") << r.name;
        r.clear();
        item->sync();
        ASSERT_TRUE(item->item()) << r.name << ": back in its seat";
        EXPECT_EQ(title().rfind("1:30PM", 0), 0u) << r.name << ": drawn at once";
        EXPECT_TRUE(item->ticker()->source()) << r.name;
    }
    item->teardown();
    EXPECT_FALSE(item->item());
    EXPECT_TRUE(item->observesOverflow()) << "the overflow observer stays for the item's life";
}

// What other processes read of the bar: the records as they stand whenever
// no batch of changes is open.
class PublishingHost : public platform::ui::LocalStatusBarHost {
public:
    std::vector<platform::ui::StatusItemRecord> published;
    void updateItem(platform::ui::StatusItemHandle h, const platform::ui::StatusItemRecord& r) override {
        LocalStatusBarHost::updateItem(h, r);
        waiting_ = r;
        if (open_ == 0) publish();
    }
    void beginChanges() override { ++open_; }
    void endChanges() override {
        if (--open_ == 0) publish();
    }

private:
    void publish() {
        if (waiting_) published.push_back(*waiting_);
        waiting_.reset();
    }
    std::optional<platform::ui::StatusItemRecord> waiting_;
    int open_ = 0;
};

TEST_F(ClockItemTest, EachTimeDrawnReachesTheBarWithItsLabel) {
    auto host = std::make_shared<PublishingHost>();
    platform::ui::StatusBar::system().setHost(host);
    item->sync();
    Clock::useVirtual(kClockItemMinute + 61);
    item->ticker()->poke();
    ASSERT_FALSE(host->published.empty());
    for (const auto& r : host->published) {
        if (r.title.empty()) continue;
        // "1:31PM || Nov" goes with "1:31PM, Nov 29", never with the last minute's label or none.
        const std::string time = r.title.substr(0, r.title.find(' '));
        EXPECT_EQ(r.description.rfind(time + ",", 0), 0u) << r.title << " read with \"" << r.description << "\"";
    }
    EXPECT_EQ(host->published.back().description, "1:31PM, Nov 29");
    item.reset();
    platform::ui::StatusBar::system().setHost(std::make_shared<platform::ui::LocalStatusBarHost>());
}

TEST_F(ClockItemTest, TheButtonIsTouchedOnlyWhenWhatItShowsChangesOrTheOverflowSaysSo) {
    item->sync();
    auto button = item->item()->button();
    button->setAttributedTitle(platform::AttributedString("untouched"));
    Clock::useVirtual(kClockItemMinute + 20);
    item->ticker()->poke();
    EXPECT_EQ(title(), "untouched") << "13:30:20 shows what 13:30:05 showed";

    WeatherOverflow::noteWith({"orvelline.clock"}, true); // no reading yet: nothing to carry
    ASSERT_TRUE(WeatherOverflow::overflowed());
    drain();
    EXPECT_EQ(title().rfind("1:30PM", 0), 0u) << "the overflow notice redraws within the minute";

    button->setAttributedTitle(platform::AttributedString("untouched"));
    Clock::useVirtual(kClockItemMinute + 61);
    item->ticker()->poke();
    EXPECT_EQ(title().rfind("1:31PM", 0), 0u) << "a new minute draws";
}

TEST_F(ClockItemTest, WhileTheWeatherOverflowsTheClockCarriesItsSymbolAndTemperature) {
    WeatherReading reading;
    reading.tempF = 56;
    reading.shortForecast = "Cloudy";
    WeatherMirror::publish(reading);
    item->sync();
    auto button = item->item()->button();
    EXPECT_FALSE(button->image()) << "no overflow, no weather";

    WeatherOverflow::noteWith({"orvelline.clock"}, true);
    drain();
    ASSERT_TRUE(button->image());
    EXPECT_TRUE(button->image()->isTemplate());
    EXPECT_EQ(button->image()->accessibilityDescription(), "Weather");
    EXPECT_EQ(button->image()->tiffRepresentation(),
              platform::symbols::symbol(reading.symbolName(), {}, "Weather")->tiffRepresentation());
    EXPECT_EQ(title().rfind(" 56\u00B0  1:30PM", 0), 0u) << title();
    const std::string tip = button->toolTip();
    const auto lineBreak = tip.find('\n');
    ASSERT_NE(lineBreak, std::string::npos) << tip;
    EXPECT_EQ(tip.substr(lineBreak + 1), WeatherLocation::load().label +
                                             ": 56\u00B0F, Cloudy (the weather item is in the menu bar\u2019s overflow \u00BB)");
    EXPECT_NE(tip.find("Sunday, November 29, 2026"), std::string::npos) << tip;

    platform::symbols::markMissing(reading.symbolName());
    WeatherOverflow::noteWith({"orvelline.weather"}, true); // back on the bar
    WeatherOverflow::noteWith({"orvelline.clock"}, true);   // and away again
    drain();
    ASSERT_TRUE(button->image());
    EXPECT_EQ(button->image()->tiffRepresentation(),
              platform::symbols::symbol(ClockItem::fallbackSymbol, {}, "Weather")->tiffRepresentation())
        << "an unknown symbol shows the thermometer";

    WeatherOverflow::noteWith({"orvelline.weather", "orvelline.clock"}, true);
    drain();
    EXPECT_FALSE(button->image()) << "the overflow ended";
    EXPECT_EQ(title().rfind("1:30PM", 0), 0u);
    EXPECT_EQ(button->toolTip().find('\n'), std::string::npos);
}

TEST_F(ClockItemTest, TheTickFollowsTheFormatFromTheNextSyncAndAtOnceOnAReload) {
    using K = ClockToken::Kind;
    const std::vector<ClockToken> withSeconds{K::hour24, ClockToken::literal(":"), K::minute, ClockToken::literal(":"),
                                              K::second};
    saveFormat(withSeconds);
    item->sync();
    EXPECT_EQ(title(), "13:30:05");
    EXPECT_EQ(item->ticker()->due(), kClockItemMinute + 6.05) << "every second";
    Clock::advance(1.1);
    EXPECT_EQ(title(), "13:30:06");

    saveFormat({K::hour24, ClockToken::literal(":"), K::minute});
    item->reloadFormat();
    EXPECT_EQ(title(), "13:30") << "drawn at once";
    EXPECT_EQ(item->ticker()->due(), kClockItemMinute + 60.05) << "once a minute from now on";

    saveFormat(withSeconds);
    item->sync();
    EXPECT_EQ(item->ticker()->due(), kClockItemMinute + 7.05) << "the next sync takes the stored format";
}

TEST_F(ClockItemTest, CalendarAccessFromTheDropdownOpensSettingsWhenRefusedAndAFreshPanelWhenGranted) {
    item->sync();
    ASSERT_TRUE(platform::ui::StatusBar::system().press(item->item()->handle()));
    auto& presenter = PanelPresenter::shared();
    ASSERT_TRUE(presenter.isShown());
    auto texts = PanelsSelfTest::probes::texts(*presenter.popover()->contentView());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Show your events here"), texts.end());
    presenter.resetForTests();

    ASSERT_TRUE(platform::privacy::setPromptRule("deny"));
    item->requestCalendarAccess();
    drain();
    EXPECT_EQ(platform::ui::feedback::recorded(),
              std::vector<std::string>{"open x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars"});
    EXPECT_FALSE(presenter.isShown()) << "refused: no panel again";

    platform::ui::feedback::resetForTests();
    platform::privacy::reset(platform::privacy::Service::Calendars, std::nullopt);
    ASSERT_TRUE(platform::privacy::setPromptRule("allow"));
    platform::calendar::Event standup;
    standup.identifier = "standup";
    standup.title = "Standup";
    standup.calendar = "home";
    standup.start = kClockItemMinute + 1800;
    standup.end = kClockItemMinute + 3600;
    ASSERT_TRUE(platform::calendar::setContents({{{"home", "Home", "", true}}, "home", {standup}}));
    item->requestCalendarAccess();
    drain();
    ASSERT_TRUE(presenter.isShown()) << "granted: a fresh panel";
    texts = PanelsSelfTest::probes::texts(*presenter.popover()->contentView());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Standup"), texts.end());
    EXPECT_TRUE(platform::ui::feedback::recorded().empty());
}

} // namespace
