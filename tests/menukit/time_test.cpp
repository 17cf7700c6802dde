// The kit's time-of-day helpers against case tables, on ordinary days and
// on days the clocks change, with the process's zone and locale pinned to
// values that must not show through.
#include <gtest/gtest.h>

#include <unordered_set>

#include "QVMenuKit/Time.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;
using namespace timetest;

namespace {

class Time : public ::testing::Test {
protected:
    PinnedDefaults pinned;
};

TEST_F(Time, ParseReadsTypedTimes) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"", std::nullopt}, {"   ", std::nullopt}, {".", std::nullopt}, {"am", std::nullopt},
        {"noon", 720}, {"NOON", 720}, {"no.on", 720}, {"  noon ", 720}, {"midnight", 0},
        {"12am", 0}, {"12:30 a.m.", 30}, {"12pm", 720}, {"12", 720}, {"7p", 1140}, {"7 PM", 1140},
        {"9", 540}, {"0", 0}, {"00:00", 0}, {"930", 570}, {"0930", 570}, {"9:30", 570}, {"9.30", 570},
        {"9 30", 570}, {"9:30 P.M.", 1290}, {"9\u00a030pm", 1290}, {"9\t30\n", 570}, {"123", 83},
        {"23:59", 1439}, {"9:5", 545}, {"11:59pm", 1439},
        // Refusals.
        {"24", std::nullopt}, {"2400", std::nullopt}, {"13pm", std::nullopt}, {"0am", std::nullopt},
        {"9:60", std::nullopt}, {"960", std::nullopt}, {"12:345", std::nullopt}, {"9:", std::nullopt},
        {":30", std::nullopt}, {"1:2:3", std::nullopt}, {"9:30:00", std::nullopt}, {"12345", std::nullopt},
        {"+9", std::nullopt}, {"-9", std::nullopt}, {"\u0669:30", std::nullopt}, {"\uff19:30", std::nullopt},
        {"nine", std::nullopt}, {"pm", std::nullopt}, {"9:30xm", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(QVTime::parse(text), want) << '"' << text << '"';
}

TEST_F(Time, FormatWritesTwelveHourText) {
    const std::pair<int, const char*> cases[] = {{0, "12am"},     {45, "12:45am"},  {540, "9am"},   {570, "9:30am"},
                                                 {605, "10:05am"}, {720, "12pm"},    {1290, "9:30pm"}, {1439, "11:59pm"},
                                                 {1440, "12am"},   {1500, "1am"}};
    for (const auto& [minutes, want] : cases) EXPECT_EQ(QVTime::format(minutes), want) << minutes;
    for (int m = 0; m < 1440; ++m) ASSERT_EQ(QVTime::parse(QVTime::format(m)), m) << m;
}

std::vector<std::string> labels(const std::vector<QVTime::Slot>& s) {
    std::vector<std::string> out;
    for (auto& x : s) out.push_back(x.label);
    return out;
}

TEST_F(Time, SlotsOfAnOrdinaryDay) {
    const Calendar ny = newYork();
    const double day = at(ny, 2024, 6, 12, 15, 20);
    auto all = QVTime::slots(day, ny, 15, 0, 1439, std::nullopt);
    ASSERT_EQ(all.size(), 96u);
    EXPECT_EQ(all.front().label, "12am");
    EXPECT_EQ(all[1].label, "12:15am");
    EXPECT_EQ(all.back().label, "11:45pm");
    EXPECT_EQ(all.front().date, at(ny, 2024, 6, 12));
    EXPECT_EQ(all[42].minutes, 630);
    EXPECT_EQ(all[42].date, at(ny, 2024, 6, 12, 10, 30));

    const struct {
        int step, lo, hi;
        std::vector<std::string> want;
    } windows[] = {
        {15, 10, 60, {"12:15am", "12:30am", "12:45am", "1am"}},
        {30, 1380, 2000, {"11pm", "11:30pm"}},
        {15, 600, 500, {}},
        {0, 0, 1439, {}},
        {-5, 0, 1439, {}},
        {45, -100, 100, {"12am", "12:45am", "1:30am"}},
    };
    for (const auto& w : windows)
        EXPECT_EQ(labels(QVTime::slots(day, ny, w.step, w.lo, w.hi, std::nullopt)), w.want) << w.step << " " << w.lo;
    EXPECT_EQ(QVTime::slots(day, ny, 15, 0, 2000, std::nullopt).size(), 96u);

    // Within: both ends included.
    auto kept = QVTime::slots(day, ny, 15, 0, 1439, QVDateRange{at(ny, 2024, 6, 12, 9), at(ny, 2024, 6, 12, 10)});
    EXPECT_EQ(labels(kept), (std::vector<std::string>{"9am", "9:15am", "9:30am", "9:45am", "10am"}));
}

TEST_F(Time, SlotsOnTheDayTheClocksGoForward) {
    const Calendar ny = newYork();
    auto s = QVTime::slots(at(ny, 2024, 3, 10, 12), ny, 15, 0, 1439, std::nullopt);
    ASSERT_EQ(s.size(), 92u);
    for (auto& x : s) {
        EXPECT_TRUE(x.minutes < 120 || x.minutes >= 180) << x.label;
        EXPECT_EQ(x.label, QVTime::format(x.minutes)); // no abbreviations
    }
    EXPECT_EQ(s[7].label, "1:45am");
    EXPECT_EQ(s[8].label, "3am");
    EXPECT_EQ(s[8].date - s[7].date, 15 * 60);
}

TEST_F(Time, SlotsOnTheDayTheClocksGoBack) {
    const Calendar ny = newYork();
    auto s = QVTime::slots(at(ny, 2024, 11, 3, 12), ny, 15, 0, 1439, std::nullopt);
    ASSERT_EQ(s.size(), 100u);
    std::vector<std::string> got;
    for (size_t i = 3; i < 14; ++i) got.push_back(s[i].label);
    EXPECT_EQ(got, (std::vector<std::string>{"12:45am", "1am EDT", "1:15am EDT", "1:30am EDT", "1:45am EDT", "1am EST",
                                             "1:15am EST", "1:30am EST", "1:45am EST", "2am", "2:15am"}));
    for (size_t i = 1; i < s.size(); ++i) EXPECT_LT(s[i - 1].date, s[i].date);
    EXPECT_EQ(s[8].date - s[7].date, 15 * 60); // 1:45 EDT to 1:00 EST
    std::unordered_set<QVTime::Slot> distinct(s.begin(), s.end());
    EXPECT_EQ(distinct.size(), s.size());

    // Keeping only the later reading of 1:00 leaves it without the zone's name.
    auto later = QVTime::slots(at(ny, 2024, 11, 3, 12), ny, 15, 60, 75,
                               QVDateRange{*QVTime::combine(at(ny, 2024, 11, 3), 75, ny, false), at(ny, 2024, 11, 4)});
    EXPECT_EQ(labels(later), (std::vector<std::string>{"1:15am EDT", "1am", "1:15am EST"}));
}

TEST_F(Time, SlotsWhereTheDayDoesNotStartAtMidnight) {
    const Calendar cl = santiago();
    const double day = at(cl, 2024, 9, 8, 12);
    EXPECT_EQ(cl.component(platform::intl::CalendarField::hour, cl.startOfDay(day)), 1);
    auto s = QVTime::slots(day, cl, 15, 0, 1439, std::nullopt);
    ASSERT_EQ(s.size(), 92u);
    EXPECT_EQ(s.front().label, "1am");
    EXPECT_EQ(s.front().date, cl.startOfDay(day));

    // The evening the clocks go back at midnight: 11pm to 11:45pm twice, at the end of the day.
    auto back = QVTime::slots(at(cl, 2024, 4, 6, 12), cl, 15, 1380, 1439, std::nullopt);
    ASSERT_EQ(back.size(), 8u);
    EXPECT_EQ(back[0].label.rfind("11pm ", 0), 0u) << back[0].label;
    EXPECT_NE(back[0].label, back[4].label);
    EXPECT_EQ(back[4].label.rfind("11pm ", 0), 0u) << back[4].label;
    EXPECT_EQ(back[4].date - back[3].date, 15 * 60);
}

TEST_F(Time, CombinePlacesWallTimesStrictly) {
    const Calendar ny = newYork(), cl = santiago();
    const struct {
        const Calendar* cal;
        double day;
        int minutes;
        bool exists, twice;
    } cases[] = {
        {&ny, at(ny, 2024, 6, 12, 18), 570, true, false},
        {&ny, at(ny, 2024, 3, 10, 18), 150, false, false},   // 2:30 skipped
        {&ny, at(ny, 2024, 3, 10, 18), 180, true, false},    // 3:00 exists
        {&ny, at(ny, 2024, 11, 3, 18), 90, true, true},      // 1:30 twice
        {&ny, at(ny, 2024, 11, 3, 18), 120, true, false},    // 2:00 once
        {&cl, at(cl, 2024, 9, 8, 18), 0, false, false},      // midnight skipped
        {&cl, at(cl, 2024, 9, 8, 18), 30, false, false},
        {&cl, at(cl, 2024, 9, 8, 18), 60, true, false},
        {&cl, at(cl, 2024, 4, 6, 10), 1410, true, true},     // 23:30 twice
        {&ny, at(ny, 2024, 6, 12, 18), 1440, false, false},  // past the day
        {&ny, at(ny, 2024, 6, 12, 18), -1, false, false},
    };
    for (const auto& c : cases) {
        auto first = QVTime::combine(c.day, c.minutes, *c.cal, false);
        auto later = QVTime::combine(c.day, c.minutes, *c.cal, true);
        EXPECT_EQ(first.has_value(), c.exists) << c.minutes;
        EXPECT_EQ(later.has_value(), c.exists) << c.minutes;
        if (!first || !later) continue;
        EXPECT_EQ(*first != *later, c.twice) << c.minutes;
        if (c.twice) {
            EXPECT_EQ(*later - *first, 3600);
        }
        EXPECT_TRUE(c.cal->isSameDay(*first, c.day));
        EXPECT_EQ(*c.cal->component(platform::intl::CalendarField::hour, *first) * 60 +
                      *c.cal->component(platform::intl::CalendarField::minute, *first),
                  c.minutes);
    }
    EXPECT_EQ(QVTime::combine(at(ny, 2024, 6, 12, 18), 570, ny), at(ny, 2024, 6, 12, 9, 30));
}

TEST_F(Time, KeepTimeMovesTheTimeOfDay) {
    const Calendar ny = newYork(), cl = santiago();
    const double june20 = at(ny, 2024, 6, 20, 1);
    EXPECT_EQ(QVTime::keepTime(std::nullopt, june20, ny), at(ny, 2024, 6, 20));
    EXPECT_EQ(QVTime::keepTime(june20 + 0.25, june20 + 3600, ny), june20 + 0.25);
    const double source = at(ny, 2024, 6, 12, 9, 30, 15) + 0.5;
    EXPECT_DOUBLE_EQ(QVTime::keepTime(source, june20, ny), at(ny, 2024, 6, 20, 9, 30, 15) + 0.5);
    // Onto a day whose 2:30 is skipped: the calendar reads it as 3:30 daylight time.
    const double twoThirty = at(ny, 2024, 6, 12, 2, 30, 5) + 0.5;
    const double moved = QVTime::keepTime(twoThirty, at(ny, 2024, 3, 10, 12), ny);
    EXPECT_EQ(moved, at(ny, 2024, 3, 10, 3, 30, 5));
    // Onto a day where 1:30 occurs twice: the earlier.
    EXPECT_EQ(QVTime::keepTime(at(ny, 2024, 6, 12, 1, 30), at(ny, 2024, 11, 3, 12), ny),
              *QVTime::combine(at(ny, 2024, 11, 3), 90, ny, false));
    // Midnight onto the Santiago day that starts at 1:00.
    EXPECT_EQ(QVTime::keepTime(at(cl, 2024, 9, 1, 0, 30), at(cl, 2024, 9, 8, 12), cl), at(cl, 2024, 9, 8, 1, 30));
}

TEST_F(Time, DatesAreEnglishUnlessALocaleIsGiven) {
    const Calendar ny = newYork();
    const double t = at(ny, 2024, 3, 5, 21, 30);
    EXPECT_EQ(QVTime::formatDate(t, ny), "Mar 5, 2024");
    EXPECT_EQ(QVTime::describe(t, ny), "Mar 5, 2024 9:30pm");
    EXPECT_EQ(QVTime::describe(at(ny, 2024, 3, 5), ny), "Mar 5, 2024 12am");
    EXPECT_EQ(QVTime::formatDate(t, ny, "de_DE"), "5. M\u00e4rz 2024");
    EXPECT_EQ(QVTime::formatDate(t, ny, "en_GB"), "5 Mar 2024");
    // The day is the calendar's: 9:30pm in New York is already the 6th in Tokyo.
    EXPECT_EQ(QVTime::formatDate(t, Calendar("Asia/Tokyo", "en_US")), "Mar 6, 2024");
    // A calendar of the defaults follows the pinned zone.
    EXPECT_EQ(Calendar().timeZone(), "Asia/Kolkata");
    EXPECT_EQ(Calendar().locale(), "de_DE");
}

} // namespace
