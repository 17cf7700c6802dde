#pragma once
// The person's calendars on the simulated Mac ($ORV_SIMMAC/calendars.json):
// the event access of this process, the calendars in store order with the
// default one for new events, and the events, queried by span and
// calendars and saved one at a time.
//
// Access comes from the "Calendars" privacy record of the asking client
// (none: not determined; allowed: full access; off: denied), unless the
// file says the Mac restricts it or gave write-only access. Reading the
// status never prompts; a full-access request on a status not yet
// determined raises a prompt that stays open until answered.
//
// A fresh simulated Mac holds "Home" (the default) and "Work", with events
// on the day the file is first made and the day after. The file is read
// like every state file (capped, no links, a damaged one moved aside).
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::calendar {

// The raw values are the platform's.
enum class AuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, fullAccess = 3, writeOnly = 4 };

struct CalendarInfo {
    std::string identifier;
    std::string title;
    std::string color; // "#RRGGBB", or empty for none
    bool allowsModifications = true;
    friend bool operator==(const CalendarInfo&, const CalendarInfo&) = default;
};

struct Event {
    std::string identifier; // made by the store when saved
    std::string calendar;   // a calendar's identifier
    std::optional<std::string> title;
    std::optional<double> start; // seconds since 1970
    double end = 0;
    bool allDay = false;
    std::string url, location, notes;
    friend bool operator==(const Event&, const Event&) = default;
};

struct Contents {
    std::vector<CalendarInfo> calendars;
    std::string defaultCalendar; // empty: none
    std::vector<Event> events;
};

AuthorizationStatus authorizationStatus();
// Asks for full access; `answer` runs later on the main queue with whether
// full access is held (the error is always absent here). A prompt nobody
// answers yet (the rule "none") leaves the status not determined and the
// answer waiting until a grant, a revocation or the rule decides.
void requestFullAccess(std::function<void(bool granted, std::optional<std::string> error)> answer);
// Runs the waiting answers once the status is decided (main thread); the
// privacy notice of another process calls it.
void answerPendingIfDecided();

// What this process sees: nothing without full access.
std::vector<CalendarInfo> calendars();
std::optional<CalendarInfo> defaultCalendar();
// The events overlapping [start, end) in the named calendars, in store
// order (an event without a start counts as starting at its end). Each
// call is one query.
std::vector<Event> events(double start, double end, const std::vector<std::string>& calendarIds);
int queryCount();
void resetQueryCount();

// Saves a new event for this event only: false without full access, when
// its calendar is unknown or read-only, when saves are made to fail or when
// the file could not be written.
bool saveEvent(Event& event);

// The person's own view and changes (`simmac calendar`), whatever the access.
Contents contents();
// Finds the calendar by identifier or title; the new event's identifier, or
// why not.
std::optional<std::string> addEvent(Event event, std::string* why = nullptr);
bool removeEvent(const std::string& identifier);
// "normal" (from the privacy record), "restricted" or "write-only".
bool setStatusOverride(const std::string& name);
std::string statusOverride();
bool setFailSaves(bool on);
bool failSaves();
// Replaces calendars and events whole (tests).
bool setContents(const Contents& contents);

// The last problem with calendars.json, a sentence.
std::string lastProblem();
// Drops what this process read (tests standing for a later process).
void forgetCache();

} // namespace platform::calendar
