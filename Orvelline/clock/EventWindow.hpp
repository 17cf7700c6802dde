#pragma once
// How many days ahead the calendar lists events, and the three calendar
// switches of the clock's dropdown, each read leniently from the defaults
// (a value of another type reads as the default).
#include <array>
#include <optional>
#include <string>
#include <utility>

namespace platform::intl {
class Calendar;
}

namespace orv {

class EventWindow {
public:
    enum Case { today = 0, next3 = 3, next5 = 5, next7 = 7, next14 = 14 };
    static constexpr const char* defaultsKey = "calendarWindow";
    static constexpr std::array<Case, 5> allCases{today, next3, next5, next7, next14};

    EventWindow(Case c) : raw_(c) {}
    // Exactly 0, 3, 5, 7 or 14.
    static std::optional<EventWindow> fromRaw(long long raw);
    // The stored window; anything unrecognised reads as next7.
    static EventWindow current();

    int rawValue() const { return raw_; }
    std::string label() const;
    // The half-open span from the start of the day of `t` to the start of
    // the day `rawValue` days later, plus one day, in `cal`.
    std::pair<double, double> range(double t, const platform::intl::Calendar& cal) const;

    friend bool operator==(const EventWindow&, const EventWindow&) = default;

private:
    int raw_;
};

namespace CalendarSwitches {
inline constexpr const char* enabledKey = "calendarEnabled";
inline constexpr const char* weekNumbersKey = "calendarWeekNumbers";
inline constexpr const char* firstWeekdayKey = "calendarFirstWeekday";
bool showsCalendar();    // default true
bool showsWeekNumbers(); // default false
int firstWeekday();      // default 1 (Sunday)
} // namespace CalendarSwitches

} // namespace orv
