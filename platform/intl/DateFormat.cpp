#include "platform/intl/DateFormat.hpp"

#include <map>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace platform::intl {
namespace {

std::unique_ptr<icu::TimeZone> zoneFor(const std::string& tz) {
    if (tz.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(tz)));
}

} // namespace

std::string formatDate(double wallSeconds, const std::string& pattern, const DateStyle& style) {
    // Building a formatter costs far more than using one: keep one per
    // pattern and style on each thread.
    thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
    const std::string key = pattern + '\x1f' + style.locale + '\x1f' + style.timeZone;
    auto& fmt = cache[key];
    if (!fmt) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale locale = style.locale.empty() ? icu::Locale::getDefault() : icu::Locale(style.locale.c_str());
        fmt = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), locale, status);
        if (U_FAILURE(status)) {
            fmt.reset();
            return {};
        }
        fmt->adoptTimeZone(zoneFor(style.timeZone).release());
    }
    icu::UnicodeString out;
    fmt->format(UDate(wallSeconds * 1000.0), out);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

std::optional<double> addCalendarDays(double wallSeconds, int days, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar cal(zoneFor(timeZone).release(), icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) return std::nullopt;
    cal.setTime(UDate(wallSeconds * 1000.0), status);
    cal.add(UCAL_DATE, days, status);
    UDate moved = cal.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return double(moved) / 1000.0;
}

} // namespace platform::intl
