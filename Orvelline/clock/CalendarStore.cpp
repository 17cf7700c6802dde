#include "Orvelline/clock/CalendarStore.hpp"

#include <algorithm>

#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/ui/Feedback.hpp"

namespace orv {

namespace pc = platform::calendar;

CalendarStore& CalendarStore::shared() {
    static CalendarStore* store = new CalendarStore;
    return *store;
}

CalendarStore::Access CalendarStore::access() const {
    switch (pc::authorizationStatus()) {
    case pc::AuthorizationStatus::notDetermined: return Access::notAsked;
    case pc::AuthorizationStatus::restricted: return Access::restricted;
    case pc::AuthorizationStatus::fullAccess: return Access::granted;
    default: return Access::denied; // denied, write only
    }
}

bool CalendarStore::hasAccess() const { return pc::authorizationStatus() == pc::AuthorizationStatus::fullAccess; }

void CalendarStore::requestAccess(std::function<void(bool)> completion) {
    pc::requestFullAccess([completion](bool granted, std::optional<std::string>) {
        if (completion) completion(granted);
    });
}

void CalendarStore::openSettings() { (void)platform::ui::feedback::openURL(settingsURL); }

std::vector<pc::CalendarInfo> CalendarStore::allCalendars() const {
    if (!hasAccess()) return {};
    auto list = pc::calendars();
    // UTF-8 bytes compare as scalar values do; canonical forms first.
    std::stable_sort(list.begin(), list.end(), [](const pc::CalendarInfo& a, const pc::CalendarInfo& b) {
        return platform::intl::nfc(a.title) < platform::intl::nfc(b.title);
    });
    return list;
}

std::vector<pc::CalendarInfo> CalendarStore::enabledCalendars() const {
    const auto off = platform::Defaults::standard().getStringArray(disabledIDsKey).value_or(std::vector<std::string>{});
    auto list = pc::calendars();
    std::erase_if(list, [&](const pc::CalendarInfo& c) {
        return std::find(off.begin(), off.end(), c.identifier) != off.end();
    });
    return list;
}

std::vector<pc::Event> CalendarStore::events(EventWindow window, double now) const {
    if (!hasAccess()) return {};
    platform::intl::Calendar cal = platform::intl::Calendar::current();
    cal.setFirstWeekday(1);
    const auto [start, end] = window.range(now, cal);
    const auto calendars = enabledCalendars();
    if (calendars.empty()) return {};
    std::vector<std::string> ids;
    for (const auto& c : calendars) ids.push_back(c.identifier);
    auto list = pc::events(start, end, ids);
    std::stable_sort(list.begin(), list.end(), [start = start](const pc::Event& a, const pc::Event& b) {
        return a.start.value_or(start) < b.start.value_or(start);
    });
    return list;
}

bool CalendarStore::createEvent(const std::string& title, double start) {
    if (!hasAccess()) return false;
    std::optional<pc::CalendarInfo> target = pc::defaultCalendar();
    if (!target) {
        for (const auto& c : pc::calendars())
            if (c.allowsModifications) {
                target = c;
                break;
            }
    }
    if (!target) return false;
    pc::Event e;
    e.calendar = target->identifier;
    e.title = title;
    e.start = start;
    e.end = start + 3600;
    return pc::saveEvent(e);
}

std::string CalendarStore::colorOf(const pc::Event& event) {
    for (const auto& c : pc::contents().calendars)
        if (c.identifier == event.calendar) return c.color;
    return {};
}

} // namespace orv
