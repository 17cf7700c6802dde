#pragma once
// One month laid out as weeks of seven cells with an ISO-8601 week number
// per row, month stepping, the ISO week of an instant and the one-line
// summary of a picked date. Pure computations on values.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/intl/Calendar.hpp"

namespace orv {

struct MonthGrid {
    int64_t year = 0;
    int64_t month = 0;
    std::vector<std::vector<std::optional<int>>> rows; // 7 cells each; absent = blank
    std::vector<int> weekNumbers;                      // one per row

    friend bool operator==(const MonthGrid&, const MonthGrid&) = default;

    // Built in a UTC Gregorian calendar, so the machine's zone plays no part;
    // cell 0 of each row is `firstWeekday` (1 Sunday ... 7 Saturday; another
    // value counts as 1). A month that cannot be formed gives no rows.
    static MonthGrid build(int64_t year, int64_t month, int firstWeekday);
    // The year and month `by` months away (floor division below year 0).
    static std::pair<int64_t, int64_t> offset(int64_t year, int64_t month, int64_t by);
};

// The ISO-8601 week of the instant, read in UTC.
int isoWeek(double t);

// "ISO week 35 · Day 242 · Q3", with "tomorrow", "in 12 days", "yesterday"
// or "3 days ago" when a reference is given and the day differs. The week is
// that of the date's own day in `cal`, like the day and the quarter.
std::string dateMetaLine(double date, std::optional<double> reference, const platform::intl::Calendar& cal);

} // namespace orv
