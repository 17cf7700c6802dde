#include "QVMenuKit/Time.hpp"

#include <algorithm>
#include <map>

#include "platform/intl/Scalars.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv::QVTime {

using platform::intl::CalendarField;
using platform::intl::RepeatedTime;

namespace {

// One or two ASCII digits.
std::optional<int> number(std::u32string_view part) {
    if (part.empty() || part.size() > 2) return std::nullopt;
    int v = 0;
    for (char32_t c : part) {
        if (c < U'0' || c > U'9') return std::nullopt;
        v = v * 10 + int(c - U'0');
    }
    return v;
}

bool endsWith(std::u32string_view s, std::u32string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

int read(const Calendar& cal, CalendarField f, double t) { return cal.component(f, t).value_or(0); }

} // namespace

std::optional<int> parse(std::string_view text) {
    std::u32string rest;
    for (char32_t c : platform::intl::scalars(platform::intl::lower(text)))
        if (c != U'.' && !platform::intl::isWhitespaceOrNewline(c)) rest.push_back(c);
    if (rest.empty()) return std::nullopt;
    if (rest == U"noon") return 720;
    if (rest == U"midnight") return 0;

    std::optional<char32_t> meridiem;
    if (endsWith(rest, U"am") || endsWith(rest, U"pm")) {
        meridiem = rest[rest.size() - 2];
        rest.resize(rest.size() - 2);
    } else if (endsWith(rest, U"a") || endsWith(rest, U"p")) {
        meridiem = rest.back();
        rest.pop_back();
    }

    std::u32string_view all = rest, hourPart, minutePart = U"0";
    if (auto colon = all.find(U':'); colon != std::u32string_view::npos) {
        hourPart = all.substr(0, colon);
        minutePart = all.substr(colon + 1);
    } else if (all.size() > 2) {
        hourPart = all.substr(0, all.size() - 2);
        minutePart = all.substr(all.size() - 2);
    } else {
        hourPart = all;
    }
    auto hour = number(hourPart), minute = number(minutePart);
    if (!hour || !minute || *minute > 59) return std::nullopt;
    int h = *hour;
    if (meridiem) {
        if (h < 1 || h > 12) return std::nullopt;
        if (*meridiem == U'p' && h != 12) h += 12;
        if (*meridiem == U'a' && h == 12) h = 0;
    } else if (h > 23) {
        return std::nullopt;
    }
    return h * 60 + *minute;
}

std::string format(int minutes) {
    const int h24 = (minutes / 60) % 24, m = minutes % 60;
    const int h12 = h24 % 12 == 0 ? 12 : h24 % 12;
    std::string out = std::to_string(h12);
    if (m != 0) {
        out += ':';
        if (m < 10) out += '0';
        out += std::to_string(m);
    }
    out += h24 < 12 ? "am" : "pm";
    return out;
}

std::optional<double> combine(double day, int minutes, const Calendar& calendar, bool preferLater) {
    if (minutes < 0 || minutes >= 24 * 60) return std::nullopt;
    return calendar.wallTime(day, minutes / 60, minutes % 60, 0,
                             preferLater ? RepeatedTime::last : RepeatedTime::first);
}

std::vector<Slot> slots(double on, const Calendar& calendar, int step, int lo, int hi,
                        std::optional<QVDateRange> within) {
    if (step < 1) return {};
    std::vector<int> candidates;
    const int from = std::max(lo, 0);
    for (long m = (long(from) + step - 1) / step * step; m <= hi && m <= 1439; m += step) candidates.push_back(int(m));
    const auto found = calendar.wallTimes(on, candidates);

    struct Pair {
        double date;
        int minutes;
    };
    std::vector<Pair> pairs;
    pairs.reserve(candidates.size() + 8);
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!found[i].first) continue; // skipped by the clocks; its later reading is not looked for
        pairs.push_back({*found[i].first, candidates[i]});
        if (found[i].last && *found[i].last != *found[i].first) pairs.push_back({*found[i].last, candidates[i]});
    }
    if (within)
        std::erase_if(pairs, [&](const Pair& p) { return !within->contains(p.date); });
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.date < b.date; });
    std::map<int, int> count;
    for (const Pair& p : pairs) ++count[p.minutes];

    std::vector<Slot> out;
    out.reserve(pairs.size());
    for (const Pair& p : pairs) {
        std::string label = format(p.minutes);
        if (count[p.minutes] > 1)
            if (auto abbr = calendar.timeZoneAbbreviation(p.date)) label += " " + *abbr;
        out.emplace_back(p.date, p.minutes, std::move(label));
    }
    return out;
}

double keepTime(std::optional<double> of, double onDay, const Calendar& calendar) {
    if (!of) return calendar.startOfDay(onDay);
    if (calendar.isSameDay(*of, onDay)) return *of;
    const int h = read(calendar, CalendarField::hour, *of), m = read(calendar, CalendarField::minute, *of);
    const int s = read(calendar, CalendarField::second, *of), ns = read(calendar, CalendarField::nanosecond, *of);
    if (auto found = combine(onDay, h * 60 + m, calendar)) return *found + s + ns / 1e9;
    // The clocks jump over that time on the target day: the calendar's own
    // reading of it (nanoseconds are not carried).
    auto year = calendar.component(CalendarField::year, onDay);
    auto month = calendar.component(CalendarField::month, onDay);
    auto day = calendar.component(CalendarField::day, onDay);
    if (year && month && day)
        if (auto resolved = calendar.date(*year, *month, *day, h, m, s)) return *resolved;
    return calendar.startOfDay(onDay);
}

std::string describe(double date, const Calendar& calendar) {
    const int m = read(calendar, CalendarField::hour, date) * 60 + read(calendar, CalendarField::minute, date);
    return formatDate(date, calendar, "en_US") + " " + format(m);
}

std::string formatDate(double date, const Calendar& calendar, const std::string& locale) {
    return platform::intl::formatSkeleton(date, calendar, "MMMdyyyy", locale);
}

} // namespace orv::QVTime
