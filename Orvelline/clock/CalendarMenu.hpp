#pragma once
// The calendar as a menu section: the month's name, the month grid, then
// the coming events or an invitation to let the app read the calendars.
// Appends only; nothing when the person switched the calendar off.
#include <functional>

#include "platform/ui/Menu.hpp"

namespace orv::CalendarMenu {

// `requestAccess` asks for calendar access; `openSettings` opens the
// Calendars privacy pane. `now` is the moment the section describes.
void append(platform::ui::Menu& menu, std::function<void()> requestAccess, std::function<void()> openSettings,
            double now);
void append(platform::ui::Menu& menu, std::function<void()> requestAccess, std::function<void()> openSettings);

// At most this many events are listed; the rest are counted.
inline constexpr size_t maxListed = 12;

} // namespace orv::CalendarMenu
