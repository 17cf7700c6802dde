#include "Orvelline/clock/CalendarMenu.hpp"

#include <map>

#include "Orvelline/clock/CalendarGlyph.hpp"
#include "Orvelline/clock/CalendarStore.hpp"
#include "Orvelline/clock/EventWindow.hpp"
#include "Orvelline/clock/MonthGrid.hpp"
#include "Orvelline/clock/MonthGridView.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/calendar/Calendars.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::CalendarMenu {
namespace {

namespace pc = platform::calendar;
using platform::ui::MenuItem;

std::shared_ptr<MenuItem> informational(platform::ui::Menu& menu, const std::string& title) {
    auto item = menu.addItem(title);
    item->setEnabled(false);
    return item;
}

std::shared_ptr<MenuItem> actionable(platform::ui::Menu& menu, const std::string& title, std::function<void()> act) {
    return menu.addItem(title, [act = std::move(act)](MenuItem&) {
        if (act) act();
    });
}

std::optional<platform::Image> dot(const std::string& hex) {
    const auto color = colorFromHex(hex);
    if (!color) return std::nullopt;
    return platform::Image::withHandler({8, 8}, false, [c = *color](platform::Context& ctx, const platform::Rect& r) {
        ctx.setFillColor(c);
        ctx.fill(platform::Path::ellipse(r));
        return true;
    });
}

void listEvents(platform::ui::Menu& menu, double now, const platform::intl::Calendar& cal) {
    const EventWindow window = EventWindow::current();
    informational(menu, window.label());
    const auto events = CalendarStore::shared().events(window, now);
    if (events.empty()) {
        informational(menu, "No events");
        return;
    }
    std::map<std::string, std::string> colors;
    for (const auto& c : pc::calendars()) colors[c.identifier] = c.color;
    const std::string locale = platform::intl::defaultLocale();
    const double windowStart = window.range(now, cal).first;
    auto time = [&](double t) { return platform::intl::formatSkeleton(t, cal, "jmm", locale); };
    auto day = [&](double t) { return platform::intl::formatDate(t, "EEE d"); };
    for (size_t i = 0; i < events.size() && i < maxListed; ++i) {
        const pc::Event& e = events[i];
        // An event without a start is listed where the store sorts it.
        const double start = e.start.value_or(windowStart);
        std::string when;
        if (e.allDay) when = day(start) + "  all day";
        else if (cal.isSameDay(start, now)) when = time(start);
        else when = day(start) + "  " + time(start);
        auto item = informational(menu, when + "   " + e.title.value_or("(no title)"));
        if (auto image = dot(colors[e.calendar])) item->image = image;
    }
    if (events.size() > maxListed) informational(menu, "and " + std::to_string(events.size() - maxListed) + " more");
}

} // namespace

void append(platform::ui::Menu& menu, std::function<void()> requestAccess, std::function<void()> openSettings) {
    append(menu, std::move(requestAccess), std::move(openSettings), platform::Clock::wall());
}

void append(platform::ui::Menu& menu, std::function<void()> requestAccess, std::function<void()> openSettings,
            double now) {
    if (!CalendarSwitches::showsCalendar()) return;
    menu.addSeparator();
    const int firstWeekday = CalendarSwitches::firstWeekday();
    platform::intl::Calendar cal = platform::intl::Calendar::current();
    cal.setFirstWeekday(firstWeekday);
    using platform::intl::CalendarField;
    const int year = cal.component(CalendarField::year, now).value_or(2026);
    const int month = cal.component(CalendarField::month, now).value_or(1);

    informational(menu, platform::intl::formatDate(now, "MMMM yyy"));
    auto gridItem = std::make_shared<MenuItem>();
    gridItem->view = std::make_shared<MonthGridView>(MonthGrid::build(year, month, firstWeekday),
                                                     CalendarSwitches::showsWeekNumbers(), firstWeekday);
    menu.addItem(gridItem);
    menu.addSeparator();

    switch (pc::authorizationStatus()) {
    case pc::AuthorizationStatus::notDetermined:
        actionable(menu, "Show your events here", std::move(requestAccess));
        informational(menu, APP_NAME + " needs access to your calendars to list them.");
        break;
    case pc::AuthorizationStatus::fullAccess: listEvents(menu, now, cal); break;
    default: actionable(menu, "Allow Calendar access in System Settings\u2026", std::move(openSettings)); break;
    }
}

} // namespace orv::CalendarMenu
