// The month grid, month stepping, ISO weeks, the date meta line and the
// event windows.
#include <gtest/gtest.h>

#include "Orvelline/clock/EventWindow.hpp"
#include "Orvelline/clock/MonthGrid.hpp"
#include "platform/defaults/Defaults.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;
using platform::intl::Calendar;

namespace {

int leadingBlanks(const MonthGrid& g) {
    int n = 0;
    while (n < 7 && !g.rows.front()[size_t(n)]) ++n;
    return n;
}

int days(const MonthGrid& g) {
    int n = 0;
    for (const auto& row : g.rows)
        for (const auto& cell : row)
            if (cell) {
                EXPECT_EQ(*cell, ++n) << "days run 1, 2, ... in order";
            }
    return n;
}

double utcNoon(int y, int m, int d) { return *Calendar("UTC", "en_US").date(y, m, d, 12); }

} // namespace

TEST(MonthGrid, BuildsWeeksWithIsoWeekNumbers) {
    struct Case {
        int year, month, firstWeekday, blanks, days;
        std::vector<int> weeks;
    } cases[] = {
        {2026, 7, 1, 3, 31, {27, 27, 28, 29, 30}},     {2026, 7, 2, 2, 31, {27, 28, 29, 30, 31}},
        {2026, 8, 1, 6, 31, {31, 31, 32, 33, 34, 35}}, {2026, 2, 1, 0, 28, {5, 6, 7, 8}},
        {2026, 2, 2, 6, 28, {5, 6, 7, 8, 9}},          {2024, 2, 1, 4, 29, {5, 5, 6, 7, 8}},
        {2100, 2, 1, 1, 28, {5, 5, 6, 7, 8}},          {2026, 12, 2, 1, 31, {49, 50, 51, 52, 53}},
        {2027, 1, 2, 4, 31, {53, 1, 2, 3, 4}},          {2026, 1, 1, 4, 31, {1, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        const MonthGrid g = MonthGrid::build(c.year, c.month, c.firstWeekday);
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + " first " + std::to_string(c.firstWeekday));
        ASSERT_FALSE(g.rows.empty());
        EXPECT_EQ(leadingBlanks(g), c.blanks);
        EXPECT_EQ(days(g), c.days);
        EXPECT_EQ(g.weekNumbers, c.weeks);
        for (const auto& row : g.rows) EXPECT_EQ(row.size(), 7u);
    }
    EXPECT_TRUE(MonthGrid::build(2026, 13, 1).rows.empty());
}

TEST(MonthGrid, StepsMonthsAcrossYearsWithFloorDivision) {
    using P = std::pair<int64_t, int64_t>;
    EXPECT_EQ(MonthGrid::offset(2026, 12, 1), P(2027, 1));
    EXPECT_EQ(MonthGrid::offset(2026, 1, -1), P(2025, 12));
    EXPECT_EQ(MonthGrid::offset(2026, 8, -20), P(2024, 12));
    EXPECT_EQ(MonthGrid::offset(2026, 8, 12), P(2027, 8));
    EXPECT_EQ(MonthGrid::offset(2026, 8, 0), P(2026, 8));
    EXPECT_EQ(MonthGrid::offset(0, 1, -1), P(-1, 12));
    EXPECT_EQ(MonthGrid::offset(-1, 12, 1), P(0, 1));
    for (int by = -40; by <= 40; ++by) {
        const auto [y, m] = MonthGrid::offset(2026, 7, by);
        EXPECT_FALSE(MonthGrid::build(y, m, 2).rows.empty()) << by;
    }
}

TEST(MonthGrid, IsoWeeksAndTheMetaLine) {
    struct Case {
        int y, m, d, week;
    } weeks[] = {{2026, 1, 1, 1}, {2021, 1, 1, 53}, {2023, 1, 1, 52}, {2026, 12, 31, 53}, {2026, 7, 26, 30}};
    for (const auto& c : weeks) EXPECT_EQ(isoWeek(utcNoon(c.y, c.m, c.d)), c.week) << c.y << "-" << c.m << "-" << c.d;

    const Calendar utc("UTC", "en_US");
    const double aug30 = utcNoon(2026, 8, 30);
    EXPECT_EQ(dateMetaLine(aug30, std::nullopt, utc), "ISO week 35 \u00B7 Day 242 \u00B7 Q3");
    EXPECT_EQ(dateMetaLine(utcNoon(2027, 1, 1), std::nullopt, utc), "ISO week 53 \u00B7 Day 1 \u00B7 Q1");
    EXPECT_EQ(dateMetaLine(utcNoon(2026, 1, 1), std::nullopt, utc), "ISO week 1 \u00B7 Day 1 \u00B7 Q1");
    struct Rel {
        int daysFromReference;
        const char* tail;
    } rel[] = {{1, " \u00B7 tomorrow"}, {12, " \u00B7 in 12 days"}, {-1, " \u00B7 yesterday"}, {-3, " \u00B7 3 days ago"},
               {0, ""}};
    for (const auto& r : rel)
        EXPECT_EQ(dateMetaLine(aug30, aug30 - r.daysFromReference * 86400.0 + 3600, utc),
                  std::string("ISO week 35 \u00B7 Day 242 \u00B7 Q3") + r.tail)
            << r.daysFromReference;

    // Where the local date is already Monday, the week is Monday's, as the
    // day and quarter are.
    const Calendar tokyo("Asia/Tokyo", "en_US");
    const double sundayLateUtc = *utc.date(2026, 7, 26, 23, 30);
    EXPECT_EQ(dateMetaLine(sundayLateUtc, std::nullopt, tokyo), "ISO week 31 \u00B7 Day 208 \u00B7 Q3");
}

TEST(EventWindow, CasesLabelsStoredValueAndRanges) {
    std::vector<std::string> labels;
    for (auto c : EventWindow::allCases) labels.push_back(EventWindow(c).label());
    EXPECT_EQ(labels, (std::vector<std::string>{"Today", "Next 3 Days", "Next 5 Days", "Next 7 Days", "Next 14 Days"}));
    EXPECT_FALSE(EventWindow::fromRaw(4));
    auto& d = platform::Defaults::standard();
    struct Stored {
        std::optional<platform::Value> value;
        EventWindow::Case window;
    } stored[] = {{platform::Value(14), EventWindow::next14}, {platform::Value(4), EventWindow::next7},
                  {platform::Value("3"), EventWindow::next7}, {std::nullopt, EventWindow::next7},
                  {platform::Value(0), EventWindow::today}};
    for (const auto& s : stored) {
        if (s.value) d.set(EventWindow::defaultsKey, *s.value);
        else d.remove(EventWindow::defaultsKey);
        EXPECT_EQ(EventWindow::current(), EventWindow(s.window)) << (s.value ? s.value->describe() : "absent");
    }
    d.remove(EventWindow::defaultsKey);

    const Calendar utc("UTC", "en_US");
    const double noon = utcNoon(2026, 7, 26);
    const auto [start, end] = EventWindow(EventWindow::today).range(noon, utc);
    EXPECT_EQ(start, noon - 12 * 3600);
    EXPECT_EQ(end - start, 86400);
    const auto [s3, e3] = EventWindow(EventWindow::next3).range(noon, utc);
    EXPECT_EQ(e3 - s3, 4 * 86400);
    // New York's clocks go back on 1 November 2026: a day of 25 hours.
    const Calendar ny = timetest::newYork();
    const auto [sn, en] = EventWindow(EventWindow::next3).range(timetest::at(ny, 2026, 10, 30, 15), ny);
    EXPECT_EQ(en - sn, 4 * 86400 + 3600);
}

TEST(CalendarSwitches, WrongTypesReadAsTheDefaults) {
    auto& d = platform::Defaults::standard();
    EXPECT_TRUE(CalendarSwitches::showsCalendar());
    EXPECT_FALSE(CalendarSwitches::showsWeekNumbers());
    EXPECT_EQ(CalendarSwitches::firstWeekday(), 1);
    d.set(CalendarSwitches::enabledKey, platform::Value("no"));
    d.set(CalendarSwitches::weekNumbersKey, platform::Value(true));
    d.set(CalendarSwitches::firstWeekdayKey, platform::Value(true));
    EXPECT_TRUE(CalendarSwitches::showsCalendar());
    EXPECT_TRUE(CalendarSwitches::showsWeekNumbers());
    EXPECT_EQ(CalendarSwitches::firstWeekday(), 1);
    d.set(CalendarSwitches::enabledKey, platform::Value(false));
    d.set(CalendarSwitches::firstWeekdayKey, platform::Value(2));
    EXPECT_FALSE(CalendarSwitches::showsCalendar());
    EXPECT_EQ(CalendarSwitches::firstWeekday(), 2);
    for (const char* k : {CalendarSwitches::enabledKey, CalendarSwitches::weekNumbersKey, CalendarSwitches::firstWeekdayKey})
        d.remove(k);
}
