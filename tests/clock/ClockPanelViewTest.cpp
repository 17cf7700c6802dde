// The clock dropdown on fixtures, on virtual time (Sunday 26 July 2026,
// 20:00 UTC, in UTC and English): which sections show by the settings, the
// world clocks with their edit mode and time travel, the month and its
// picked day, the events with join rows, the new-event field and Copy Date.
#include "tests/panels/PanelsTestSupport.hpp"

#include <algorithm>
#include <cctype>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/clock/ClockPanelView.hpp"
#include "Orvelline/clock/EventWindow.hpp"
#include "Orvelline/clock/MonthGridView.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/panels/TimeScrubber.hpp"
#include "platform/calendar/Calendars.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Pasteboard.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;
using platform::Clock;
using platform::Defaults;
using platform::Value;
namespace pc = platform::calendar;

namespace {

constexpr double kClockPanelNow = 1'785'096'000.0; // Sunday 2026-07-26 20:00:00 UTC
constexpr const char* kClockPanelApp = "com.zentrova.orvelline";

template <class T> std::vector<T*> allOf(platform::ui::View& view) {
    std::vector<T*> out;
    for (const auto& sub : view.subviews()) {
        if (auto* t = dynamic_cast<T*>(sub.get())) out.push_back(t);
        for (auto* t : allOf<T>(*sub)) out.push_back(t);
    }
    return out;
}

class ClockPanelTest : public paneltest::PanelsTest {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        platform::privacy::setIdentityForTests(kClockPanelApp);
        pc::forgetCache();
        Clock::useVirtual(kClockPanelNow);
    }
    void TearDown() override {
        panel.reset();
        for (const char* key : {WorldClocks::defaultsKey, ClockPanelView::worldClocksKey, ClockPanelView::timeTravelKey,
                                CalendarSwitches::enabledKey, CalendarSwitches::weekNumbersKey,
                                CalendarSwitches::firstWeekdayKey})
            Defaults::standard().remove(key);
        SettingsBridge::syncClock = nullptr;
        (void)pc::setFailSaves(false);
        platform::ui::Pasteboard::general().clearContents();
        (void)platform::ws::WindowServer::shared().setKnob("heldModifiers", "0");
        platform::privacy::setIdentityForTests(std::nullopt);
        PanelsTest::TearDown();
    }
    void open(bool withRequest = true) {
        PanelSelector request;
        if (withRequest)
            request = [this](const std::shared_ptr<void>&, platform::ui::View&) { ++requests; };
        panel = std::make_shared<ClockPanelView>(Panel::width, target, PanelSelector(), request);
    }
    static void grant() {
        ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::Calendars, kClockPanelApp));
    }
    static pc::Event event(const std::string& id, double start) {
        pc::Event e;
        e.identifier = id;
        e.title = id;
        e.calendar = "home";
        e.start = start;
        e.end = start + 1800;
        return e;
    }
    static void holds(std::vector<pc::Event> events) {
        ASSERT_TRUE(pc::setContents({{{"home", "Home", "", true}}, "home", std::move(events)}));
    }
    std::vector<std::string> texts() const { return PanelsSelfTest::probes::texts(*panel); }
    // Section headers show their titles upper-cased.
    bool shows(const std::string& text) const {
        std::string upper = text;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        const auto t = texts();
        return std::find(t.begin(), t.end(), text) != t.end() || std::find(t.begin(), t.end(), upper) != t.end();
    }
    bool browsing() const {
        const auto labels = buttonLabels();
        return std::find(labels.begin(), labels.end(), "Back to this month") != labels.end();
    }
    std::vector<std::string> cities() const {
        std::vector<std::string> out;
        for (const auto& c : WorldClocks::load()) out.push_back(c.city);
        return out;
    }
    std::vector<std::string> buttonLabels() const {
        std::vector<std::string> out;
        for (auto* b : allOf<Panel::ActionButton>(*panel)) out.push_back(b->accessibilityLabel());
        return out;
    }
    std::string hero() const { return texts().front(); }
    static int counted(const std::string& id) {
        for (const auto& s : Stats::snapshot())
            if (s.id == id) return s.count;
        return 0;
    }

    timetest::PinnedDefaults pinned_{"UTC", "en_US"};
    std::shared_ptr<int> target = std::make_shared<int>(0);
    std::shared_ptr<ClockPanelView> panel;
    int requests = 0;
};

TEST_F(ClockPanelTest, TheSettingsDecideWhichSectionsShow) {
    grant();
    holds({});
    const struct Case {
        const char* name;
        std::optional<bool> worldClocks, calendar;
        bool clocks, month;
    } cases[] = {
        {"everything", std::nullopt, std::nullopt, true, true},
        {"no world clocks", false, std::nullopt, false, true},
        {"no month", std::nullopt, false, true, false},
    };
    for (const auto& c : cases) {
        auto& d = Defaults::standard();
        c.worldClocks ? (void)d.set(ClockPanelView::worldClocksKey, Value(*c.worldClocks))
                      : (void)d.remove(ClockPanelView::worldClocksKey);
        c.calendar ? (void)d.set(CalendarSwitches::enabledKey, Value(*c.calendar))
                   : (void)d.remove(CalendarSwitches::enabledKey);
        open();
        EXPECT_EQ(hero(), "Sunday, July 26, 2026") << c.name;
        EXPECT_EQ(shows("Tokyo"), c.clocks) << c.name;
        EXPECT_EQ(shows("July 2026"), c.month) << c.name;
        EXPECT_EQ(allOf<MonthGridView>(*panel).size(), c.month ? 1u : 0u) << c.name;
        EXPECT_TRUE(shows("No events")) << c.name << ": the events stay";
        for (const char* footer : {"+ Event", "Copy Date"}) EXPECT_TRUE(shows(footer)) << c.name;
    }
}

TEST_F(ClockPanelTest, AtMostEightWorldClocksShowAndEachOpensTheClockSettings) {
    std::vector<WorldClock> nine = WorldClockCatalog::all();
    nine.resize(9);
    WorldClocks::save(nine);
    int settings = 0;
    panel = std::make_shared<ClockPanelView>(
        Panel::width, target, [&settings](const std::shared_ptr<void>&, platform::ui::View&) { ++settings; });
    const auto rows = allOf<HoverRow>(*panel);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_TRUE(shows("Los Angeles")) << "the seventh";
    EXPECT_TRUE(shows("New York")) << "the eighth";
    EXPECT_FALSE(shows("Chicago")) << "the ninth is left out";
    EXPECT_TRUE(shows("5:00 AM  +1d")) << "Tokyo's time, a day ahead of the Mac's";
    rows.front()->mouseDown(platform::ui::Event{});
    EXPECT_EQ(settings, 1);
    EXPECT_TRUE(allOf<TimeScrubber>(*panel).empty()) << "no time travel unless asked for";
}

TEST_F(ClockPanelTest, EditModeRemovesAndMovesCitiesByName) {
    int syncs = 0;
    SettingsBridge::syncClock = [&syncs] { ++syncs; };
    auto stored = WorldClocks::recoveredDefault();
    stored.push_back({"London", "Europe/London", ""}); // a second London
    WorldClocks::save(stored);
    Defaults::standard().set(ClockPanelView::timeTravelKey, Value(true));
    open();
    ASSERT_EQ(allOf<TimeScrubber>(*panel).size(), 1u);
    panel->toggleEditing();
    EXPECT_TRUE(allOf<TimeScrubber>(*panel).empty()) << "no scrubber in edit mode";
    const auto labels = buttonLabels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Remove Brooklyn"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Move Brooklyn up"), labels.end()) << "the first cannot move up";
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Move London up"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Finish editing"), labels.end());

    panel->moveUp("London");
    EXPECT_EQ(cities(), (std::vector<std::string>{"London", "Brooklyn", "Cheyenne", "Paris", "Athens", "Tokyo", "London"}));
    panel->moveUp("London");
    EXPECT_EQ(cities().front(), "London") << "the first stays first";
    panel->removeCity("London");
    EXPECT_EQ(cities(), (std::vector<std::string>{"Brooklyn", "Cheyenne", "Paris", "Athens", "Tokyo"}))
        << "every clock of that name";
    EXPECT_EQ(syncs, 2) << "a move and a removal that changed the list";
    EXPECT_EQ(counted("settings.change"), 2);
    for (const char* city : {"Brooklyn", "Cheyenne", "Paris", "Athens", "Tokyo"}) panel->removeCity(city);
    EXPECT_EQ(WorldClocks::load(), WorldClocks::recoveredDefault()) << "the last one gone brings the six back";
    EXPECT_TRUE(shows(WorldClocks::recoveredDefault()[0].flag + " Brooklyn"));
}

TEST_F(ClockPanelTest, TheCityMenuTogglesCatalogCities) {
    open();
    auto menu = panel->cityMenu();
    ASSERT_EQ(menu->items().size(), WorldClockCatalog::all().size());
    EXPECT_EQ(menu->items()[0]->state, platform::ui::ControlState::On) << "Brooklyn is stored";
    EXPECT_EQ(menu->items()[6]->state, platform::ui::ControlState::Off);
    menu->items()[6]->action(*menu->items()[6]); // Los Angeles
    EXPECT_EQ(cities().back(), "Los Angeles");
    EXPECT_TRUE(shows("Los Angeles"));
    panel->toggleCity("Los Angeles");
    EXPECT_EQ(cities().size(), 6u);
    panel->toggleCity("Atlantis");
    EXPECT_EQ(cities().size(), 6u) << "a city outside the catalog changes nothing";
}

TEST_F(ClockPanelTest, TimeTravelMarksCitiesWhoseDateDiffers) {
    Defaults::standard().set(ClockPanelView::timeTravelKey, Value(true));
    open();
    auto scrubbers = allOf<TimeScrubber>(*panel);
    ASSERT_EQ(scrubbers.size(), 1u);
    auto label = [this](const std::string& city) {
        for (const auto& [clock, l] : panel->scrubbed())
            if (clock.city == city) return l->text();
        return std::string("?");
    };
    EXPECT_EQ(label("Tokyo"), "5:00 AM  +1d") << "a freshly built row says it is tomorrow there";
    scrubbers[0]->onChange(360); // 02:00 UTC on the 27th
    EXPECT_EQ(label("Tokyo"), "11:00 AM");
    EXPECT_EQ(label("Brooklyn"), "10:00 PM  \u22121d");
    EXPECT_EQ(label("London"), "3:00 AM");
    scrubbers[0]->onChange(0);
    EXPECT_EQ(label("Tokyo"), "5:00 AM  +1d") << "after the release the marker stays";

    // The comparison is of Gregorian dates, whatever calendar the person uses.
    for (const char* locale : {"ja_JP@calendar=japanese", "th_TH@calendar=buddhist", "ar_SA@calendar=islamic"}) {
        timetest::PinnedDefaults other{"UTC", locale};
        EXPECT_EQ(ClockPanelView::dayMarker(WorldClocks::recoveredDefault()[1], kClockPanelNow), "") << locale;
        EXPECT_EQ(ClockPanelView::dayMarker(WorldClocks::recoveredDefault()[5], kClockPanelNow), "  +1d") << locale;
    }
}

TEST_F(ClockPanelTest, APickedDayAndTheMonthStepsChangeTheHeroAndTheEvents) {
    grant();
    holds({event("Sprint", kClockPanelNow - 86400 * 21 + 3600)}); // 5 July, 21:00
    open();
    panel->pick(5);
    EXPECT_EQ(hero(), "Sunday, July 5, 2026");
    EXPECT_TRUE(shows("Sunday 5 July")) << "the events header names the day";
    EXPECT_TRUE(shows("Sprint"));
    panel->pick(5);
    EXPECT_EQ(hero(), "Sunday, July 26, 2026") << "a second click unpicks";
    EXPECT_TRUE(shows("Today"));

    panel->pick(5);
    panel->stepMonth(1);
    EXPECT_FALSE(panel->selectedDay) << "a step clears the pick";
    EXPECT_TRUE(shows("August 2026"));
    EXPECT_TRUE(browsing());
    EXPECT_EQ(counted("calendar.step"), 1);
    panel->stepMonth(6);
    panel->pick(3);
    EXPECT_TRUE(shows("Sunday 3 January 2027")) << "another year names it";
    panel->stepMonth(0);
    EXPECT_FALSE(browsing());
}

TEST_F(ClockPanelTest, SixEventsShowWithTheRestCountedAndMeetingLinksGetJoinRows) {
    grant();
    const struct Case {
        size_t events;
        std::vector<std::string> shown, hidden;
    } cases[] = {
        {0, {"No events"}, {"and 1 more"}},
        {6, {"e6"}, {"No events", "and 0 more"}},
        {7, {"e6", "and 1 more"}, {"e7", "No events"}},
    };
    for (const auto& c : cases) {
        std::vector<pc::Event> events;
        for (size_t i = 1; i <= c.events; ++i) events.push_back(event("e" + std::to_string(i), kClockPanelNow - 3600 * (10 - i)));
        holds(events);
        open();
        for (const auto& t : c.shown) EXPECT_TRUE(shows(t)) << c.events << ": " << t;
        for (const auto& t : c.hidden) EXPECT_FALSE(shows(t)) << c.events << ": " << t;
    }
    auto call = event("Call", kClockPanelNow - 3600);
    call.notes = "Dial in: https://meet.example-video.zoom.us/j/123 before the call";
    auto plain = event("Lunch", kClockPanelNow - 7200);
    plain.notes = "https://user:secret@zoom.us/j/9";
    holds({call, plain});
    open();
    int joins = 0;
    for (auto* row : allOf<HoverRow>(*panel))
        if (row->toolTip().rfind("Join: ", 0) == 0) {
            ++joins;
            row->mouseDown(platform::ui::Event{});
        }
    EXPECT_EQ(joins, 2);
    EXPECT_EQ(platform::ui::feedback::recorded(),
              std::vector<std::string>{"open https://meet.example-video.zoom.us/j/123"})
        << "an address with user information is never opened";
}

TEST_F(ClockPanelTest, TheNewEventFieldSavesClosesOnBlankAndStaysOpenWhenTheSaveFails) {
    open();
    panel->toggleAddEvent();
    EXPECT_EQ(requests, 1) << "without access, + Event asks for it";
    EXPECT_FALSE(panel->addingEvent);

    grant();
    holds({});
    open();
    panel->toggleAddEvent();
    ASSERT_TRUE(panel->eventField());
    EXPECT_EQ(panel->eventField()->placeholder(), "New event on Sun Jul 26. Return saves.");
    panel->eventField()->setText(" \t ");
    panel->saveNewEvent();
    EXPECT_FALSE(panel->addingEvent) << "a blank title closes the field";
    EXPECT_TRUE(pc::contents().events.empty());
    EXPECT_EQ(counted("calendar.event_add"), 0);

    ASSERT_TRUE(pc::setFailSaves(true));
    panel->toggleAddEvent();
    panel->eventField()->setText("Dentist");
    panel->saveNewEvent();
    EXPECT_TRUE(panel->addingEvent) << "a failed save keeps the field open";
    EXPECT_TRUE(panel->saveFailed());
    EXPECT_EQ(panel->eventField()->text(), "Dentist");
    EXPECT_TRUE(shows(ClockPanelView::notSavedText));
    EXPECT_EQ(platform::ui::feedback::hapticCount(), 1);
    EXPECT_EQ(counted("calendar.event_add"), 1);

    ASSERT_TRUE(pc::setFailSaves(false));
    panel->saveNewEvent();
    EXPECT_FALSE(panel->addingEvent);
    EXPECT_FALSE(shows(ClockPanelView::notSavedText));
    ASSERT_EQ(pc::contents().events.size(), 1u);
    EXPECT_EQ(pc::contents().events[0].start, kClockPanelNow + 3600) << "the next whole hour";
    EXPECT_TRUE(shows("Dentist")) << "the rebuilt panel lists it";

    panel->pick(28);
    panel->toggleAddEvent();
    panel->eventField()->setText("Picnic");
    panel->saveNewEvent();
    EXPECT_EQ(pc::contents().events.back().start, kClockPanelNow + 2 * 86400 - 8 * 3600) << "noon of the picked day";

    Clock::useVirtual(kClockPanelNow + 3.5 * 3600); // 23:30
    open();
    panel->toggleAddEvent();
    panel->eventField()->setText("Late");
    panel->saveNewEvent();
    EXPECT_EQ(pc::contents().events.back().start, kClockPanelNow + 3 * 3600) << "23:00 of the same day";
}

TEST_F(ClockPanelTest, CopyDatePutsTheLongOrWithOptionTheNumericDateOnThePasteboard) {
    open();
    const struct Case {
        const char* modifiers;
        const char* text;
    } cases[] = {{"0", "Sunday, July 26, 2026"}, {"524288", "2026-07-26"}};
    for (const auto& c : cases) {
        ASSERT_EQ(platform::ws::WindowServer::shared().setKnob("heldModifiers", c.modifiers), "");
        panel->copyDate();
        EXPECT_EQ(platform::ui::Pasteboard::general().string(platform::ui::Pasteboard::stringType).value_or(""), c.text);
    }
    panel->pick(5);
    ASSERT_EQ(platform::ws::WindowServer::shared().setKnob("heldModifiers", "0"), "");
    panel->copyDate();
    EXPECT_EQ(platform::ui::Pasteboard::general().string(platform::ui::Pasteboard::stringType).value_or(""),
              "Sunday, July 5, 2026");
}

} // namespace
