#include "platform/intl/DateFormat.hpp"

#include <map>
#include <memory>

#include <unicode/ucal.h>
#include <unicode/udat.h>

#include <unicode/uloc.h>

#include "platform/intl/Calendar.hpp"
#include "platform/intl/Unicode.hpp"

namespace platform::intl {
namespace {

struct DateFormatClose {
    void operator()(UDateFormat* f) const { udat_close(f); }
};
struct CalendarClose {
    void operator()(UCalendar* c) const { ucal_close(c); }
};

} // namespace

std::string formatDate(double wallSeconds, const std::string& pattern, const DateStyle& style) {
    // Building a formatter costs far more than using one: keep one per
    // pattern and style on each thread.
    // A style that follows the process's locale or zone is keyed by the
    // current ones, so a formatter made before they changed is not reused.
    thread_local std::map<std::string, std::unique_ptr<UDateFormat, DateFormatClose>> cache;
    const std::string key = pattern + '\x1f' + (style.locale.empty() ? "~" + std::string(uloc_getDefault()) : style.locale) +
                            '\x1f' + (style.timeZone.empty() ? "~" + defaultTimeZone() : style.timeZone);
    auto& fmt = cache[key];
    if (!fmt) {
        const std::u16string p = utf16(pattern), zone = utf16(style.timeZone);
        UErrorCode status = U_ZERO_ERROR;
        fmt.reset(udat_open(UDAT_PATTERN, UDAT_PATTERN, style.locale.empty() ? nullptr : style.locale.c_str(),
                            zone.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.data()),
                            int32_t(zone.size()), reinterpret_cast<const UChar*>(p.data()), int32_t(p.size()),
                            &status));
        if (U_FAILURE(status)) {
            fmt.reset();
            return {};
        }
    }
    std::u16string out(64, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = udat_format(fmt.get(), UDate(wallSeconds * 1000.0), reinterpret_cast<UChar*>(out.data()),
                            int32_t(out.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(size_t(n), u'\0');
        status = U_ZERO_ERROR;
        n = udat_format(fmt.get(), UDate(wallSeconds * 1000.0), reinterpret_cast<UChar*>(out.data()),
                        int32_t(out.size()), nullptr, &status);
    }
    if (U_FAILURE(status)) return {};
    out.resize(size_t(n));
    return utf8(out);
}

std::optional<double> addCalendarDays(double wallSeconds, int days, const std::string& timeZone) {
    const std::u16string zone = utf16(timeZone);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCalendar, CalendarClose> cal(
        ucal_open(zone.empty() ? nullptr : reinterpret_cast<const UChar*>(zone.data()), int32_t(zone.size()), "",
                  UCAL_GREGORIAN, &status));
    if (U_FAILURE(status)) return std::nullopt;
    ucal_setMillis(cal.get(), UDate(wallSeconds * 1000.0), &status);
    ucal_add(cal.get(), UCAL_DATE, days, &status);
    const UDate moved = ucal_getMillis(cal.get(), &status);
    if (U_FAILURE(status)) return std::nullopt;
    return double(moved) / 1000.0;
}

} // namespace platform::intl
