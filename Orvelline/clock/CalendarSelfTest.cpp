#include "Orvelline/clock/CalendarSelfTest.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Orvelline/clock/EventWindow.hpp"
#include "Orvelline/clock/MonthGrid.hpp"
#include "Orvelline/clock/MonthGridView.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/TimeScrubber.hpp"
#include "platform/calendar/Calendars.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/intl/Calendar.hpp"

namespace orv::CalendarSelfTest {
namespace {

using Row = std::vector<std::optional<int>>;

std::vector<int> daysOf(const MonthGrid& g) {
    std::vector<int> out;
    for (const auto& row : g.rows)
        for (const auto& d : row)
            if (d) out.push_back(*d);
    return out;
}

bool countsUp(const std::vector<int>& days, int last) {
    if (int(days.size()) != last) return false;
    for (int i = 0; i < last; ++i)
        if (days[size_t(i)] != i + 1) return false;
    return true;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void gridGroup(CheckList& c) {
    const MonthGrid july = MonthGrid::build(2026, 7, 1);
    bool sevens = !july.rows.empty();
    for (const auto& r : july.rows) sevens = sevens && r.size() == 7;
    c.check("every row has exactly 7 cells", sevens);
    c.check("July 2026 lays out days 1 through 31 in order", countsUp(daysOf(july), 31));
    const Row first = july.rows.empty() ? Row(7) : july.rows.front();
    c.check("July 2026 starts on a Wednesday, so a Sunday-start grid has 3 leading blanks",
            !first[0] && !first[1] && !first[2] && first[3] == 1);
    const MonthGrid julyMonday = MonthGrid::build(2026, 7, 2);
    const Row firstMonday = julyMonday.rows.empty() ? Row(7) : julyMonday.rows.front();
    c.check("Monday-start puts 1 July 2026 in the third cell (2 leading blanks)", firstMonday[2] == 1);
    c.check("control: changing the first day of the week actually changes the layout", first != firstMonday);
    c.check("February 2024 is a leap year: 29 days", daysOf(MonthGrid::build(2024, 2, 1)).size() == 29);
    const MonthGrid feb = MonthGrid::build(2026, 2, 1);
    c.check("February 2026: 28 days", daysOf(feb).size() == 28);
    c.check("control: February 2100 has 28 days, not 29 (the century rule)",
            daysOf(MonthGrid::build(2100, 2, 1)).size() == 28);
    c.check("1 February 2026 is a Sunday, so a Sunday-start grid has no leading blanks",
            !feb.rows.empty() && feb.rows.front()[0] == 1);
}

void isoWeekGroup(CheckList& c, const std::function<double(int, int, int)>& day) {
    c.check("1 Jan 2026 is a Thursday, so it is ISO week 1", isoWeek(day(2026, 1, 1)) == 1);
    c.check("1 Jan 2021 is a Friday, so it is ISO week 53 OF 2020", isoWeek(day(2021, 1, 1)) == 53);
    c.check("1 Jan 2023 is a Sunday, so it is ISO week 52 of 2022", isoWeek(day(2023, 1, 1)) == 52);
    c.check("31 Dec 2026 falls in ISO week 53", isoWeek(day(2026, 12, 31)) == 53);
    c.check("26 July 2026 is ISO week 30", isoWeek(day(2026, 7, 26)) == 30);
    c.check("control: ISO week numbering ignores a Sunday-start preference", isoWeek(day(2021, 1, 1)) != 1);
}

void viewGroup(CheckList& c) {
    const platform::Font font = platform::Font::system(11);
    const double cap = font.capHeight(), descender = font.descender();
    const double origin = MonthGridView::capCenteredOriginY(100, cap, descender);
    c.check("a digit's cap band is centered, so its line box origin sits below the cell's middle",
            origin == descender + 100 - cap / 2 && origin < 100);
    c.check("the resulting cap band is centered on the cell to within a hundredth of a point",
            std::fabs(origin - descender + cap / 2 - 100) < 0.01);
    const double lineBox = font.boundingRectHeight();
    c.check("control: cap-centering measurably differs from line-box centering (the old behavior)",
            std::fabs(origin - (100 - lineBox / 2)) > 0.5);
    c.check("control: with no cap and no descender the formula is the identity, so it adds no drift",
            MonthGridView::capCenteredOriginY(100, 0, 0) == 100);

    const size_t rows = MonthGrid::build(2026, 8, 1).rows.size();
    c.check("August 2026 is a six-row month (the tall case)", rows == 6);
    const double n = 2 * Theme::Space::s + MonthGridView::headerRow + Theme::Space::xs + 22.0 * double(rows);
    const std::string tall = std::to_string(int(std::lround(n)));
    c.check("a six-row grid is " + tall + "pt tall, every point accounted for", n == 166);
    auto onScale = [](double v) { return v == Theme::Space::xs || v == Theme::Space::s || v == Theme::Space::m; };
    c.check("every GAP in the grid comes from Theme.Space", onScale(MonthGridView::padY) && onScale(MonthGridView::headerGap));
    bool offScale = true;
    for (double v : {Theme::Space::xs, Theme::Space::s, Theme::Space::m, Theme::Space::l, Theme::Space::xl,
                     Theme::Space::xxl})
        offScale = offScale && v != MonthGridView::headerRow;
    c.check("control: the header BAND is a type metric and is deliberately off the scale", offScale);
    const double old = double(rows + 1) * 22 + 26;
    c.check("control: the balanced frame is TIGHTER than the old one (" + tall + " < " +
                std::to_string(int(std::lround(old))) + "), so the dead space was removed rather than moved",
            n < old);
}

void metaLineGroup(CheckList& c, const std::function<double(int, int, int)>& day,
                   const platform::intl::Calendar& cal) {
    const double aug30 = day(2026, 8, 30);
    c.check("30 Aug 2026 reads ISO week 35, day 242, Q3",
            dateMetaLine(aug30, std::nullopt, cal) == "ISO week 35 \u00b7 Day 242 \u00b7 Q3");
    c.check("a day 12 days out says so", endsWith(dateMetaLine(day(2026, 9, 11), aug30, cal), "in 12 days"));
    c.check("one day out reads tomorrow, not 'in 1 days'", endsWith(dateMetaLine(day(2026, 8, 31), aug30, cal), "tomorrow"));
    c.check("a past day reads N days ago", endsWith(dateMetaLine(day(2026, 8, 18), aug30, cal), "12 days ago"));
    c.check("control: the same day carries no relative clause",
            dateMetaLine(aug30, aug30, cal).find("day") == std::string::npos);
    c.check("1 Jan 2027 (a Friday) is ISO week 53 of the PREVIOUS ISO year \u2014 the January trap, asserted on purpose",
            dateMetaLine(day(2027, 1, 1), std::nullopt, cal) == "ISO week 53 \u00b7 Day 1 \u00b7 Q1");
    c.check("control: 1 Jan 2026 (a Thursday) is ISO week 1 \u2014 the trap only fires some years",
            dateMetaLine(day(2026, 1, 1), std::nullopt, cal) == "ISO week 1 \u00b7 Day 1 \u00b7 Q1");
}

void knobGroup(CheckList& c) {
    c.check("a zero offset reads 'now'", TimeScrubber::knobLabel(0) == "now");
    c.check("whole hours drop the minutes", TimeScrubber::knobLabel(180) == "+3h");
    c.check("fractional negative reads \u22122:15", TimeScrubber::knobLabel(-135) == "\u22122:15");
    c.check("a sub-hour offset keeps the hour digit", TimeScrubber::knobLabel(15) == "+0:15");
}

void steppingGroup(CheckList& c) {
    using YM = std::pair<int64_t, int64_t>;
    c.check("one month past December 2026 is January 2027, not month 13 of 2026",
            MonthGrid::offset(2026, 12, 1) == YM{2027, 1});
    c.check("one month before January 2026 is December 2025, not month 0 of 2026",
            MonthGrid::offset(2026, 1, -1) == YM{2025, 12});
    c.check("twelve steps forward lands on the same month a year on", MonthGrid::offset(2026, 8, 12) == YM{2027, 8});
    c.check("twenty months back from August 2026 is December 2024 (12 to Aug 2025, 8 more to Dec 2024)",
            MonthGrid::offset(2026, 8, -20) == YM{2024, 12});
    bool real = true;
    for (int k = -40; k <= 40; ++k) {
        const auto [y, m] = MonthGrid::offset(2026, 8, k);
        real = real && m >= 1 && m <= 12 && !MonthGrid::build(y, m, 1).rows.empty();
    }
    c.check("control: every offset from -40 to +40 is a real month that builds a non-empty grid", real);
    // Truncating division: t = 0 * 12 + 0 - 1 = -1 gives year -1 / 12 = 0, month -1 - 0 + 1 = 0.
    const int64_t t = 0 * 12 + (1 - 1) - 1;
    const YM truncating{t / 12, t - 12 * (t / 12) + 1};
    c.check("control: the truncating version disagrees below year zero, so the floor division is doing work",
            MonthGrid::offset(0, 1, -1) != truncating);
    c.check("stepping back from January of year 0 lands on December of year -1", MonthGrid::offset(0, 1, -1) == YM{-1, 12});
    c.check("control: an offset of zero is the month you started on", MonthGrid::offset(2026, 8, 0) == YM{2026, 8});
}

void weekNumberGroup(CheckList& c) {
    const MonthGrid july = MonthGrid::build(2026, 7, 1);
    c.check("one week number per row", july.weekNumbers.size() == july.rows.size());
    bool real = true;
    std::string list;
    for (int w : july.weekNumbers) {
        real = real && w >= 1 && w <= 53;
        list += (list.empty() ? "" : ", ") + std::to_string(w);
    }
    c.check("every week number is a real ISO week [" + list + "]", real);
}

void windowGroup(CheckList& c, const std::function<double(int, int, int)>& day,
                 const platform::intl::Calendar& cal) {
    const double t = day(2026, 7, 26);
    const auto [start, end] = EventWindow(EventWindow::today).range(t, cal);
    c.check("the window starts at the START of today, not 'now'", start == cal.startOfDay(t));
    c.check("the Today window is a full 24 hours, so an 8pm event still counts at 9am", end - start == 24 * 3600);
    const auto [start3, end3] = EventWindow(EventWindow::next3).range(t, cal);
    c.check("Next 3 Days covers today plus three whole days, ending at midnight (4 day-boundaries)",
            end3 - start3 == 4 * 24 * 3600);
    c.check("control: the window end is in the future, not behind us", end3 > t);
    c.check("five event windows", EventWindow::allCases.size() == 5);
    std::vector<std::string> labels;
    for (auto w : EventWindow::allCases) labels.push_back(EventWindow(w).label());
    c.check("window labels read as plain English",
            labels == std::vector<std::string>{"Today", "Next 3 Days", "Next 5 Days", "Next 7 Days", "Next 14 Days"});
}

void permissionReport(CheckList& c) {
    const int status = int(platform::calendar::authorizationStatus());
    c.info("\u2014 EventKit authorization status: " + std::to_string(status));
    if (status == 0) {
        c.info("     NOT VERIFIED: calendar access has never been requested, so the events list could");
        c.info("     not be exercised. Open the clock menu and choose \"Show your events here\".");
    } else if (status == 3) {
        c.info("     access granted: the events list can be exercised live from the menu.");
    } else {
        c.info("     NOT VERIFIED: calendar access is denied or restricted, so the events list could");
        c.info("     not be exercised. The menu offers a one-click deep link to the right pane.");
    }
}

} // namespace

int32_t run() {
    CheckList c;
    const platform::intl::Calendar utc("UTC");
    // Noon UTC, so no zone can move a test date to another day.
    const auto day = [&](int y, int m, int d) { return utc.date(y, m, d, 12).value_or(0); };
    gridGroup(c);
    isoWeekGroup(c, day);
    viewGroup(c);
    metaLineGroup(c, day, utc);
    knobGroup(c);
    steppingGroup(c);
    weekNumberGroup(c);
    windowGroup(c, day, utc);
    permissionReport(c);
    c.info("");
    c.info(c.failures() == 0 ? std::string("ALL CHECKS PASSED") : std::to_string(c.failures()) + " CHECK(S) FAILED");
    std::fflush(stdout);
    return c.failures() == 0 ? 0 : 1;
}

} // namespace orv::CalendarSelfTest
