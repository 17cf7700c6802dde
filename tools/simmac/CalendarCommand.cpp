#include "tools/simmac/CalendarCommand.hpp"

#include <cstdio>
#include <optional>

#include "platform/calendar/Calendars.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/simstate/MachineFile.hpp"

namespace simmac {
namespace {

namespace pc = platform::calendar;

int calendarUsage() {
    std::fputs("usage: simmac calendar [add <calendar> <title> <start> <end> [--all-day] [--url U] [--location L]\n"
               "         [--notes N] | remove <id> | status normal|restricted|write-only | fail-saves on|off]\n"
               "  (times as \"yyyy-MM-dd HH:mm\" in the simulated Mac's time zone)\n",
               stderr);
    return 2;
}

int calendarRefusal(const std::string& why) {
    std::fprintf(stderr, "simmac: %s\n", why.c_str());
    return 1;
}

platform::intl::Calendar macCalendar() { return platform::intl::Calendar(platform::simstate::timeZone()); }

// "yyyy-MM-dd HH:mm" read in the Mac's zone, exactly.
std::optional<double> wallTimeOf(const std::string& text) {
    int y, mo, d, h, mi;
    char tail;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) != 5) return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59) return std::nullopt;
    const auto cal = macCalendar();
    const auto t = cal.date(y, mo, d, h, mi);
    if (!t || cal.component(platform::intl::CalendarField::day, *t) != d) return std::nullopt;
    return t;
}

std::string shown(double t) {
    platform::intl::DateStyle style = platform::intl::fixedStyle();
    style.timeZone = platform::simstate::timeZone();
    return platform::intl::formatDate(t, "yyyy-MM-dd HH:mm", style);
}

std::optional<std::string> takeOption(std::vector<std::string>& a, const std::string& name) {
    for (size_t i = 0; i + 1 < a.size(); ++i)
        if (a[i] == name) {
            std::string v = a[i + 1];
            a.erase(a.begin() + long(i), a.begin() + long(i) + 2);
            return v;
        }
    return std::nullopt;
}

int list() {
    const pc::Contents all = pc::contents();
    std::printf("calendars:\n");
    for (const auto& c : all.calendars)
        std::printf("  %-20s %-16s %s%s%s\n", c.identifier.c_str(), c.title.c_str(), c.color.c_str(),
                    c.allowsModifications ? "" : "  read-only",
                    c.identifier == all.defaultCalendar ? "  default for new events" : "");
    std::printf("events:\n");
    for (const auto& e : all.events) {
        std::string when = e.start ? shown(*e.start) : std::string("(no start)");
        when += " to " + shown(e.end);
        std::printf("  %-12s %-16s %s%s  %s\n", e.identifier.c_str(), e.calendar.c_str(), when.c_str(),
                    e.allDay ? " all day" : "", e.title ? e.title->c_str() : "(no title)");
        if (!e.location.empty()) std::printf("      location: %s\n", e.location.c_str());
        if (!e.url.empty()) std::printf("      url: %s\n", e.url.c_str());
        if (!e.notes.empty()) std::printf("      notes: %s\n", e.notes.c_str());
    }
    std::printf("access: %s; saves %s\n", pc::statusOverride().c_str(), pc::failSaves() ? "fail" : "succeed");
    return 0;
}

} // namespace

int calendarCommand(std::vector<std::string>& a) {
    if (a.empty()) return list();
    const std::string verb = a[0];
    a.erase(a.begin());
    if (verb == "add") {
        pc::Event e;
        e.allDay = false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] == "--all-day") {
                e.allDay = true;
                a.erase(a.begin() + long(i));
                break;
            }
        e.url = takeOption(a, "--url").value_or("");
        e.location = takeOption(a, "--location").value_or("");
        e.notes = takeOption(a, "--notes").value_or("");
        if (a.size() != 4) return calendarUsage();
        const auto start = wallTimeOf(a[2]), end = wallTimeOf(a[3]);
        if (!start || !end) return calendarRefusal("times are \"yyyy-MM-dd HH:mm\", such as \"2026-07-26 14:00\"");
        if (*end < *start) return calendarRefusal("the event ends before it starts");
        e.calendar = a[0];
        e.title = a[1];
        e.start = *start;
        e.end = *end;
        std::string why;
        const auto id = pc::addEvent(e, &why);
        if (!id) return calendarRefusal("the event was not added: " + why);
        std::printf("%s\n", id->c_str());
        return 0;
    }
    if (verb == "remove" && a.size() == 1)
        return pc::removeEvent(a[0]) ? 0 : calendarRefusal("no event " + a[0] + " was removed");
    if (verb == "status" && a.size() == 1) {
        if (a[0] != "normal" && a[0] != "restricted" && a[0] != "write-only") return calendarUsage();
        return pc::setStatusOverride(a[0]) ? 0 : calendarRefusal(pc::lastProblem());
    }
    if (verb == "fail-saves" && a.size() == 1 && (a[0] == "on" || a[0] == "off"))
        return pc::setFailSaves(a[0] == "on") ? 0 : calendarRefusal(pc::lastProblem());
    return calendarUsage();
}

} // namespace simmac
