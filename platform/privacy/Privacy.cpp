#include "platform/privacy/Privacy.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <unistd.h>


#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Processes.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/signing/Signature.hpp"
#include "platform/simstate/EmbeddedDefaults.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::privacy {
namespace {

using jsonio::json;

// The other copies of an app a request waits on, at most.
constexpr size_t kMaxOtherAskers = 16;

const char* const kNames[kServiceCount] = {
    "Accessibility", "ScreenCapture", "PostEvent",    "ListenEvent",  "Location",       "Calendars",
    "Reminders",     "Contacts",      "Photos",       "Bluetooth",    "Notifications",  "LocalNetwork",
    "FullDiskAccess", "Microphone",   "Camera",       "Automation",
};

struct Grants {
    std::vector<Record> records;
    std::vector<Prompt> prompts;
    std::string promptRule = "none";
    // Prompts still on screen: raised under the rule "none" and not yet
    // answered by a grant, a revocation or a later rule.
    struct Open {
        Service service;
        std::string client, requirement;
        std::string appName, reason; // as the asking process's bundle gives them
        int pid = 0; // the asking process: its end drops the request
        // Other processes of the client that asked the same while it was
        // open (a relaunched copy): the request stays while any of them lives.
        std::vector<int> others;
    };
    std::vector<Open> open;
    std::map<int, std::string> responsible; // pid -> client
    // The client whose Full Disk Access grant the probe file stands for.
    std::string fullDiskProbeClient;
};

simstate::Parsed<Grants> parse(const std::string& text, double createdAt) {
    using In = jsonio::JsonIn;
    return jsonio::readJson<Grants>(text, [createdAt](const json& root) {
        const In in(root, "");
        Grants g;
        in.each("records", [&](const In& r) {
            Record rec;
            const std::string name = r.reqStr("service");
            auto svc = serviceNamed(name);
            if (!svc) In::failAt(r.path("service"), "unknown service \"" + name + "\"");
            rec.service = *svc;
            rec.client = r.str("client", "");
            if (rec.client.empty()) In::failAt(r.path("client"), "expected a bundle id or an executable path");
            if (!r.has("allowed")) In::failAt(r.path("allowed"), "expected true or false");
            rec.allowed = r.boolean("allowed", false);
            if (r.has("grantedAt")) rec.grantedAt = r.reqNum("grantedAt");
            else if (r.has("grantedBeforeCreation")) rec.grantedAt = createdAt - r.reqNum("grantedBeforeCreation");
            rec.unseenUntilRelaunch = r.boolean("unseenUntilRelaunch", false);
            rec.requirement = r.str("requirement", "");
            g.records.push_back(rec);
        });
        // The prompt log is a record of what happened: an entry that cannot
        // be read is left out rather than the grants lost.
        if (in.has("prompts") && in.raw("prompts").is_array())
            for (auto& p : in.raw("prompts")) {
                if (!p.is_object() || !p.contains("service") || !p["service"].is_string()) continue;
                auto svc = serviceNamed(p["service"].get<std::string>());
                if (!svc) continue;
                Prompt pr;
                pr.service = *svc;
                auto time = p.find("time");
                if (time != p.end() && time->is_number() && std::isfinite(time->get<double>())) pr.time = time->get<double>();
                auto client = p.find("client");
                if (client != p.end() && client->is_string()) pr.client = client->get<std::string>();
                g.prompts.push_back(pr);
            }
        if (in.has("openPrompts") && in.raw("openPrompts").is_array())
            for (auto& p : in.raw("openPrompts")) {
                if (!p.is_object()) continue;
                auto svc = p.contains("service") && p["service"].is_string() ? serviceNamed(p["service"].get<std::string>())
                                                                               : std::nullopt;
                auto client = p.find("client");
                if (!svc || client == p.end() || !client->is_string() || client->get<std::string>().empty()) continue;
                const auto text = [&p](const char* key) {
                    auto it = p.find(key);
                    return it != p.end() && it->is_string() ? it->get<std::string>() : std::string();
                };
                auto pid = p.find("pid");
                const int asker = pid != p.end() && pid->is_number_integer() && pid->get<int64_t>() > 0 &&
                                          pid->get<int64_t>() <= std::numeric_limits<int>::max()
                                      ? int(pid->get<int64_t>())
                                      : 0;
                std::vector<int> others;
                if (auto more = p.find("otherPids"); more != p.end() && more->is_array())
                    for (auto& o : *more)
                        if (o.is_number_integer() && o.get<int64_t>() > 0 &&
                            o.get<int64_t>() <= std::numeric_limits<int>::max() && others.size() < kMaxOtherAskers)
                            others.push_back(int(o.get<int64_t>()));
                g.open.push_back({*svc, client->get<std::string>(), text("requirement"), text("appName"), text("reason"),
                                  asker, std::move(others)});
            }
        g.promptRule = in.str("promptRule", "none");
        if (g.promptRule != "none" && g.promptRule != "allow" && g.promptRule != "deny")
            In::failAt("promptRule", "expected none, allow or deny");
        if (in.has("responsible")) {
            const In resp = in.obj("responsible");
            for (auto& [k, v] : resp.self().items()) {
                char* end = nullptr;
                long pid = std::strtol(k.c_str(), &end, 10);
                if (*end || pid <= 0 || pid > std::numeric_limits<int>::max() || !v.is_string())
                    In::failAt(resp.path(k.c_str()), "expected a pid and a client");
                g.responsible[int(pid)] = v.get<std::string>();
            }
        }
        g.fullDiskProbeClient = in.str("fullDiskProbeClient", "");
        return g;
    });
}

std::string serialize(const Grants& g) {
    json j = json::object();
    json recs = json::array();
    for (auto& r : g.records) {
        json o{{"service", serviceName(r.service)}, {"client", r.client}, {"allowed", r.allowed}, {"grantedAt", r.grantedAt}};
        if (r.unseenUntilRelaunch) o["unseenUntilRelaunch"] = true;
        if (!r.requirement.empty()) o["requirement"] = r.requirement;
        recs.push_back(o);
    }
    j["records"] = recs;
    json prompts = json::array();
    for (auto& p : g.prompts) prompts.push_back({{"time", p.time}, {"service", serviceName(p.service)}, {"client", p.client}});
    j["prompts"] = prompts;
    j["promptRule"] = g.promptRule;
    if (!g.open.empty()) {
        json open = json::array();
        for (auto& o : g.open) {
            json e{{"service", serviceName(o.service)}, {"client", o.client}};
            if (!o.requirement.empty()) e["requirement"] = o.requirement;
            if (!o.appName.empty()) e["appName"] = o.appName;
            if (!o.reason.empty()) e["reason"] = o.reason;
            if (o.pid > 0) e["pid"] = o.pid;
            if (!o.others.empty()) e["otherPids"] = o.others;
            open.push_back(e);
        }
        j["openPrompts"] = open;
    }
    json resp = json::object();
    for (auto& [pid, c] : g.responsible) resp[std::to_string(pid)] = c;
    j["responsible"] = resp;
    if (!g.fullDiskProbeClient.empty()) j["fullDiskProbeClient"] = g.fullDiskProbeClient;
    return j.dump(1);
}

Grants fresh() {
    auto parsed = parse(std::string(simstate::embeddedFixture("privacy.json")), Clock::wall());
    return parsed ? *parsed.value : Grants{};
}

simstate::StateFile<Grants>& file() {
    // Never destroyed: threads may still read it while the process exits.
    static auto* f = new simstate::StateFile<Grants>(
        "privacy.json", [](const std::string& t) { return parse(t, Clock::wall()); }, serialize, fresh);
    return *f;
}

std::mutex overrideMu;
std::optional<std::string> identityOverride;
std::optional<double> startOverride;

// Bumped by every change this process makes to the grants or to who it
// stands for: the next check looks at the grants again at once.
std::atomic<uint64_t> changes{1};
void changed() { changes.fetch_add(1, std::memory_order_acq_rel); }

bool hasControllingTerminal() {
    static const bool has = [] {
        int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }();
    return has;
}

const Record* find(const Grants& g, Service s, const std::string& client) {
    for (auto& r : g.records)
        if (r.service == s && r.client == client) return &r;
    return nullptr;
}

bool seenBy(const Record& r, double start) {
    if (!r.allowed) return false;
    if (seenAtOnce(r.service) && !r.unseenUntilRelaunch) return true;
    return r.grantedAt <= start;
}

// The Full Disk Access probe file stands for the grant of the app itself.
void syncFullDiskProbe(const Grants& g) {
    const std::string probe = fs::join(fs::home(), "Library/Safari/Bookmarks.plist");
    if (g.fullDiskProbeClient.empty()) return;
    auto* r = find(g, Service::FullDiskAccess, g.fullDiskProbeClient);
    bool on = r && r->allowed;
    if (on && !fs::exists(probe))
        (void)fs::writeAtomic(probe, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n");
    else if (!on && fs::exists(probe))
        fs::removeFile(probe);
}

} // namespace

const char* serviceName(Service s) { return kNames[int(s)]; }

std::optional<Service> serviceNamed(const std::string& name) {
    for (int i = 0; i < kServiceCount; ++i)
        if (name == kNames[i]) return Service(i);
    // A few spellings people type.
    static const std::map<std::string, Service> aliases = {
        {"ScreenRecording", Service::ScreenCapture}, {"InputMonitoring", Service::ListenEvent},
        {"Calendar", Service::Calendars},           {"LocationServices", Service::Location},
        {"AllFiles", Service::FullDiskAccess},      {"UserNotifications", Service::Notifications}};
    auto it = aliases.find(name);
    if (it != aliases.end()) return it->second;
    return std::nullopt;
}

bool seenAtOnce(Service s) { return s != Service::ScreenCapture && s != Service::ListenEvent; }

std::string ownClient() {
    {
        std::lock_guard lk(overrideMu);
        if (identityOverride) return *identityOverride;
    }
    // The identity of a process is fixed when it starts.
    static const std::string own = [] {
        if (host::bundlePath())
            if (auto id = host::infoString("CFBundleIdentifier"); id && !id->empty()) return *id;
        return host::executablePath();
    }();
    return own;
}

namespace {
std::string effectiveClientIn(const Grants& g) {
    {
        std::lock_guard lk(overrideMu);
        if (identityOverride) return *identityOverride;
    }
    auto it = g.responsible.find(host::pid());
    if (it != g.responsible.end()) return it->second;
    // Started by `open` or without a terminal: its own responsible process.
    if (hasControllingTerminal()) return "com.apple.Terminal";
    return ownClient();
}
} // namespace

std::string effectiveClient() { return effectiveClientIn(*file().read()); }

double processStartTime() {
    {
        std::lock_guard lk(overrideMu);
        if (startOverride) return *startOverride;
    }
    if (Clock::isVirtual()) return Clock::bootTime();
    return Clock::processStartTime().value_or(0);
}

namespace {
std::string hex(const host::CodeHash& h) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : h) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
} // namespace

namespace {
std::optional<std::string> byCodeHash(const std::string& bundle) {
    auto exe = host::bundleExecutable(bundle);
    if (!exe) return std::nullopt;
    auto hash = host::fileCodeHash(*exe.value);
    if (!hash) return std::nullopt;
    return "cdhash:" + hex(*hash);
}
} // namespace

std::optional<std::string> requirementOf(const std::string& bundle) {
    if (auto team = signing::teamIdentifier(bundle); team && !team->empty()) return "team:" + *team;
    return byCodeHash(bundle);
}

std::optional<std::string> runningRequirementOf(const std::string& bundle) {
    // The team as the signature names it: a running program's pages were
    // checked as they loaded, and hashing every file of a large bundle takes
    // seconds on a loaded machine. Only a program without a team is hashed,
    // and then only its executable.
    if (auto team = signing::signedTeam(bundle); team && !team->empty()) return "team:" + *team;
    return byCodeHash(bundle);
}

std::optional<std::string> ownRequirement() {
    // Fixed when the process starts, as the kernel's view of its code is.
    static const std::optional<std::string> own = []() -> std::optional<std::string> {
        auto bundle = host::bundlePath();
        if (!bundle) return std::nullopt;
        return runningRequirementOf(*bundle);
    }();
    return own;
}

namespace {

// Every Accessibility request checks the grant, and the grants change
// rarely: one look at the file serves the checks of the next kLookEvery
// seconds of the monotonic clock (the file's own reader notices a writer's
// change from its counter). A change made by this process, another simulated
// Mac or identity looks again at once; another process's change is seen at
// the next look.
constexpr double kLookEvery = 0.05;

struct Answer {
    int8_t value = 0;    // 0 not worked out yet, 1 no, 2 yes
    bool byStart = false; // it turns on the process's start time, which was `start`
    double start = 0;
};

struct Look {
    std::shared_ptr<const Grants> grants;
    std::string root;
    uint64_t changes = 0;
    double at = 0;
    std::string client;
    std::array<Answer, kServiceCount> seen, honoured;
};
std::mutex lookMu;
Look look;

bool verdict(Service s, bool thisCopy) {
    const char* named = std::getenv("ORV_SIMMAC");
    const std::string_view root = named ? named : "";
    const double now = Clock::uptime();
    const uint64_t seenChanges = changes.load(std::memory_order_acquire);
    std::lock_guard lk(lookMu);
    const bool same = look.grants && look.root == root && look.changes == seenChanges;
    if (!same || now < look.at || now - look.at >= kLookEvery) {
        auto g = file().read();
        if (!same || g != look.grants) {
            look.grants = g;
            look.root = root;
            look.changes = seenChanges;
            look.client = effectiveClientIn(*g);
            look.seen.fill({});
            look.honoured.fill({});
        }
        look.at = now;
    }
    Answer& answer = (thisCopy ? look.honoured : look.seen)[size_t(s)];
    // Only a grant seen from the next start on asks the clock (a wall-clock change moves the start).
    if (answer.value && answer.byStart && answer.start != processStartTime()) answer.value = 0;
    if (!answer.value) {
        const Record* r = find(*look.grants, s, look.client);
        answer.byStart = r && r->allowed && !(seenAtOnce(r->service) && !r->unseenUntilRelaunch);
        answer.start = answer.byStart ? processStartTime() : 0;
        bool yes = r && seenBy(*r, answer.start);
        // The row of another copy of the app: on in System Settings, not honoured here.
        if (yes && thisCopy) yes = r->requirement.empty() || r->requirement == ownRequirement();
        answer.value = yes ? 2 : 1;
    }
    return answer.value == 2;
}

} // namespace

bool isAllowedAndSeen(Service s) { return verdict(s, false); }

bool honoured(Service s) { return verdict(s, true); }

Access access(Service s) {
    auto g = file().read();
    auto* r = find(*g, s, effectiveClientIn(*g));
    if (!r) return Access::Unknown;
    return seenBy(*r, processStartTime()) ? Access::Granted : Access::Denied;
}

namespace {
void closeOpen(Grants& g, Service s, const std::string& client) {
    std::erase_if(g.open, [&](const Grants::Open& o) { return o.service == s && o.client == client; });
}

// At most `limit` bytes of `text`, cut before a character, not inside one:
// a bundle's texts come from outside.
std::string bounded(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

// What this process's bundle says of itself for a prompt: its name, and
// its reason for `s`. Nothing when the prompt is charged to another client
// (a terminal), whose own bundle speaks for it.
std::pair<std::string, std::string> ownPromptTexts(Service s, const std::string& client) {
    if (client != ownClient() || !host::bundlePath()) return {};
    std::string name;
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
        if (auto v = host::infoString(key); name.empty() && v && !v->empty()) name = *v;
    std::string reason;
    if (const char* key = usageDescriptionKey(s))
        if (auto v = host::infoString(key)) reason = *v;
    return {bounded(name, 200), bounded(reason, 1000)};
}

bool prompt(Service s, bool leaveOpen) {
    const std::string client = effectiveClient();
    // The record of a prompting app belongs to the copy that asked.
    const std::string requirement = client == ownClient() ? ownRequirement().value_or("") : "";
    const auto texts = leaveOpen ? ownPromptTexts(s, client) : std::pair<std::string, std::string>();
    const double now = Clock::wall();
    file().mutate([&](Grants& g) {
        g.prompts.push_back({now, s, client});
        if (g.prompts.size() > 500) g.prompts.erase(g.prompts.begin());
        Record* r = nullptr;
        for (auto& x : g.records)
            if (x.service == s && x.client == client) r = &x;
        if (!r && leaveOpen && g.promptRule == "none") {
            auto known = std::find_if(g.open.begin(), g.open.end(), [&](const Grants::Open& o) {
                return o.service == s && o.client == client;
            });
            const int me = host::pid();
            if (known == g.open.end()) {
                g.open.push_back({s, client, requirement, texts.first, texts.second, me, {}});
            } else if (known->pid != me && std::find(known->others.begin(), known->others.end(), me) == known->others.end() &&
                       known->others.size() < kMaxOtherAskers) {
                known->others.push_back(me);
            }
            return true;
        }
        if (!r) {
            g.records.push_back({s, client, false, now, false, requirement});
            r = &g.records.back();
        }
        if (g.promptRule == "allow" && !r->allowed) {
            r->allowed = true;
            r->grantedAt = now;
        } else if (g.promptRule == "deny") {
            r->allowed = false;
        }
        return true;
    });
    changed();
    return isAllowedAndSeen(s);
}
} // namespace

bool request(Service s) { return prompt(s, false); }
bool raisePrompt(Service s) { return prompt(s, true); }

std::vector<OpenPrompt> openPrompts() {
    std::vector<OpenPrompt> out;
    const auto grants = file().read();
    for (const auto& o : grants->open) out.push_back({o.service, o.client, o.appName, o.reason, o.pid});
    return out;
}

bool dropPrompts(int pid) {
    if (pid <= 0) return false;
    const auto asked = [pid](const Grants::Open& o) {
        return o.pid == pid || std::find(o.others.begin(), o.others.end(), pid) != o.others.end();
    };
    {
        const auto grants = file().read();
        if (std::none_of(grants->open.begin(), grants->open.end(), asked)) return false;
    }
    bool dropped = false;
    (void)file().mutate([&](Grants& g) {
        std::erase_if(g.open, [&](Grants::Open& o) {
            if (!asked(o)) return false;
            dropped = true;
            std::erase(o.others, pid);
            if (o.pid != pid) return false;
            // Another copy that asked the same still waits for the answer.
            if (o.others.empty()) return true;
            o.pid = o.others.front();
            o.others.erase(o.others.begin());
            return false;
        });
        return dropped;
    });
    if (dropped) changed();
    return dropped;
}

bool answerPrompt(Service s, const std::string& client, bool allow) {
    const double now = Clock::wall();
    bool answered = false;
    const bool kept = file().mutate([&](Grants& g) {
        auto it = std::find_if(g.open.begin(), g.open.end(),
                               [&](const Grants::Open& o) { return o.service == s && o.client == client; });
        if (it == g.open.end()) return false;
        const std::string requirement = it->requirement;
        g.open.erase(it);
        answered = true;
        for (auto& r : g.records)
            if (r.service == s && r.client == client) {
                r.allowed = allow;
                r.grantedAt = now;
                return true;
            }
        g.records.push_back({s, client, allow, now, false, requirement});
        return true;
    });
    changed();
    return answered && kept;
}

const char* usageDescriptionKey(Service s) {
    switch (s) {
    case Service::Location: return "NSLocationWhenInUseUsageDescription";
    case Service::Bluetooth: return "NSBluetoothAlwaysUsageDescription";
    case Service::Calendars: return "NSCalendarsFullAccessUsageDescription";
    case Service::Reminders: return "NSRemindersFullAccessUsageDescription";
    case Service::Contacts: return "NSContactsUsageDescription";
    case Service::Photos: return "NSPhotoLibraryUsageDescription";
    case Service::Microphone: return "NSMicrophoneUsageDescription";
    case Service::Camera: return "NSCameraUsageDescription";
    case Service::LocalNetwork: return "NSLocalNetworkUsageDescription";
    case Service::Automation: return "NSAppleEventsUsageDescription";
    default: return nullptr;
    }
}

bool accessibilityTrusted() { return isAllowedAndSeen(Service::Accessibility); }
bool screenCaptureAllowed() { return isAllowedAndSeen(Service::ScreenCapture); }
bool postEventAllowed() {
    return isAllowedAndSeen(Service::PostEvent) || isAllowedAndSeen(Service::Accessibility);
}
bool accessibilityHonoured() { return honoured(Service::Accessibility); }
bool screenCaptureHonoured() { return honoured(Service::ScreenCapture); }
bool postEventHonoured() { return honoured(Service::PostEvent) || honoured(Service::Accessibility); }

std::optional<Record> record(Service s, const std::string& client) {
    auto g = file().read();
    if (auto* r = find(*g, s, client)) return *r;
    return std::nullopt;
}

std::vector<Record> records() { return file().read()->records; }
std::vector<Prompt> prompts() { return file().read()->prompts; }

namespace {
// A person's switch in System Settings: the record is kept, its state changes.
bool setRecord(Service s, const std::string& client, bool allowed, bool unseenUntilRelaunch,
               const std::optional<std::string>& copyRequirement) {
    const double now = Clock::wall();
    bool ok = file().mutate([&](Grants& g) {
        closeOpen(g, s, client);
        Record* r = nullptr;
        for (auto& x : g.records)
            if (x.service == s && x.client == client) r = &x;
        if (!r) {
            g.records.push_back({s, client, allowed, now, unseenUntilRelaunch, copyRequirement.value_or("")});
            return true;
        }
        if (copyRequirement) r->requirement = *copyRequirement;
        r->allowed = allowed;
        r->grantedAt = now;
        if (allowed) r->unseenUntilRelaunch = unseenUntilRelaunch;
        return true;
    });
    changed();
    if (s == Service::FullDiskAccess) syncFullDiskProbe(*file().read());
    return ok;
}
} // namespace

bool grant(Service s, const std::string& client, bool unseenUntilRelaunch,
           const std::optional<std::string>& copyRequirement) {
    return setRecord(s, client, true, unseenUntilRelaunch, copyRequirement);
}

bool revoke(Service s, const std::string& client) { return setRecord(s, client, false, false, std::nullopt); }

void reset(std::optional<Service> s, const std::optional<std::string>& client) {
    file().mutate([&](Grants& g) {
        const auto before = g.records.size() + g.open.size();
        std::erase_if(g.open, [&](const Grants::Open& o) {
            return (!s || o.service == *s) && (!client || o.client == *client);
        });
        std::erase_if(g.records, [&](const Record& r) {
            return (!s || r.service == *s) && (!client || r.client == *client);
        });
        return g.records.size() + g.open.size() != before;
    });
    changed();
    syncFullDiskProbe(*file().read());
}

bool setPromptRule(const std::string& rule) {
    if (rule != "none" && rule != "allow" && rule != "deny") return false;
    const bool ok = file().mutate([&](Grants& g) {
        g.promptRule = rule;
        // The person answers the prompts still on screen the way the rule does.
        if (rule != "none") {
            const double now = Clock::wall();
            for (auto& o : g.open) {
                const bool recorded = std::any_of(g.records.begin(), g.records.end(), [&](const Record& r) {
                    return r.service == o.service && r.client == o.client;
                });
                if (!recorded) g.records.push_back({o.service, o.client, rule == "allow", now, false, o.requirement});
            }
            g.open.clear();
        }
        return true;
    });
    changed();
    return ok;
}

std::string promptRule() { return file().read()->promptRule; }

bool setResponsibleOverride(int pid, const std::optional<std::string>& client) {
    const bool ok = file().mutate([&](Grants& g) {
        if (client) g.responsible[pid] = *client;
        else g.responsible.erase(pid);
        return true;
    });
    changed();
    return ok;
}

void setIdentityForTests(const std::optional<std::string>& client) {
    {
        std::lock_guard lk(overrideMu);
        identityOverride = client;
    }
    changed();
}

void setStartTimeForTests(const std::optional<double>& wall) {
    {
        std::lock_guard lk(overrideMu);
        startOverride = wall;
    }
    changed();
}

std::string lastProblem() { return file().lastProblem(); }

void forgetCache() {
    file().forget();
    changed();
}

} // namespace platform::privacy
