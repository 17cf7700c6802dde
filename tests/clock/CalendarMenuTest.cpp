// The calendar menu section: switched off, never asked, denied, and the
// events listed under full access.
#include "Orvelline/clock/CalendarMenu.hpp"
#include "Orvelline/clock/MonthGridView.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "tests/clock/CalendarTestKit.hpp"

using namespace orv;
namespace pc = platform::calendar;

namespace {

class CalendarMenuTest : public caltest::CalendarTest {
protected:
    const platform::intl::Calendar utc_{"UTC", "en_US"};
    // Monday 14 September 2026, 09:00 UTC.
    const double now_ = timetest::at(utc_, 2026, 9, 14, 9);
    int requests_ = 0, settings_ = 0;

    std::vector<std::string> section(platform::ui::Menu& menu) {
        CalendarMenu::append(menu, [this] { ++requests_; }, [this] { ++settings_; }, now_);
        std::vector<std::string> titles;
        for (const auto& i : menu.items()) titles.push_back(i->isSeparator() ? "-" : i->view ? "[grid]" : i->title);
        return titles;
    }
    std::vector<std::string> section() {
        platform::ui::Menu menu;
        return section(menu);
    }
};

using Titles = std::vector<std::string>;

TEST_F(CalendarMenuTest, SwitchedOffLeavesTheMenuAsItWas) {
    platform::Defaults::standard().set(CalendarSwitches::enabledKey, platform::Value(false));
    platform::ui::Menu menu;
    menu.addItem("Quit");
    EXPECT_EQ(section(menu), Titles{"Quit"});
}

TEST_F(CalendarMenuTest, NeverAskedInvitesTheRequest) {
    platform::ui::Menu menu;
    EXPECT_EQ(section(menu), (Titles{"-", "September 2026", "[grid]", "-", "Show your events here",
                                     APP_NAME + " needs access to your calendars to list them."}));
    auto* grid = dynamic_cast<MonthGridView*>(menu.item(2)->view.get());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->grid, MonthGrid::build(2026, 9, 1));
    EXPECT_FALSE(grid->onPick);
    EXPECT_FALSE(menu.item(1)->isEnabled());
    EXPECT_TRUE(menu.item(4)->isEnabled());
    EXPECT_FALSE(menu.item(5)->isEnabled());
    for (const auto& i : menu.items()) EXPECT_TRUE(i->keyEquivalent.empty());
    menu.item(4)->perform();
    EXPECT_EQ(requests_, 1);
    EXPECT_EQ(settings_, 0);
}

TEST_F(CalendarMenuTest, TheSwitchesShapeTheGrid) {
    auto& d = platform::Defaults::standard();
    d.set(CalendarSwitches::firstWeekdayKey, platform::Value(2));
    d.set(CalendarSwitches::weekNumbersKey, platform::Value(true));
    platform::ui::Menu menu;
    section(menu);
    auto* grid = dynamic_cast<MonthGridView*>(menu.item(2)->view.get());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->firstWeekday, 2);
    EXPECT_TRUE(grid->showWeekNumbers);
    EXPECT_EQ(grid->grid, MonthGrid::build(2026, 9, 2));
}

TEST_F(CalendarMenuTest, WithoutFullAccessOffersTheSettingsPane) {
    for (const char* status : {"normal", "write-only", "restricted"}) {
        if (std::string(status) == "normal") deny();
        ASSERT_TRUE(pc::setStatusOverride(status));
        platform::ui::Menu menu;
        EXPECT_EQ(section(menu).back(), "Allow Calendar access in System Settings\u2026") << status;
        menu.items().back()->perform();
    }
    EXPECT_EQ(settings_, 3);
    EXPECT_EQ(requests_, 0);
}

TEST_F(CalendarMenuTest, WithAccessListsTheWindowsEvents) {
    grant();
    holds({{"home", "Home", "#3366CC", true}}, {});
    EXPECT_EQ(section(), (Titles{"-", "September 2026", "[grid]", "-", "Next 7 Days", "No events"}));

    pc::Event allDay = event("Harvest fair", timetest::at(utc_, 2026, 9, 14), timetest::at(utc_, 2026, 9, 15));
    allDay.allDay = true;
    pc::Event untitled = event("", timetest::at(utc_, 2026, 9, 14, 16, 30), timetest::at(utc_, 2026, 9, 14, 17));
    untitled.title.reset();
    pc::Event noStart = event("Loose end", std::nullopt, timetest::at(utc_, 2026, 9, 14, 12));
    holds({{"home", "Home", "#3366CC", true}},
          {event("Dentist", timetest::at(utc_, 2026, 9, 16, 15), timetest::at(utc_, 2026, 9, 16, 16)), untitled,
           allDay, noStart});
    platform::ui::Menu menu;
    const Titles titles = section(menu);
    EXPECT_EQ(Titles(titles.begin() + 4, titles.end()),
              (Titles{"Next 7 Days", "Mon 14  all day   Harvest fair", "12:00\u202fAM   Loose end",
                      "4:30\u202fPM   (no title)", "Wed 16  3:00\u202fPM   Dentist"}));
    for (size_t i = 5; i < menu.numberOfItems(); ++i) {
        ASSERT_TRUE(menu.item(i)->image) << i;
        EXPECT_EQ(menu.item(i)->image->size(), (platform::Size{8, 8}));
        EXPECT_FALSE(menu.item(i)->isEnabled());
    }
}

TEST_F(CalendarMenuTest, MoreThanTwelveEventsAreCounted) {
    grant();
    for (int n : {12, 15}) {
        std::vector<pc::Event> events;
        for (int i = 0; i < n; ++i)
            events.push_back(event("e" + std::to_string(i), timetest::at(utc_, 2026, 9, 15, i), timetest::at(utc_, 2026, 9, 15, i, 30)));
        holds({{"home", "Home", "", true}}, events);
        const Titles titles = section();
        EXPECT_EQ(titles.size(), 5u + 12u + (n > 12 ? 1u : 0u)) << n;
        if (n > 12) EXPECT_EQ(titles.back(), "and 3 more");
        else EXPECT_EQ(titles.back(), "Tue 15  11:00\u202fAM   e11");
    }
}

} // namespace
