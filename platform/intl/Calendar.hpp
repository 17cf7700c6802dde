#pragma once
// A Gregorian calendar in one time zone and locale, and the date texts made
// with it, through ICU's C interface (the lazily loaded ICU has no C++
// classes for us). Instants are seconds since 1970. Day boundaries, clock
// changes and zone names all come from ICU's zone data; nothing here does
// calendar arithmetic of its own.
//
// A Calendar is a value: copies are independent. One object may be used
// from several threads (its ICU calendar is behind a lock).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::intl {

// weekOfYear follows the calendar's first weekday and minimum days.
enum class CalendarField { era, year, month, day, hour, minute, second, nanosecond, weekday, weekOfYear, dayOfYear };

// Which of two instants a wall-clock reading that occurs twice names.
enum class RepeatedTime { first, last };

class Calendar {
public:
    // `timeZone`: an IANA zone id, empty for the process's default zone;
    // `locale`: an ICU locale id, empty for the process's default locale.
    // Both are resolved now, so later changes of the defaults do not reach
    // this calendar. An unknown zone id gives GMT and isValid() false.
    explicit Calendar(const std::string& timeZone = {}, const std::string& locale = {});
    // The person's calendar: default zone and locale.
    static Calendar current() { return Calendar(); }
    Calendar(const Calendar& other);
    Calendar& operator=(const Calendar& other);
    ~Calendar();

    bool isValid() const { return valid_; }
    const std::string& timeZone() const { return zone_; }
    const std::string& locale() const { return locale_; }
    // 1 (Sunday) to 7 (Saturday); the locale's unless set.
    int firstWeekday() const { return firstWeekday_; }
    // Values outside 1...7 are ignored.
    void setFirstWeekday(int weekday);

    // A field of the instant: month 1-12, day 1-31, hour 0-23, weekday 1
    // (Sunday) to 7. Absent when ICU cannot compute it.
    std::optional<int> component(CalendarField field, double t) const;
    // The first instant of the day holding `t` (later than midnight when the
    // clocks skip midnight that day); `t` itself when ICU cannot compute it.
    double startOfDay(double t) const;
    bool isSameDay(double a, double b) const;
    bool isSameMonth(double a, double b) const;
    // `t` moved by `amount` of `field` (year, month, day: on the calendar;
    // hour, minute, second: elapsed time), larger fields following.
    std::optional<double> adding(CalendarField field, int amount, double t) const;
    // Whole calendar days from the day of `from` to the day of `to`
    // (negative when `to` is earlier); a clock change does not shift it.
    std::optional<int> dayDifference(double from, double to) const;
    // The number of days of the month holding `t`.
    std::optional<int> daysInMonth(double t) const;
    // The instant of a wall-clock reading; a reading the clocks skip is
    // resolved as the calendar does (moved forward by the jump), one that
    // occurs twice gives the first.
    std::optional<double> date(int year, int month, int day = 1, int hour = 0, int minute = 0, int second = 0) const;
    // The instant on the day of `day` whose wall-clock reading is exactly
    // hour:minute:second; absent when that reading does not occur that day.
    std::optional<double> wallTime(double day, int hour, int minute, int second, RepeatedTime which) const;

    // Every occurrence on the day of `day` of each reading in `minutes`
    // (minutes after midnight, second 0), as wallTime() gives them, found
    // with one ICU calendar for the whole list.
    struct Occurrences {
        std::optional<double> first, last;
    };
    std::vector<Occurrences> wallTimes(double day, const std::vector<int>& minutes) const;

    // The zone's short name at `t` in English ("EST", "EDT", "GMT+1").
    std::optional<std::string> timeZoneAbbreviation(double t) const;
    // The standalone narrow weekday names of the calendar's locale, Sunday
    // first (seven of them).
    std::vector<std::string> veryShortStandaloneWeekdaySymbols() const;
    // The locale's month names (January first, twelve) and weekday names
    // (Sunday first, seven), short or full, as dates use them.
    std::vector<std::string> monthSymbols(bool abbreviated) const;
    std::vector<std::string> weekdaySymbols(bool abbreviated) const;

private:
    struct Handle;
    friend struct CalendarAccess;
    std::string zone_, locale_;
    int firstWeekday_ = 1;
    bool valid_ = true;
    std::unique_ptr<Handle> handle_;
};

// `t` in the calendar's zone, with the locale's best pattern for the
// skeleton ("MMMMyyyy": full month and year; "MMMdyyyy": short month, day
// and year). Empty when ICU cannot format.
std::string formatSkeleton(double t, const Calendar& calendar, std::string_view skeleton, const std::string& locale);
// `t` in the calendar's zone in the locale's full date style ("Tuesday,
// March 5, 2024").
std::string formatFullDate(double t, const Calendar& calendar, const std::string& locale);
// `t` in the calendar's zone in the locale's short time style, no date
// ("5:24 AM", "05:24").
std::string formatShortTime(double t, const Calendar& calendar, const std::string& locale);
// Both: "Tuesday, March 5, 2024 at 5:24 AM".
std::string formatFullDateShortTime(double t, const Calendar& calendar, const std::string& locale);

// A zone's offset from GMT at `t`, daylight saving included, and the
// daylight-saving part alone, in seconds; absent for a zone ICU does not know.
struct ZoneOffset {
    int fromGMT = 0;
    int daylightSaving = 0;
};
std::optional<ZoneOffset> zoneOffset(const std::string& zone, double t);

// The ISO-8601 week of year (weeks from Monday, week 1 holding the year's
// first Thursday) of `t` read in UTC; absent when ICU cannot compute it.
std::optional<int> isoWeekOfYear(double t);

// The process's defaults that a Calendar without zone or locale takes.
std::string defaultTimeZone();
// The machine's own zone as the system names it (TZ, else /etc/localtime).
std::string hostTimeZone();
// Whether ICU's zone data knows the IANA id.
bool isKnownTimeZone(const std::string& zone);
void setDefaultTimeZone(const std::string& zone);
std::string defaultLocale();
// The region of an ICU locale id ("US" for "en_US"); empty when it names none.
std::string localeRegion(const std::string& locale);
void setDefaultLocale(const std::string& locale);

} // namespace platform::intl
