// The calendar store: access as the app shows it, the calendars sorted and
// switched off, the events of a window sorted by start, and a new event.
#include "Orvelline/clock/CalendarStore.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Feedback.hpp"
#include "tests/clock/CalendarTestKit.hpp"

using namespace orv;
namespace pc = platform::calendar;

namespace {

class CalendarStoreTest : public caltest::CalendarTest {
protected:
    const platform::intl::Calendar utc_{"UTC", "en_US"};
    double at(int d, int h, int m = 0) const { return timetest::at(utc_, 2026, 7, d, h, m); }
};

TEST_F(CalendarStoreTest, AccessReadsAsTheAppShowsIt) {
    auto& store = CalendarStore::shared();
    EXPECT_EQ(store.access(), CalendarStore::Access::notAsked);
    struct Case {
        const char* override_;
        bool granted;
        CalendarStore::Access access;
    } cases[] = {{"normal", true, CalendarStore::Access::granted},
                 {"write-only", true, CalendarStore::Access::denied},
                 {"restricted", true, CalendarStore::Access::restricted},
                 {"normal", false, CalendarStore::Access::denied}};
    for (const auto& k : cases) {
        if (k.granted) grant();
        else deny();
        ASSERT_TRUE(pc::setStatusOverride(k.override_));
        EXPECT_EQ(store.access(), k.access) << k.override_ << " " << k.granted;
        EXPECT_EQ(store.hasAccess(), k.access == CalendarStore::Access::granted);
    }
}

TEST_F(CalendarStoreTest, CalendarsSortByTitleAndSwitchedOffOnesAreLeftOut) {
    grant();
    holds({{"w", "Work", "", true}, {"h", "Home", "", true}, {"f", "family", "", true}}, {});
    std::vector<std::string> titles;
    for (const auto& c : CalendarStore::shared().allCalendars()) titles.push_back(c.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Home", "Work", "family"}));

    platform::Defaults::standard().set(CalendarStore::disabledIDsKey,
                                       platform::Value(platform::ValueArray{platform::Value("h"), platform::Value("gone")}));
    titles.clear();
    for (const auto& c : CalendarStore::shared().enabledCalendars()) titles.push_back(c.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Work", "family"})) << "the platform's order, less the switched off";
}

TEST_F(CalendarStoreTest, EventsOfAWindowStartAtTheStartOfTodayAndComeSortedByStart) {
    grant();
    holds({{"home", "Home", "", true}, {"work", "Work", "", true}},
          {event("evening", at(26, 20), at(26, 21)), event("early", at(26, 7), at(26, 8), "work"),
           event("no-start", std::nullopt, at(26, 12)), event("tomorrow", at(27, 9), at(27, 10)),
           event("yesterday", at(25, 9), at(25, 10))});
    const double nine = at(26, 9);
    std::vector<std::string> ids;
    for (const auto& e : CalendarStore::shared().events(EventWindow::today, nine)) ids.push_back(e.identifier);
    EXPECT_EQ(ids, (std::vector<std::string>{"no-start", "early", "evening"}));
    ids.clear();
    for (const auto& e : CalendarStore::shared().events(EventWindow::next3, nine)) ids.push_back(e.identifier);
    EXPECT_EQ(ids.back(), "tomorrow");

    platform::Defaults::standard().set(CalendarStore::disabledIDsKey,
                                       platform::Value(platform::ValueArray{platform::Value("home"), platform::Value("work")}));
    const int queries = pc::queryCount();
    EXPECT_TRUE(CalendarStore::shared().events(EventWindow::next14, nine).empty());
    EXPECT_EQ(pc::queryCount(), queries) << "no calendar left: nothing is asked";
}

TEST_F(CalendarStoreTest, ANewEventLastsAnHourInTheDefaultCalendarAndAFailedSaveSaysSo) {
    auto& store = CalendarStore::shared();
    EXPECT_FALSE(store.createEvent("Lunch", at(26, 14))) << "no access, no event";
    grant();
    holds({{"ro", "Holidays", "", false}, {"home", "Home", "", true}}, {});
    ASSERT_TRUE(store.createEvent("Lunch", at(26, 14))) << "without a default, the first writable calendar";
    const auto saved = pc::contents().events;
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].calendar, "home");
    EXPECT_EQ(saved[0].title, "Lunch");
    EXPECT_EQ(saved[0].end - *saved[0].start, 3600);

    ASSERT_TRUE(pc::setFailSaves(true));
    EXPECT_FALSE(store.createEvent("Tea", at(26, 16)));
    ASSERT_TRUE(pc::setFailSaves(false));
    EXPECT_EQ(pc::contents().events.size(), 1u);
}

TEST_F(CalendarStoreTest, OpeningSettingsHandsTheCalendarsPaneToTheSystem) {
    platform::ui::feedback::resetForTests();
    CalendarStore::shared().openSettings();
    EXPECT_EQ(platform::ui::feedback::recorded(),
              std::vector<std::string>{std::string("open ") + CalendarStore::settingsURL});
    platform::ui::feedback::resetForTests();
}

} // namespace
