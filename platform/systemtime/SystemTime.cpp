#include "platform/systemtime/SystemTime.hpp"

#include <cstdlib>
#include <ctime>
#include <optional>

#include "platform/intl/Calendar.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/simstate/MachineFile.hpp"

namespace platform::systemtime {
namespace {

constexpr double kMidnightLeeway = 0.05;

struct Listening {
    bool on = false;
    ObserverToken wire;
    ObserverToken clockSet;
    ObserverToken zoneChanged;
    std::optional<TimerId> midnight;
};

Listening& listening() {
    static auto* l = new Listening();
    return *l;
}

// The TZ the process was started with, before any adoption changed it.
const std::optional<std::string>& startingTZ() {
    static const auto* tz = [] {
        const char* v = std::getenv("TZ");
        return new std::optional<std::string>(v ? std::optional<std::string>(v) : std::nullopt);
    }();
    return *tz;
}

void setProcessTZ(const std::string& zone) {
    const auto& original = startingTZ();
    if (!zone.empty()) ::setenv("TZ", zone.c_str(), 1);
    else if (original) ::setenv("TZ", original->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

void armMidnight();

void midnightPassed() {
    listening().midnight.reset();
    NotificationCenter::defaultCenter().post(notices::calendarDayChanged);
    armMidnight();
}

void armMidnight() {
    auto& l = listening();
    if (l.midnight) MainLoop::cancel(*l.midnight);
    l.midnight.reset();
    if (!l.on) return;
    const intl::Calendar cal = intl::Calendar::current();
    const double now = Clock::wall();
    const auto tomorrow = cal.adding(intl::CalendarField::day, 1, cal.startOfDay(now));
    if (!tomorrow) return;
    l.midnight = MainLoop::scheduleAtWall(cal.startOfDay(*tomorrow), kMidnightLeeway, midnightPassed);
}

// The machine's zone changed: this process takes it, then says so.
void zoneChanged() {
    const std::string zone = machineTimeZone();
    setProcessTZ(zone);
    intl::setDefaultTimeZone(zone.empty() ? intl::hostTimeZone() : zone);
    NotificationCenter::defaultCenter().post(notices::systemTimeZoneDidChange);
}

void heard(const Notification& n) {
    const std::string kind = n.stringValue("kind").value_or("");
    if (kind == "wake") {
        NotificationCenter::workspace().post(notices::didWake);
        NotificationCenter::workspace().post(notices::screensDidWake);
    } else if (kind == "active") {
        NotificationCenter::workspace().post(notices::sessionDidBecomeActive);
    } else if (kind == "clock-changed") {
        NotificationCenter::defaultCenter().post(notices::systemClockDidChange);
    } else if (kind == "time-zone") {
        zoneChanged();
    }
}

bool post(const std::string& kind, std::string* why) {
    auto& center = DistributedNotificationCenter::defaultCenter();
    if (!center.isOpen()) {
        if (why) *why = center.openError();
        return false;
    }
    const PostResult r = center.post(notices::systemEventWire, std::nullopt, {{"kind", kind}});
    if (!r && why) *why = r.error;
    return bool(r);
}

} // namespace

std::string machineTimeZone() { return simstate::timeZone(); }

bool setMachineTimeZone(const std::string& zoneOrLocal, std::string* why) {
    const std::string zone = zoneOrLocal == "local" ? std::string() : zoneOrLocal;
    if (!zone.empty() && !intl::isKnownTimeZone(zone)) {
        if (why) *why = "\"" + zone + "\" is not a time zone this Mac knows; nothing was changed";
        return false;
    }
    if (!simstate::setTimeZone(zone)) {
        if (why) *why = simstate::machineFileProblem();
        return false;
    }
    // Processes that are not listening take it when they next start.
    (void)post("time-zone", nullptr);
    return true;
}

void adoptMachineTimeZone() {
    (void)startingTZ();
    const std::string zone = machineTimeZone();
    if (!zone.empty()) setProcessTZ(zone);
}

bool announce(SystemEvent event, std::string* why) {
    switch (event) {
    case SystemEvent::wake: return post("wake", why);
    case SystemEvent::sessionActive: return post("active", why);
    case SystemEvent::clockChanged: return post("clock-changed", why);
    }
    return false;
}

void startListening() {
    assertMain("systemtime::startListening");
    auto& l = listening();
    if (l.on) return;
    l.on = true;
    l.wire = DistributedNotificationCenter::defaultCenter().addObserver(notices::systemEventWire, heard);
    // A new zone or a set clock moves the next midnight.
    auto again = [](const Notification&) { armMidnight(); };
    l.clockSet = NotificationCenter::defaultCenter().addObserver(notices::systemClockDidChange,
                                                                 Delivery::MainQueue, again);
    l.zoneChanged = NotificationCenter::defaultCenter().addObserver(notices::systemTimeZoneDidChange,
                                                                    Delivery::MainQueue, again);
    armMidnight();
}

void stopListeningForTests() {
    auto& l = listening();
    if (l.wire) DistributedNotificationCenter::defaultCenter().removeObserver(l.wire);
    NotificationCenter::defaultCenter().removeObserver(l.clockSet);
    NotificationCenter::defaultCenter().removeObserver(l.zoneChanged);
    if (l.midnight) MainLoop::cancel(*l.midnight);
    l = Listening{};
}

} // namespace platform::systemtime
