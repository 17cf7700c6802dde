#pragma once
// The kit's time-of-day helpers: typed times read into minutes after
// midnight, minutes written as short 12-hour text ("9:30pm"), the
// selectable times of one day across clock changes, wall-clock times placed
// on a day, and dates written for faces and messages. Every day boundary,
// clock change and zone name comes from the calendar passed in; nothing
// here reads the system's calendar or clock. Pure functions; any thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/intl/Calendar.hpp"

namespace orv {

using platform::intl::Calendar;

// A closed range of instants (seconds since 1970), both ends included.
struct QVDateRange {
    double lower = 0, upper = 0;
    bool contains(double t) const { return lower <= t && t <= upper; }
    bool operator==(const QVDateRange&) const = default;
};

namespace QVTime {

// One selectable time of a day.
struct Slot {
    double date = 0;   // the instant
    int minutes = 0;   // its wall-clock minutes after midnight
    std::string label; // "9:30pm", with " EST" when the list holds the reading twice
    Slot(double date, int minutes, std::string label) : date(date), minutes(minutes), label(std::move(label)) {}
    bool operator==(const Slot&) const = default;
};

constexpr int defaultStep = 15;
constexpr int defaultLo = 0;
constexpr int defaultHi = 1439;

// Minutes after midnight of a typed time ("9:30 p.m.", "930", "noon"), or
// none.
std::optional<int> parse(std::string_view text);
// "12am", "9am", "9:30pm"; 1440 and above wrap to the next day's reading.
std::string format(int minutes);
// The times of the day of `on` every `step` minutes from `lo` to `hi`
// (aligned to midnight), kept within `within`, in instant order: skipped
// readings are missing, repeated ones appear twice with the zone's name.
std::vector<Slot> slots(double on, const Calendar& calendar, int step, int lo, int hi,
                        std::optional<QVDateRange> within);
// The instant of `minutes` on the day of `day`; none when the clocks skip
// it that day. A reading that occurs twice gives the earlier instant, or
// the later with `preferLater`.
std::optional<double> combine(double day, int minutes, const Calendar& calendar, bool preferLater = false);
// The time of day of `of` (to the fraction of a second) moved onto the day
// of `onDay`; the start of that day without a source.
double keepTime(std::optional<double> of, double onDay, const Calendar& calendar);
// "Mar 5, 2024 9:30pm".
std::string describe(double date, const Calendar& calendar);
// "Mar 5, 2024" in the locale's own order.
std::string formatDate(double date, const Calendar& calendar, const std::string& locale = "en_US");

} // namespace QVTime
} // namespace orv

template <>
struct std::hash<orv::QVTime::Slot> {
    size_t operator()(const orv::QVTime::Slot& s) const noexcept {
        size_t h = std::hash<double>()(s.date);
        h = h * 31 + std::hash<int>()(s.minutes);
        return h * 31 + std::hash<std::string>()(s.label);
    }
};
