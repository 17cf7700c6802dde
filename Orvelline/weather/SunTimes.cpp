#include "Orvelline/weather/SunTimes.hpp"

#include <cmath>
#include <numbers>

#include "platform/intl/Calendar.hpp"

namespace orv::SunTimes {
namespace {

using platform::intl::Calendar;
using platform::intl::CalendarField;

constexpr double kDay = 86400;
constexpr double kCosZenith = -0.01453808050249674; // cos 90.833°

struct Ymd {
    int year = 0, month = 0, day = 0;
    bool operator==(const Ymd&) const = default;
};

std::optional<Ymd> ymd(const Calendar& cal, double t) {
    const auto y = cal.component(CalendarField::year, t), m = cal.component(CalendarField::month, t),
               d = cal.component(CalendarField::day, t);
    if (!y || !m || !d) return std::nullopt;
    return Ymd{*y, *m, *d};
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Midnight UTC of a Gregorian date, by the days-from-civil count.
double utcMidnight(const Ymd& d) {
    const int y = d.year - (d.month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return (double(era) * 146097 + doe - 719468) * kDay;
}

// The first of t, t - a day, t + a day on the wanted day; t when none is.
double ontoDay(double t, const Ymd& want, const Calendar& cal) {
    for (double shift : {0.0, -kDay, kDay})
        if (ymd(cal, t + shift) == want) return t + shift;
    return t;
}

} // namespace

std::optional<Times> compute(double lat, double lon, double on, const std::string& zone) {
    const Calendar cal(zone, "en_US_POSIX");
    if (!cal.isValid()) return std::nullopt;
    const auto day = ymd(cal, on);
    const auto n = cal.component(CalendarField::dayOfYear, on);
    if (!day || !n) return std::nullopt;
    const double daysInYear = isLeap(day->year) ? 366 : 365;

    const double pi = std::numbers::pi;
    const double g = 2 * pi / daysInYear * (*n - 1);
    const double decl = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g) +
                        0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
    const double eqTime = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g) -
                                    0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
    const double phi = lat * pi / 180;
    const double cosH = kCosZenith / (std::cos(phi) * std::cos(decl)) - std::tan(phi) * std::tan(decl);
    if (!std::isfinite(cosH) || std::fabs(cosH) > 1) return std::nullopt;
    const double h = std::acos(cosH) * 180 / pi;

    const double base = utcMidnight(*day);
    Times out;
    out.rise = ontoDay(base + (720 - 4 * (lon + h) - eqTime) * 60, *day, cal);
    out.set = ontoDay(base + (720 - 4 * (lon - h) - eqTime) * 60, *day, cal);
    if (out.set < out.rise) out.set += kDay;
    return out;
}

std::optional<Texts> rows(const WeatherPlace& place, double at) {
    const std::string zone = place.tz && platform::intl::isKnownTimeZone(*place.tz)
                                 ? *place.tz
                                 : platform::intl::defaultTimeZone();
    const auto times = compute(place.lat, place.lon, at, zone);
    if (!times) return std::nullopt;
    const Calendar cal(zone);
    const std::string locale = platform::intl::defaultLocale();
    return Texts{platform::intl::formatShortTime(times->rise, cal, locale),
                 platform::intl::formatShortTime(times->set, cal, locale)};
}

} // namespace orv::SunTimes
