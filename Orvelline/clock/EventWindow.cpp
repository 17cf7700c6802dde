#include "Orvelline/clock/EventWindow.hpp"

#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Calendar.hpp"

namespace orv {
namespace {

// An integer (not a boolean, not text) stored under `key`.
std::optional<int64_t> storedInteger(const char* key) {
    const auto v = platform::Defaults::standard().get(key);
    if (!v || !v->isNumber()) return std::nullopt;
    return v->asInteger();
}

} // namespace

std::optional<EventWindow> EventWindow::fromRaw(long long raw) {
    for (Case c : allCases)
        if (c == raw) return EventWindow(c);
    return std::nullopt;
}

EventWindow EventWindow::current() {
    const auto stored = storedInteger(defaultsKey);
    return stored ? fromRaw(*stored).value_or(next7) : next7;
}

std::string EventWindow::label() const {
    switch (raw_) {
    case today: return "Today";
    case next3: return "Next 3 Days";
    case next5: return "Next 5 Days";
    case next7: return "Next 7 Days";
    default: return "Next 14 Days";
    }
}

std::pair<double, double> EventWindow::range(double t, const platform::intl::Calendar& cal) const {
    using platform::intl::CalendarField;
    const double start = cal.startOfDay(t);
    const double last = cal.adding(CalendarField::day, raw_, start).value_or(start);
    const double end = cal.adding(CalendarField::day, 1, cal.startOfDay(last)).value_or(last);
    return {start, end};
}

namespace CalendarSwitches {
bool showsCalendar() { return platform::Defaults::standard().getBool(enabledKey).value_or(true); }
bool showsWeekNumbers() { return platform::Defaults::standard().getBool(weekNumbersKey).value_or(false); }
int firstWeekday() {
    const auto v = storedInteger(firstWeekdayKey);
    return v && *v >= 1 && *v <= 7 ? int(*v) : 1;
}
} // namespace CalendarSwitches

} // namespace orv
