#pragma once
// The one door to the person's calendars: the permission and its request,
// the Calendars privacy pane, the calendars (all, and those the person left
// switched on under "calendarDisabledIDs"), the events of a window of days
// and a new one-hour event. Main thread; every call asks the platform afresh.
#include <functional>
#include <string>
#include <vector>

#include "Orvelline/clock/EventWindow.hpp"
#include "platform/calendar/Calendars.hpp"

namespace orv {

class CalendarStore {
public:
    enum class Access { granted, denied, notAsked, restricted };
    static constexpr const char* disabledIDsKey = "calendarDisabledIDs";
    static constexpr const char* settingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars";

    static CalendarStore& shared();
    CalendarStore() = default;

    Access access() const;
    bool hasAccess() const;
    // `completion` runs later on the main queue with whether access was given.
    void requestAccess(std::function<void(bool granted)> completion);
    void openSettings();

    // Sorted by title (stable); empty without access.
    std::vector<platform::calendar::CalendarInfo> allCalendars() const;
    // In the platform's order, less the switched-off ones.
    std::vector<platform::calendar::CalendarInfo> enabledCalendars() const;
    // From `now`'s day in the person's calendar, sorted by start (an event
    // without one sorts at the window's start).
    std::vector<platform::calendar::Event> events(EventWindow window, double now) const;
    // A one-hour event in the default calendar (else the first writable one).
    bool createEvent(const std::string& title, double start);

    // The colour of an event's calendar, as stored ("#RRGGBB"), or empty.
    static std::string colorOf(const platform::calendar::Event& event);
};

} // namespace orv
