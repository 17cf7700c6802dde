#include "platform/calendar/Calendars.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/intl/Calendar.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::calendar {
namespace {

using jsonio::json;
using In = jsonio::JsonIn;

struct Store {
    std::string status = "normal"; // "normal", "restricted", "write-only"
    bool failSaves = false;
    long long nextEvent = 1;
    Contents contents;
};

bool knownOverride(const std::string& s) { return s == "normal" || s == "restricted" || s == "write-only"; }

// Home and Work, and events on the day the Mac's calendars are first made
// and the day after, in the Mac's own zone.
Store fixture() {
    Store s;
    s.contents.calendars = {{"calendar-home", "Home", "#E5A23A", true}, {"calendar-work", "Work", "#3B7DD8", true}};
    s.contents.defaultCalendar = "calendar-home";
    const intl::Calendar cal(simstate::timeZone());
    const double now = Clock::wall();
    const double today = cal.startOfDay(now);
    const double tomorrow = cal.startOfDay(cal.adding(intl::CalendarField::day, 1, today).value_or(today + 86400));
    auto at = [&](double day, int h, int m) {
        return cal.wallTime(day, h, m, 0, intl::RepeatedTime::first).value_or(day + h * 3600.0 + m * 60.0);
    };
    Event review;
    review.calendar = "calendar-work";
    review.title = "Design review";
    review.start = at(today, 10, 0);
    review.end = at(today, 10, 45);
    review.notes = "Join the call: https://meet.google.com/abc-defg-hij";
    Event allDay;
    allDay.calendar = "calendar-home";
    allDay.title = "Recycling day";
    allDay.start = today;
    allDay.end = tomorrow;
    allDay.allDay = true;
    Event dentist;
    dentist.calendar = "calendar-home";
    dentist.title = "Dentist";
    dentist.start = at(tomorrow, 15, 0);
    dentist.end = at(tomorrow, 16, 0);
    dentist.location = "12 Harbour Street";
    for (Event* e : {&review, &allDay, &dentist}) {
        e->identifier = "event-" + std::to_string(s.nextEvent++);
        s.contents.events.push_back(*e);
    }
    return s;
}

simstate::Parsed<Store> parse(const std::string& text) {
    return jsonio::readJson<Store>(text, [](const json& root) {
        const In in(root, "");
        Store s;
        s.status = in.str("status", "normal");
        if (!knownOverride(s.status)) In::failAt(in.path("status"), "expected normal, restricted or write-only");
        s.failSaves = in.boolean("failSaves", false);
        s.nextEvent = in.integer("nextEvent", 1, 1, int64_t(1) << 50);
        s.contents.defaultCalendar = in.str("defaultCalendar", "");
        in.each("calendars", [&](const In& c) {
            CalendarInfo x;
            x.identifier = c.reqStr("identifier");
            x.title = c.str("title", "");
            x.color = c.str("color", "");
            x.allowsModifications = c.boolean("allowsModifications", true);
            s.contents.calendars.push_back(std::move(x));
        });
        in.each("events", [&](const In& e) {
            Event x;
            x.identifier = e.reqStr("identifier");
            x.calendar = e.reqStr("calendar");
            x.title = e.optStr("title");
            if (e.has("start")) x.start = e.reqNum("start");
            x.end = e.reqNum("end");
            x.allDay = e.boolean("allDay", false);
            x.url = e.str("url", "");
            x.location = e.str("location", "");
            x.notes = e.str("notes", "");
            s.contents.events.push_back(std::move(x));
        });
        return s;
    });
}

std::string serialize(const Store& s) {
    json j = json::object();
    j["status"] = s.status;
    j["failSaves"] = s.failSaves;
    j["nextEvent"] = s.nextEvent;
    j["defaultCalendar"] = s.contents.defaultCalendar;
    json cals = json::array();
    for (const auto& c : s.contents.calendars)
        cals.push_back({{"identifier", c.identifier}, {"title", c.title}, {"color", c.color},
                        {"allowsModifications", c.allowsModifications}});
    j["calendars"] = cals;
    json events = json::array();
    for (const auto& e : s.contents.events) {
        json x = {{"identifier", e.identifier}, {"calendar", e.calendar}, {"end", e.end}, {"allDay", e.allDay}};
        if (e.title) x["title"] = *e.title;
        if (e.start) x["start"] = *e.start;
        if (!e.url.empty()) x["url"] = e.url;
        if (!e.location.empty()) x["location"] = e.location;
        if (!e.notes.empty()) x["notes"] = e.notes;
        events.push_back(std::move(x));
    }
    j["events"] = events;
    return j.dump(1, ' ', false, json::error_handler_t::replace);
}

simstate::StateFile<Store>& file() {
    static auto* f = new simstate::StateFile<Store>("calendars.json", parse, serialize, fixture);
    return *f;
}

std::atomic<int> queries{0};

const CalendarInfo* calendarIn(const Contents& c, const std::string& idOrTitle) {
    for (const auto& x : c.calendars)
        if (x.identifier == idOrTitle) return &x;
    for (const auto& x : c.calendars)
        if (x.title == idOrTitle) return &x;
    return nullptr;
}

bool overlaps(const Event& e, double start, double end) {
    const double s = e.start.value_or(e.end);
    if (s == e.end) return s >= start && s < end; // an instant
    return s < end && e.end > start;
}

std::optional<std::string> append(Event event, bool checkWritable, std::string* why) {
    std::string reason;
    std::optional<std::string> id;
    const bool kept = file().mutate([&](Store& s) {
        if (s.failSaves) {
            reason = "saves are made to fail";
            return false;
        }
        const CalendarInfo* cal = calendarIn(s.contents, event.calendar);
        if (!cal) {
            reason = "no calendar is called " + event.calendar;
            return false;
        }
        if (checkWritable && !cal->allowsModifications) {
            reason = "the calendar " + cal->title + " is read-only";
            return false;
        }
        event.calendar = cal->identifier;
        event.identifier = "event-" + std::to_string(s.nextEvent++);
        id = event.identifier;
        s.contents.events.push_back(event);
        return true;
    });
    if (!kept) {
        if (reason.empty()) reason = file().lastProblem();
        if (why) *why = reason;
        return std::nullopt;
    }
    return id;
}

} // namespace

AuthorizationStatus authorizationStatus() {
    const std::string o = file().read()->status;
    if (o == "restricted") return AuthorizationStatus::restricted;
    if (o == "write-only") return AuthorizationStatus::writeOnly;
    switch (privacy::access(privacy::Service::Calendars)) {
    case privacy::Access::Granted: return AuthorizationStatus::fullAccess;
    case privacy::Access::Denied: return AuthorizationStatus::denied;
    case privacy::Access::Unknown: break;
    }
    return AuthorizationStatus::notDetermined;
}

namespace {
// Requests whose prompt is still on screen: answered when a grant, a
// revocation or the prompt rule decides, as the privacy notice tells.
struct PendingRequests {
    std::mutex lock;
    std::vector<std::function<void(bool, std::optional<std::string>)>> answers;
    std::optional<ObserverToken> token;
};

PendingRequests& pending() {
    static auto* p = new PendingRequests;
    return *p;
}

} // namespace

void answerPendingIfDecided() {
    if (authorizationStatus() == AuthorizationStatus::notDetermined) return;
    const bool granted = authorizationStatus() == AuthorizationStatus::fullAccess;
    std::vector<std::function<void(bool, std::optional<std::string>)>> answers;
    std::optional<ObserverToken> token;
    {
        std::lock_guard g(pending().lock);
        answers.swap(pending().answers);
        token.swap(pending().token);
    }
    if (token) DistributedNotificationCenter::defaultCenter().removeObserver(*token);
    for (auto& a : answers) a(granted, std::nullopt);
}

void requestFullAccess(std::function<void(bool, std::optional<std::string>)> answer) {
    if (authorizationStatus() == AuthorizationStatus::notDetermined) {
        (void)privacy::raisePrompt(privacy::Service::Calendars);
        ws::WindowServer::shared().showPermissionPrompts();
    }
    if (authorizationStatus() == AuthorizationStatus::notDetermined) {
        if (!answer) return;
        std::lock_guard g(pending().lock);
        pending().answers.push_back(std::move(answer));
        if (!pending().token)
            pending().token = DistributedNotificationCenter::defaultCenter().addObserver(
                notices::privacyWire, [](const Notification&) { answerPendingIfDecided(); });
        return;
    }
    const bool granted = authorizationStatus() == AuthorizationStatus::fullAccess;
    if (answer) MainLoop::post([answer, granted] { answer(granted, std::nullopt); });
}

std::vector<CalendarInfo> calendars() {
    if (authorizationStatus() != AuthorizationStatus::fullAccess) return {};
    return file().read()->contents.calendars;
}

std::optional<CalendarInfo> defaultCalendar() {
    if (authorizationStatus() != AuthorizationStatus::fullAccess) return std::nullopt;
    const auto s = file().read();
    const CalendarInfo* c = s->contents.defaultCalendar.empty() ? nullptr : calendarIn(s->contents, s->contents.defaultCalendar);
    return c ? std::optional(*c) : std::nullopt;
}

std::vector<Event> events(double start, double end, const std::vector<std::string>& calendarIds) {
    ++queries;
    if (authorizationStatus() != AuthorizationStatus::fullAccess) return {};
    std::vector<Event> out;
    const auto stored = file().read();
    for (const auto& e : stored->contents.events)
        if (std::find(calendarIds.begin(), calendarIds.end(), e.calendar) != calendarIds.end() &&
            overlaps(e, start, end))
            out.push_back(e);
    return out;
}

int queryCount() { return queries.load(); }
void resetQueryCount() { queries = 0; }

bool saveEvent(Event& event) {
    if (authorizationStatus() != AuthorizationStatus::fullAccess) return false;
    auto id = append(event, true, nullptr);
    if (!id) return false;
    event.identifier = *id;
    return true;
}

Contents contents() { return file().read()->contents; }

std::optional<std::string> addEvent(Event event, std::string* why) { return append(std::move(event), false, why); }

bool removeEvent(const std::string& identifier) {
    return file().mutate([&](Store& s) {
        return std::erase_if(s.contents.events, [&](const Event& e) { return e.identifier == identifier; }) > 0;
    });
}

bool setStatusOverride(const std::string& name) {
    if (!knownOverride(name)) return false;
    return file().mutate([&](Store& s) {
        s.status = name;
        return true;
    });
}

std::string statusOverride() { return file().read()->status; }

bool setFailSaves(bool on) {
    return file().mutate([&](Store& s) {
        s.failSaves = on;
        return true;
    });
}

bool failSaves() { return file().read()->failSaves; }

bool setContents(const Contents& contents) {
    return file().mutate([&](Store& s) {
        s.contents = contents;
        for (const auto& e : contents.events) {
            // Later saves never reuse an identifier given here.
            if (e.identifier.rfind("event-", 0) == 0)
                s.nextEvent = std::max(s.nextEvent, std::atoll(e.identifier.c_str() + 6) + 1);
        }
        return true;
    });
}

std::string lastProblem() { return file().lastProblem(); }

void forgetCache() { file().forget(); }

} // namespace platform::calendar
