#include "Orvelline/clock/MonthGrid.hpp"

#include <climits>

namespace orv {
namespace {

using platform::intl::Calendar;
using platform::intl::CalendarField;

Calendar utcCalendar(int firstWeekday) {
    Calendar cal("UTC", "en_US_POSIX");
    cal.setFirstWeekday(firstWeekday);
    return cal;
}

// The ISO week of a day given by its year, month and day, taken at noon UTC.
std::optional<int> isoWeekOfDay(int year, int month, int day) {
    const auto noon = utcCalendar(1).date(year, month, day, 12);
    return noon ? platform::intl::isoWeekOfYear(*noon) : std::nullopt;
}

} // namespace

MonthGrid MonthGrid::build(int64_t year, int64_t month, int firstWeekday) {
    if (firstWeekday < 1 || firstWeekday > 7) firstWeekday = 1;
    MonthGrid grid{year, month, {}, {}};
    if (month < 1 || month > 12 || year < INT_MIN / 2 || year > INT_MAX / 2) return grid;
    const Calendar cal = utcCalendar(firstWeekday);
    const auto first = cal.date(int(year), int(month), 1, 12);
    if (!first) return grid;
    const auto length = cal.daysInMonth(*first);
    const auto weekday = cal.component(CalendarField::weekday, *first);
    if (!length || !weekday) return grid;
    std::vector<std::optional<int>> cells((*weekday - firstWeekday + 7) % 7);
    for (int d = 1; d <= *length; ++d) cells.push_back(d);
    while (cells.size() % 7) cells.push_back(std::nullopt);
    for (size_t i = 0; i < cells.size(); i += 7) {
        std::vector<std::optional<int>> row(cells.begin() + long(i), cells.begin() + long(i) + 7);
        int week = 0;
        for (const auto& cell : row)
            if (cell) {
                week = isoWeekOfDay(int(year), int(month), *cell).value_or(0);
                break;
            }
        grid.rows.push_back(std::move(row));
        grid.weekNumbers.push_back(week);
    }
    return grid;
}

std::pair<int64_t, int64_t> MonthGrid::offset(int64_t year, int64_t month, int64_t by) {
    const int64_t t = year * 12 + (month - 1) + by;
    const int64_t newYear = t >= 0 ? t / 12 : -((-t + 11) / 12); // floor division
    return {newYear, t - 12 * newYear + 1};
}

int isoWeek(double t) { return platform::intl::isoWeekOfYear(t).value_or(0); }

std::string dateMetaLine(double date, std::optional<double> reference, const Calendar& cal) {
    const int y = cal.component(CalendarField::year, date).value_or(1970);
    const int m = cal.component(CalendarField::month, date).value_or(1);
    const int d = cal.component(CalendarField::day, date).value_or(1);
    const int ordinal = cal.component(CalendarField::dayOfYear, date).value_or(0);
    const char* dot = " \u00B7 ";
    std::string line = "ISO week " + std::to_string(isoWeekOfDay(y, m, d).value_or(isoWeek(date))) + dot + "Day " +
                       std::to_string(ordinal) + dot + "Q" + std::to_string((m - 1) / 3 + 1);
    if (!reference) return line;
    const int days = cal.dayDifference(*reference, date).value_or(0);
    if (days == 1) line += std::string(dot) + "tomorrow";
    else if (days >= 2) line += std::string(dot) + "in " + std::to_string(days) + " days";
    else if (days == -1) line += std::string(dot) + "yesterday";
    else if (days <= -2) line += std::string(dot) + std::to_string(-days) + " days ago";
    return line;
}

} // namespace orv
