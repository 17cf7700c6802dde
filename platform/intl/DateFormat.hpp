#pragma once
// Date formatting and calendar arithmetic through ICU, so patterns mean what
// they mean on the platform ("yyyy-MM-dd h:mm:ss a").
#include <optional>
#include <string>

namespace platform::intl {

struct DateStyle {
    std::string locale;   // empty: the person's current locale
    std::string timeZone; // empty: the local time zone
};

// The person's locale and zone.
inline DateStyle currentStyle() { return {}; }
// A fixed Gregorian format that no locale changes (file keys, stamps).
inline DateStyle fixedStyle() { return {"en_US_POSIX@calendar=gregorian", ""}; }

// Formats wall time (seconds since 1970) with an ICU date pattern.
std::string formatDate(double wallSeconds, const std::string& pattern, const DateStyle& style = {});

// Moves wall time by whole calendar days in the Gregorian calendar of the
// local zone (daylight-saving aware). Absent when ICU cannot compute it.
std::optional<double> addCalendarDays(double wallSeconds, int days, const std::string& timeZone = {});

} // namespace platform::intl
