#pragma once
// Zones and days with clock changes for the kit's date tests, and a guard
// that pins the process's zone (TZ and ICU's default) and ICU's default
// locale to values no answer may depend on, restoring them afterwards.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/intl/Calendar.hpp"

namespace timetest {

using platform::intl::Calendar;

// New York: clocks forward on 2024-03-10 at 2:00, back on 2024-11-03 at 2:00.
inline Calendar newYork() { return Calendar("America/New_York", "en_US"); }
// Santiago: on 2024-09-08 the clocks jump from midnight to 1:00 (the day
// starts at 1:00); on 2024-04-06 they go back from midnight to 23:00, so
// 23:00 to 23:59 of that day occur twice.
inline Calendar santiago() { return Calendar("America/Santiago", "en_US"); }

// The instant of a wall-clock reading (the first of two; a skipped one
// resolved forward).
inline double at(const Calendar& c, int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    auto t = c.date(y, mo, d, h, mi, s);
    EXPECT_TRUE(t.has_value());
    return t.value_or(0);
}

class PinnedDefaults {
public:
    PinnedDefaults(const std::string& zone = "Asia/Kolkata", const std::string& locale = "de_DE") {
        if (const char* tz = std::getenv("TZ")) oldTz_ = tz;
        oldZone_ = platform::intl::defaultTimeZone();
        oldLocale_ = platform::intl::defaultLocale();
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
        platform::intl::setDefaultTimeZone(zone);
        platform::intl::setDefaultLocale(locale);
    }
    ~PinnedDefaults() {
        if (oldTz_)
            ::setenv("TZ", oldTz_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        platform::intl::setDefaultTimeZone(oldZone_);
        platform::intl::setDefaultLocale(oldLocale_);
    }
    PinnedDefaults(const PinnedDefaults&) = delete;
    PinnedDefaults& operator=(const PinnedDefaults&) = delete;

private:
    std::optional<std::string> oldTz_;
    std::string oldZone_, oldLocale_;
};

} // namespace timetest
