#pragma once
// Privacy grants of the simulated Mac ($ORV_SIMMAC/privacy.json): one record
// per service and client, the prompt log, the prompts still open (the ones
// the system shows) and the rule that answers prompts.
//
// A process's client identity is its bundle id, else its executable path;
// when the process is not its own responsible process (it runs under a
// terminal), the terminal's record counts instead ("com.apple.Terminal").
//
// When a running process sees a grant: Screen Recording and Input Monitoring
// grants only from processes started after them; every other grant at once;
// a record marked unseenUntilRelaunch only from processes started after it.
// A revocation is seen at once. Unseen means off everywhere in the process.
#include <optional>
#include <string>
#include <vector>

namespace platform::privacy {

enum class Service {
    Accessibility,
    ScreenCapture,
    PostEvent,
    ListenEvent, // Input Monitoring
    Location,
    Calendars,
    Reminders,
    Contacts,
    Photos,
    Bluetooth,
    Notifications,
    LocalNetwork,
    FullDiskAccess,
    Microphone,
    Camera,
    Automation,
};
inline constexpr int kServiceCount = 16;

// The TCC-style names: "Accessibility", "ScreenCapture", "PostEvent",
// "ListenEvent", "Location", "Calendars", "Reminders", "Contacts", "Photos",
// "Bluetooth", "Notifications", "LocalNetwork", "FullDiskAccess",
// "Microphone", "Camera", "Automation".
const char* serviceName(Service s);
std::optional<Service> serviceNamed(const std::string& name);
// Whether a fresh grant reaches processes that are already running.
bool seenAtOnce(Service s);

struct Record {
    Service service = Service::Accessibility;
    std::string client;
    bool allowed = false;
    double grantedAt = 0; // wall seconds of the last change
    bool unseenUntilRelaunch = false;
    // The copy the grant belongs to: "team:<id>" or "cdhash:<40 hex>"; empty
    // holds for any copy.
    std::string requirement;
};

struct Prompt {
    double time = 0;
    Service service = Service::Accessibility;
    std::string client;
};

enum class Access { Granted, Denied, Unknown };

// This process's own client identity and the one whose records count for it.
std::string ownClient();
std::string effectiveClient();
double processStartTime();

// The designated requirement of the bundle at `bundle` ("team:<id>" when a
// valid signature names a team, else "cdhash:" and the SHA-1 of its
// executable); absent when neither can be read. `runningRequirementOf` is
// the system's for a program running from `bundle`: the team its signature
// names (signing::signedTeam), the bundle's files not hashed again.
// `ownRequirement` is this process's, when it runs from a bundle (read once).
std::optional<std::string> requirementOf(const std::string& bundle);
std::optional<std::string> runningRequirementOf(const std::string& bundle);
std::optional<std::string> ownRequirement();

// Checks for this process. `isAllowedAndSeen` reads the row in System
// Settings; `honoured` also needs the row to belong to this copy of the
// app: what the grant gates (calls on other apps, captures, other apps'
// window names, posting events, taps) asks `honoured`.
bool isAllowedAndSeen(Service s);
bool honoured(Service s);
// Granted (allowed and seen), Denied (not allowed, or allowed but unseen) or
// Unknown (no record).
Access access(Service s);
// A prompting request: adds a record with allowed false when there is none,
// logs the prompt, applies the prompt rule, and answers the current reading.
bool request(Service s);
// A prompt that stays open until answered: logs it and applies the prompt
// rule, but with "none" adds no record, so the service still reads Unknown
// until `simmac grant|revoke` or a later rule "allow" or "deny" answers.
// Answers the current reading. The prompt keeps the asking app's name and
// the reason its bundle gives for the service (its usage description).
bool raisePrompt(Service s);

// A prompt on screen or waiting its turn, oldest first: the system shows
// one at a time.
struct OpenPrompt {
    Service service = Service::Accessibility;
    std::string client;
    std::string appName; // empty: the asking process had no bundle name
    std::string reason;  // empty: its bundle gives none
    int pid = 0;         // the asking process; 0 unknown
};
std::vector<OpenPrompt> openPrompts();
// The open prompts the process `pid` raised, closed unanswered because it
// ended: no record is written, so its next launch asks again. False when
// it had none open.
bool dropPrompts(int pid);
// A person's answer to the open prompt of `client` for `s`: its record
// switched on or off (belonging to the copy that asked), the prompt closed.
// False when no such prompt is open (already answered) or the change could
// not be kept.
bool answerPrompt(Service s, const std::string& client, bool allow);
// The Info.plist key whose text a prompt for `s` shows as its reason;
// null for a service whose prompt gives none.
const char* usageDescriptionKey(Service s);

// The Accessibility trust check (never prompts) and the screen-capture and
// post-event preflights.
bool accessibilityTrusted();
bool screenCaptureAllowed();
bool postEventAllowed();
// The same, honoured for this copy.
bool accessibilityHonoured();
bool screenCaptureHonoured();
bool postEventHonoured();

// For a named client (the tool, tests, other components' records).
std::optional<Record> record(Service s, const std::string& client);
std::vector<Record> records();
std::vector<Prompt> prompts();
// A person's grant in System Settings (`simmac grant`). An existing record
// keeps the copy it belongs to unless `copyRequirement` binds it anew; a
// new one without it holds for any copy.
bool grant(Service s, const std::string& client, bool unseenUntilRelaunch = false,
           const std::optional<std::string>& copyRequirement = std::nullopt);
bool revoke(Service s, const std::string& client); // keeps the record, allowed false
// tccutil reset: every record of the service (or of all services when
// absent), of one client or of all.
void reset(std::optional<Service> s, const std::optional<std::string>& client);

// How prompts are answered: "none" (the default: nothing is ever granted
// without `simmac grant`), "allow" or "deny" (a record with allowed false).
bool setPromptRule(const std::string& rule);
std::string promptRule();

// The identity whose records count for a process with the given pid, when
// a knob overrides the responsible-process rule ("simmac responsible").
bool setResponsibleOverride(int pid, const std::optional<std::string>& client);

// Tests: stand for another identity or start time; absent restores the
// process's own.
void setIdentityForTests(const std::optional<std::string>& client);
void setStartTimeForTests(const std::optional<double>& wall);

// Drops this process's copy of the grants (tests standing for a fresh process).
void forgetCache();

// The last problem with privacy.json, a sentence.
std::string lastProblem();

} // namespace platform::privacy
