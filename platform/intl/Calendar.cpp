#include "platform/intl/Calendar.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/uloc.h>

#include "platform/intl/Unicode.hpp"

namespace platform::intl {

struct Calendar::Handle {
    std::mutex lock;
    UCalendar* cal = nullptr;
    ~Handle() {
        if (cal) ucal_close(cal);
    }
};

// The formatters reach the ICU calendar through this.
struct CalendarAccess {
    static Calendar::Handle& handle(const Calendar& c) { return *c.handle_; }
};

namespace {

const UChar* uchars(const std::u16string& s) { return reinterpret_cast<const UChar*>(s.data()); }

template <typename Fill>
std::string filledText(Fill fill) {
    std::u16string out(64, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = fill(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(size_t(n), u'\0');
        status = U_ZERO_ERROR;
        n = fill(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &status);
    }
    if (U_FAILURE(status)) return {};
    out.resize(size_t(n));
    return utf8(out);
}

UCalendarDateFields icuField(CalendarField f) {
    switch (f) {
    case CalendarField::era: return UCAL_ERA;
    case CalendarField::year: return UCAL_YEAR;
    case CalendarField::month: return UCAL_MONTH;
    case CalendarField::day: return UCAL_DATE;
    case CalendarField::hour: return UCAL_HOUR_OF_DAY;
    case CalendarField::minute: return UCAL_MINUTE;
    case CalendarField::second: return UCAL_SECOND;
    case CalendarField::nanosecond: return UCAL_MILLISECOND;
    case CalendarField::weekday: return UCAL_DAY_OF_WEEK;
    case CalendarField::weekOfYear: return UCAL_WEEK_OF_YEAR;
    case CalendarField::dayOfYear: return UCAL_DAY_OF_YEAR;
    }
    return UCAL_ERA;
}

struct Day {
    int era, year, month, day; // month zero-based, as ICU keeps it
    bool operator==(const Day&) const = default;
};

// The day fields of the calendar's current instant.
std::optional<Day> dayOf(UCalendar* cal) {
    UErrorCode st = U_ZERO_ERROR;
    Day d{ucal_get(cal, UCAL_ERA, &st), ucal_get(cal, UCAL_YEAR, &st), ucal_get(cal, UCAL_MONTH, &st),
          ucal_get(cal, UCAL_DATE, &st)};
    if (U_FAILURE(st)) return std::nullopt;
    return d;
}

std::optional<Day> dayAt(UCalendar* cal, double t) {
    UErrorCode st = U_ZERO_ERROR;
    ucal_setMillis(cal, UDate(t * 1000.0), &st);
    if (U_FAILURE(st)) return std::nullopt;
    return dayOf(cal);
}

// Resolves a wall-clock reading on `day` with the given policies.
std::optional<double> resolve(UCalendar* cal, const Day& day, int hour, int minute, int second,
                              UCalendarWallTimeOption repeated, UCalendarWallTimeOption skipped) {
    UErrorCode st = U_ZERO_ERROR;
    ucal_setAttribute(cal, UCAL_REPEATED_WALL_TIME, repeated);
    ucal_setAttribute(cal, UCAL_SKIPPED_WALL_TIME, skipped);
    ucal_clear(cal);
    ucal_set(cal, UCAL_ERA, day.era);
    ucal_setDateTime(cal, day.year, day.month, day.day, hour, minute, second, &st);
    const UDate t = ucal_getMillis(cal, &st);
    ucal_setAttribute(cal, UCAL_REPEATED_WALL_TIME, UCAL_WALLTIME_FIRST);
    ucal_setAttribute(cal, UCAL_SKIPPED_WALL_TIME, UCAL_WALLTIME_LAST);
    if (U_FAILURE(st)) return std::nullopt;
    return double(t) / 1000.0;
}

// Whether the calendar's current instant reads exactly as asked.
bool readsAs(UCalendar* cal, const Day& day, int hour, int minute, int second) {
    UErrorCode st = U_ZERO_ERROR;
    const auto d = dayOf(cal);
    const int h = ucal_get(cal, UCAL_HOUR_OF_DAY, &st), m = ucal_get(cal, UCAL_MINUTE, &st),
              s = ucal_get(cal, UCAL_SECOND, &st);
    return U_SUCCESS(st) && d && *d == day && h == hour && m == minute && s == second;
}

std::optional<double> strictWallTime(UCalendar* cal, const Day& day, int hour, int minute, int second,
                                     RepeatedTime which) {
    auto t = resolve(cal, day, hour, minute, second,
                     which == RepeatedTime::first ? UCAL_WALLTIME_FIRST : UCAL_WALLTIME_LAST, UCAL_WALLTIME_FIRST);
    if (!t || !readsAs(cal, day, hour, minute, second)) return std::nullopt;
    return t;
}

// The zone's offset changes within a day and a half of `t`: each instant
// with the size of its jump, in seconds.
struct Transition {
    double at, jump;
};
std::vector<Transition> transitionsNear(UCalendar* cal, double t) {
    std::vector<Transition> out;
    const double span = 36 * 3600.0;
    UErrorCode st = U_ZERO_ERROR;
    UDate from = UDate((t - span) * 1000.0);
    for (int guard = 0; guard < 8; ++guard) {
        ucal_setMillis(cal, from, &st);
        UDate next = 0;
        if (!ucal_getTimeZoneTransitionDate(cal, UCAL_TZ_TRANSITION_NEXT, &next, &st) || U_FAILURE(st)) break;
        if (double(next) / 1000.0 > t + span) break;
        auto offset = [&](UDate at) {
            ucal_setMillis(cal, at, &st);
            return ucal_get(cal, UCAL_ZONE_OFFSET, &st) + ucal_get(cal, UCAL_DST_OFFSET, &st);
        };
        const double jump = std::abs(double(offset(next) - offset(next - 1))) / 1000.0;
        out.push_back({double(next) / 1000.0, jump});
        from = next;
    }
    if (U_FAILURE(st)) out.push_back({t, span}); // unknown: check every reading
    return out;
}

} // namespace

Calendar::Calendar(const std::string& timeZone, const std::string& locale) : handle_(std::make_unique<Handle>()) {
    zone_ = timeZone.empty() ? defaultTimeZone() : timeZone;
    locale_ = locale.empty() ? defaultLocale() : locale;
    const std::u16string z = utf16(zone_);
    UErrorCode st = U_ZERO_ERROR;
    handle_->cal = ucal_open(uchars(z), int32_t(z.size()), locale_.c_str(), UCAL_GREGORIAN, &st);
    if (U_FAILURE(st) || !handle_->cal) {
        if (handle_->cal) ucal_close(handle_->cal);
        handle_->cal = nullptr;
        valid_ = false;
        return;
    }
    const std::string resolved = filledText([&](UChar* buf, int32_t cap, UErrorCode* s) {
        return ucal_getTimeZoneID(handle_->cal, buf, cap, s);
    });
    valid_ = resolved != "Etc/Unknown";
    firstWeekday_ = ucal_getAttribute(handle_->cal, UCAL_FIRST_DAY_OF_WEEK);
}

Calendar::Calendar(const Calendar& other)
    : zone_(other.zone_), locale_(other.locale_), firstWeekday_(other.firstWeekday_), valid_(other.valid_),
      handle_(std::make_unique<Handle>()) {
    std::lock_guard<std::mutex> g(other.handle_->lock);
    if (other.handle_->cal) {
        UErrorCode st = U_ZERO_ERROR;
        handle_->cal = ucal_clone(other.handle_->cal, &st);
        if (U_FAILURE(st)) handle_->cal = nullptr;
    }
}

Calendar& Calendar::operator=(const Calendar& other) {
    if (this != &other) {
        Calendar copy(other);
        zone_ = std::move(copy.zone_);
        locale_ = std::move(copy.locale_);
        firstWeekday_ = copy.firstWeekday_;
        valid_ = copy.valid_;
        handle_ = std::move(copy.handle_);
    }
    return *this;
}

Calendar::~Calendar() = default;

void Calendar::setFirstWeekday(int weekday) {
    if (weekday < 1 || weekday > 7) return;
    firstWeekday_ = weekday;
    std::lock_guard<std::mutex> g(handle_->lock);
    if (handle_->cal) ucal_setAttribute(handle_->cal, UCAL_FIRST_DAY_OF_WEEK, weekday);
}

std::optional<int> Calendar::component(CalendarField field, double t) const {
    std::lock_guard<std::mutex> g(handle_->lock);
    if (!handle_->cal) return std::nullopt;
    UErrorCode st = U_ZERO_ERROR;
    ucal_setMillis(handle_->cal, UDate(t * 1000.0), &st);
    int v = ucal_get(handle_->cal, icuField(field), &st);
    if (U_FAILURE(st)) return std::nullopt;
    if (field == CalendarField::month) v += 1;
    if (field == CalendarField::nanosecond) {
        // ICU keeps whole milliseconds; the rest comes from the instant.
        const double ms = t * 1000.0 - std::floor(t * 1000.0);
        return int(v * 1'000'000 + std::lround(ms * 1'000'000) % 1'000'000);
    }
    return v;
}

double Calendar::startOfDay(double t) const {
    std::lock_guard<std::mutex> g(handle_->lock);
    if (!handle_->cal) return t;
    auto day = dayAt(handle_->cal, t);
    if (!day) return t;
    // Midnight, or the first instant after a jump over it.
    auto s = resolve(handle_->cal, *day, 0, 0, 0, UCAL_WALLTIME_FIRST, UCAL_WALLTIME_NEXT_VALID);
    return s ? *s : t;
}

bool Calendar::isSameDay(double a, double b) const {
    std::lock_guard<std::mutex> g(handle_->lock);
    if (!handle_->cal) return false;
    auto da = dayAt(handle_->cal, a);
    auto db = dayAt(handle_->cal, b);
    return da && db && *da == *db;
}

bool Calendar::isSameMonth(double a, double b) const {
    std::lock_guard<std::mutex> g(handle_->lock);
    if (!handle_->cal) return false;
    auto da = dayAt(handle_->cal, a);
    auto db = dayAt(handle_->cal, b);
    return da && db && da->era == db->era && da->year == db->year && da->month == db->month;
}

std::optional<double> Calendar::adding(CalendarField field, int amount, double t) const {
    std::lock_guard<std::mutex> g(handle_->lock);
    if (!handle_->cal) return std::nullopt;
    // ICU works in whole milliseconds: the fraction is carried past it.
    const double ms = std::floor(t * 1000.0);
    UErrorCode st = U_ZERO_ERROR;
    ucal_setMillis(handle_->cal, UDate(ms), &st);
    ucal_add(handle_->cal, icuField(field), amount, &st);
    const UDate moved = ucal_getMillis(handle_->cal, &st);
    if (U_FAILURE(st)) return std::nullopt;
    return (double(moved) + (t * 1000.0 - ms)) / 1000.0;
}

std::optional<int> Calendar::daysInMonth(double t) const {
    std::lock_guard<std::mutex> g(handle_->lock);
    if (!handle_->cal) return std::nullopt;
    UErrorCode st = U_ZERO_ERROR;
    ucal_setMillis(handle_->cal, UDate(t * 1000.0), &st);
    const int n = ucal_getLimit(handle_->cal, UCAL_DATE, UCAL_ACTUAL_MAXIMUM, &st);
    if (U_FAILURE(st) || n <= 0) return std::nullopt;
    return n;
}

std::optional<double> Calendar::date(int year, int month, int day, int hour, int minute, int second) const {
    std::lock_guard<std::mutex> g(handle_->lock);
    if (!handle_->cal) return std::nullopt;
    return resolve(handle_->cal, Day{1, year, month - 1, day}, hour, minute, second, UCAL_WALLTIME_FIRST,
                   UCAL_WALLTIME_LAST);
}

std::optional<double> Calendar::wallTime(double day, int hour, int minute, int second, RepeatedTime which) const {
    std::lock_guard<std::mutex> g(handle_->lock);
    if (!handle_->cal) return std::nullopt;
    auto d = dayAt(handle_->cal, day);
    if (!d) return std::nullopt;
    return strictWallTime(handle_->cal, *d, hour, minute, second, which);
}

std::vector<Calendar::Occurrences> Calendar::wallTimes(double day, const std::vector<int>& minutes) const {
    std::vector<Occurrences> out(minutes.size());
    std::lock_guard<std::mutex> g(handle_->lock);
    UCalendar* cal = handle_->cal;
    if (!cal) return out;
    auto d = dayAt(cal, day);
    if (!d) return out;
    const auto transitions = transitionsNear(cal, day);
    for (size_t i = 0; i < minutes.size(); ++i) {
        const int h = minutes[i] / 60, m = minutes[i] % 60;
        // A reading more than a jump away from every clock change occurs
        // exactly once; only those near one are placed strictly.
        auto t = resolve(cal, *d, h, m, 0, UCAL_WALLTIME_FIRST, UCAL_WALLTIME_LAST);
        if (!t) continue;
        const bool near = std::any_of(transitions.begin(), transitions.end(), [&](const Transition& x) {
            return std::abs(*t - x.at) <= x.jump + 1;
        });
        if (!near) {
            out[i].first = out[i].last = t;
            continue;
        }
        out[i].first = strictWallTime(cal, *d, h, m, 0, RepeatedTime::first);
        if (out[i].first) out[i].last = strictWallTime(cal, *d, h, m, 0, RepeatedTime::last);
    }
    return out;
}

std::optional<std::string> Calendar::timeZoneAbbreviation(double t) const {
    std::lock_guard<std::mutex> g(handle_->lock);
    if (!handle_->cal) return std::nullopt;
    UErrorCode st = U_ZERO_ERROR;
    ucal_setMillis(handle_->cal, UDate(t * 1000.0), &st);
    const bool dst = ucal_inDaylightTime(handle_->cal, &st);
    if (U_FAILURE(st)) return std::nullopt;
    std::string name = filledText([&](UChar* buf, int32_t cap, UErrorCode* s) {
        return ucal_getTimeZoneDisplayName(handle_->cal, dst ? UCAL_SHORT_DST : UCAL_SHORT_STANDARD, "en_US", buf,
                                           cap, s);
    });
    if (name.empty()) return std::nullopt;
    return name;
}

namespace {

struct FormatClose {
    void operator()(UDateFormat* f) const { udat_close(f); }
};
using Format = std::unique_ptr<UDateFormat, FormatClose>;

// Formatters cost far more to build than to use: one per kind, locale and
// zone on each thread.
UDateFormat* cachedFormat(const std::string& key, const std::function<UDateFormat*()>& make) {
    thread_local std::map<std::string, Format> cache;
    auto& f = cache[key];
    if (!f) f.reset(make());
    return f.get();
}

std::string formatWith(UDateFormat* fmt, double t, const Calendar& calendar) {
    if (!fmt) return {};
    // The formatter reads days in the given calendar (Gregorian, its zone).
    auto& h = CalendarAccess::handle(calendar);
    {
        std::lock_guard<std::mutex> g(h.lock);
        if (h.cal) udat_setCalendar(fmt, h.cal);
    }
    return filledText([&](UChar* buf, int32_t cap, UErrorCode* s) {
        return udat_format(fmt, UDate(t * 1000.0), buf, cap, nullptr, s);
    });
}

} // namespace

std::string formatSkeleton(double t, const Calendar& calendar, std::string_view skeleton, const std::string& locale) {
    const std::string key = "p\x1f" + std::string(skeleton) + '\x1f' + locale + '\x1f' + calendar.timeZone();
    UDateFormat* fmt = cachedFormat(key, [&]() -> UDateFormat* {
        UErrorCode st = U_ZERO_ERROR;
        UDateTimePatternGenerator* gen = udatpg_open(locale.c_str(), &st);
        if (U_FAILURE(st)) return nullptr;
        const std::u16string sk = utf16(skeleton);
        std::u16string pattern(64, u'\0');
        int32_t n = udatpg_getBestPattern(gen, uchars(sk), int32_t(sk.size()),
                                          reinterpret_cast<UChar*>(pattern.data()), int32_t(pattern.size()), &st);
        udatpg_close(gen);
        if (U_FAILURE(st)) return nullptr;
        pattern.resize(size_t(n));
        const std::u16string z = utf16(calendar.timeZone());
        UDateFormat* f = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(), uchars(z), int32_t(z.size()),
                                   uchars(pattern), int32_t(pattern.size()), &st);
        if (U_FAILURE(st)) {
            if (f) udat_close(f);
            return nullptr;
        }
        return f;
    });
    return formatWith(fmt, t, calendar);
}

namespace {

// A cached formatter of the calendar's zone with ICU's styles.
std::string formatStyled(double t, const Calendar& calendar, const std::string& locale, char tag,
                         UDateFormatStyle time, UDateFormatStyle date) {
    const std::string key = std::string(1, tag) + '\x1f' + locale + '\x1f' + calendar.timeZone();
    UDateFormat* fmt = cachedFormat(key, [&]() -> UDateFormat* {
        UErrorCode st = U_ZERO_ERROR;
        const std::u16string z = utf16(calendar.timeZone());
        UDateFormat* f = udat_open(time, date, locale.c_str(), uchars(z), int32_t(z.size()), nullptr, 0, &st);
        if (U_FAILURE(st)) {
            if (f) udat_close(f);
            return nullptr;
        }
        return f;
    });
    return formatWith(fmt, t, calendar);
}

} // namespace

std::string formatFullDate(double t, const Calendar& calendar, const std::string& locale) {
    return formatStyled(t, calendar, locale, 'f', UDAT_NONE, UDAT_FULL);
}

std::string formatShortTime(double t, const Calendar& calendar, const std::string& locale) {
    return formatStyled(t, calendar, locale, 't', UDAT_SHORT, UDAT_NONE);
}

std::string formatFullDateShortTime(double t, const Calendar& calendar, const std::string& locale) {
    return formatStyled(t, calendar, locale, 'F', UDAT_SHORT, UDAT_FULL);
}

std::vector<std::string> Calendar::veryShortStandaloneWeekdaySymbols() const {
    UDateFormat* fmt = cachedFormat("w\x1f" + locale_, [&]() -> UDateFormat* {
        UErrorCode st = U_ZERO_ERROR;
        UDateFormat* f = udat_open(UDAT_NONE, UDAT_FULL, locale_.c_str(), u"UTC", 3, nullptr, 0, &st);
        if (U_FAILURE(st)) {
            if (f) udat_close(f);
            return nullptr;
        }
        return f;
    });
    std::vector<std::string> out;
    for (int i = UCAL_SUNDAY; i <= UCAL_SATURDAY; ++i) {
        std::string s;
        if (fmt)
            s = filledText([&](UChar* buf, int32_t cap, UErrorCode* st) {
                return udat_getSymbols(fmt, UDAT_STANDALONE_NARROW_WEEKDAYS, i, buf, cap, st);
            });
        out.push_back(s);
    }
    return out;
}

namespace {
std::vector<std::string> dateSymbols(const std::string& locale, UDateFormatSymbolType type, int first, int last) {
    UDateFormat* fmt = cachedFormat("w\x1f" + locale, [&]() -> UDateFormat* {
        UErrorCode st = U_ZERO_ERROR;
        UDateFormat* f = udat_open(UDAT_NONE, UDAT_FULL, locale.c_str(), u"UTC", 3, nullptr, 0, &st);
        if (U_FAILURE(st)) {
            if (f) udat_close(f);
            return nullptr;
        }
        return f;
    });
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i)
        out.push_back(fmt ? filledText([&](UChar* buf, int32_t cap, UErrorCode* st) {
            return udat_getSymbols(fmt, type, i, buf, cap, st);
        })
                          : std::string());
    return out;
}
} // namespace

std::vector<std::string> Calendar::monthSymbols(bool abbreviated) const {
    return dateSymbols(locale_, abbreviated ? UDAT_SHORT_MONTHS : UDAT_MONTHS, UCAL_JANUARY, UCAL_DECEMBER);
}

std::vector<std::string> Calendar::weekdaySymbols(bool abbreviated) const {
    return dateSymbols(locale_, abbreviated ? UDAT_SHORT_WEEKDAYS : UDAT_WEEKDAYS, UCAL_SUNDAY, UCAL_SATURDAY);
}

std::optional<int> Calendar::dayDifference(double from, double to) const {
    const double a = startOfDay(from), b = startOfDay(to);
    std::lock_guard<std::mutex> g(handle_->lock);
    if (!handle_->cal) return std::nullopt;
    UErrorCode st = U_ZERO_ERROR;
    ucal_setMillis(handle_->cal, UDate(a * 1000.0), &st);
    // Counted from the earlier day: ICU's difference moves the calendar.
    const int days = ucal_getFieldDifference(handle_->cal, UDate(b * 1000.0 + (b >= a ? 1 : -1) * 1000.0), UCAL_DATE, &st);
    if (U_FAILURE(st)) return std::nullopt;
    return days;
}

std::optional<int> isoWeekOfYear(double t) {
    UErrorCode st = U_ZERO_ERROR;
    UCalendar* cal = ucal_open(u"UTC", 3, "en_US_POSIX", UCAL_GREGORIAN, &st);
    if (U_FAILURE(st) || !cal) return std::nullopt;
    ucal_setAttribute(cal, UCAL_FIRST_DAY_OF_WEEK, UCAL_MONDAY);
    ucal_setAttribute(cal, UCAL_MINIMAL_DAYS_IN_FIRST_WEEK, 4);
    ucal_setMillis(cal, UDate(t * 1000.0), &st);
    const int week = ucal_get(cal, UCAL_WEEK_OF_YEAR, &st);
    ucal_close(cal);
    if (U_FAILURE(st)) return std::nullopt;
    return week;
}

std::optional<ZoneOffset> zoneOffset(const std::string& zone, double t) {
    if (!isKnownTimeZone(zone)) return std::nullopt;
    const std::u16string z = utf16(zone);
    UErrorCode st = U_ZERO_ERROR;
    UCalendar* cal = ucal_open(uchars(z), int32_t(z.size()), "en_US_POSIX", UCAL_GREGORIAN, &st);
    if (U_FAILURE(st) || !cal) return std::nullopt;
    ucal_setMillis(cal, UDate(t * 1000.0), &st);
    const int raw = ucal_get(cal, UCAL_ZONE_OFFSET, &st), dst = ucal_get(cal, UCAL_DST_OFFSET, &st);
    ucal_close(cal);
    if (U_FAILURE(st)) return std::nullopt;
    return ZoneOffset{(raw + dst) / 1000, dst / 1000};
}

std::string defaultTimeZone() {
    return filledText([](UChar* buf, int32_t cap, UErrorCode* s) { return ucal_getDefaultTimeZone(buf, cap, s); });
}

std::string hostTimeZone() {
    return filledText([](UChar* buf, int32_t cap, UErrorCode* s) { return ucal_getHostTimeZone(buf, cap, s); });
}

bool isKnownTimeZone(const std::string& zone) {
    if (zone.empty()) return false;
    const std::u16string z = utf16(zone);
    UErrorCode st = U_ZERO_ERROR;
    UChar canonical[128];
    UBool system = false;
    const int32_t n = ucal_getCanonicalTimeZoneID(uchars(z), int32_t(z.size()), canonical, 128, &system, &st);
    return U_SUCCESS(st) && n > 0 && system;
}

void setDefaultTimeZone(const std::string& zone) {
    const std::u16string z = utf16(zone);
    UErrorCode st = U_ZERO_ERROR;
    ucal_setDefaultTimeZone(uchars(z), &st);
}

std::string defaultLocale() { return uloc_getDefault(); }

std::string localeRegion(const std::string& locale) {
    char buf[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode st = U_ZERO_ERROR;
    const int32_t n = uloc_getCountry(locale.c_str(), buf, int32_t(sizeof buf), &st);
    if (U_FAILURE(st) || n <= 0) return {};
    return std::string(buf, size_t(n));
}

void setDefaultLocale(const std::string& locale) {
    UErrorCode st = U_ZERO_ERROR;
    uloc_setDefault(locale.c_str(), &st);
}

} // namespace platform::intl
