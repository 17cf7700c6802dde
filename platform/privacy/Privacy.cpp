#include "platform/privacy/Privacy.hpp"

#include <cmath>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/simstate/EmbeddedDefaults.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::privacy {
namespace {

using nlohmann::json;

const char* const kNames[kServiceCount] = {
    "Accessibility", "ScreenCapture", "PostEvent",    "ListenEvent",  "Location",       "Calendars",
    "Reminders",     "Contacts",      "Photos",       "Bluetooth",    "Notifications",  "LocalNetwork",
    "FullDiskAccess", "Microphone",   "Camera",       "Automation",
};

struct Grants {
    std::vector<Record> records;
    std::vector<Prompt> prompts;
    std::string promptRule = "none";
    std::map<int, std::string> responsible; // pid -> client
    // The client whose Full Disk Access grant the probe file stands for.
    std::string fullDiskProbeClient;
};

simstate::Parsed<Grants> parse(const std::string& text, double createdAt) {
    simstate::Parsed<Grants> out;
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        out.error = "not a JSON object";
        return out;
    }
    Grants g;
    auto fail = [&](const std::string& where, const std::string& what) {
        out.error = where + ": " + what;
        return out;
    };
    if (j.contains("records")) {
        if (!j["records"].is_array()) return fail("records", "expected a list");
        for (size_t i = 0; i < j["records"].size(); ++i) {
            auto& r = j["records"][i];
            std::string at = "records[" + std::to_string(i) + "]";
            if (!r.is_object()) return fail(at, "expected an object");
            if (!r.contains("service") || !r["service"].is_string()) return fail(at + ".service", "expected a service name");
            auto svc = serviceNamed(r["service"].get<std::string>());
            if (!svc) return fail(at + ".service", "unknown service \"" + r["service"].get<std::string>() + "\"");
            if (!r.contains("client") || !r["client"].is_string() || r["client"].get<std::string>().empty())
                return fail(at + ".client", "expected a bundle id or an executable path");
            if (!r.contains("allowed") || !r["allowed"].is_boolean()) return fail(at + ".allowed", "expected true or false");
            Record rec;
            rec.service = *svc;
            rec.client = r["client"].get<std::string>();
            rec.allowed = r["allowed"].get<bool>();
            if (r.contains("grantedAt")) {
                if (!r["grantedAt"].is_number() || !std::isfinite(r["grantedAt"].get<double>()))
                    return fail(at + ".grantedAt", "expected a time");
                rec.grantedAt = r["grantedAt"].get<double>();
            } else if (r.contains("grantedBeforeCreation")) {
                if (!r["grantedBeforeCreation"].is_number()) return fail(at + ".grantedBeforeCreation", "expected seconds");
                rec.grantedAt = createdAt - r["grantedBeforeCreation"].get<double>();
            }
            if (r.contains("unseenUntilRelaunch")) {
                if (!r["unseenUntilRelaunch"].is_boolean()) return fail(at + ".unseenUntilRelaunch", "expected true or false");
                rec.unseenUntilRelaunch = r["unseenUntilRelaunch"].get<bool>();
            }
            g.records.push_back(rec);
        }
    }
    if (j.contains("prompts") && j["prompts"].is_array())
        for (auto& p : j["prompts"]) {
            if (!p.is_object() || !p.contains("service") || !p["service"].is_string()) continue;
            auto svc = serviceNamed(p["service"].get<std::string>());
            if (!svc) continue;
            Prompt pr;
            pr.service = *svc;
            pr.time = p.value("time", 0.0);
            pr.client = p.value("client", std::string());
            g.prompts.push_back(pr);
        }
    if (j.contains("promptRule")) {
        if (!j["promptRule"].is_string()) return fail("promptRule", "expected none, allow or deny");
        g.promptRule = j["promptRule"].get<std::string>();
        if (g.promptRule != "none" && g.promptRule != "allow" && g.promptRule != "deny")
            return fail("promptRule", "expected none, allow or deny");
    }
    if (j.contains("responsible")) {
        if (!j["responsible"].is_object()) return fail("responsible", "expected pid: client pairs");
        for (auto& [k, v] : j["responsible"].items()) {
            char* end = nullptr;
            long pid = std::strtol(k.c_str(), &end, 10);
            if (*end || pid <= 0 || !v.is_string()) return fail("responsible." + k, "expected a pid and a client");
            g.responsible[int(pid)] = v.get<std::string>();
        }
    }
    if (j.contains("fullDiskProbeClient")) {
        if (!j["fullDiskProbeClient"].is_string()) return fail("fullDiskProbeClient", "expected a bundle id");
        g.fullDiskProbeClient = j["fullDiskProbeClient"].get<std::string>();
    }
    out.value = std::move(g);
    return out;
}

std::string serialize(const Grants& g) {
    json j = json::object();
    json recs = json::array();
    for (auto& r : g.records) {
        json o{{"service", serviceName(r.service)}, {"client", r.client}, {"allowed", r.allowed}, {"grantedAt", r.grantedAt}};
        if (r.unseenUntilRelaunch) o["unseenUntilRelaunch"] = true;
        recs.push_back(o);
    }
    j["records"] = recs;
    json prompts = json::array();
    for (auto& p : g.prompts) prompts.push_back({{"time", p.time}, {"service", serviceName(p.service)}, {"client", p.client}});
    j["prompts"] = prompts;
    j["promptRule"] = g.promptRule;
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
    static simstate::StateFile<Grants> f(
        "privacy.json", [](const std::string& t) { return parse(t, Clock::wall()); }, serialize, fresh);
    return f;
}

std::mutex overrideMu;
std::optional<std::string> identityOverride;
std::optional<double> startOverride;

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

bool isAllowedAndSeen(Service s) {
    auto g = file().read();
    auto* r = find(*g, s, effectiveClientIn(*g));
    return r && seenBy(*r, processStartTime());
}

Access access(Service s) {
    auto g = file().read();
    auto* r = find(*g, s, effectiveClientIn(*g));
    if (!r) return Access::Unknown;
    return seenBy(*r, processStartTime()) ? Access::Granted : Access::Denied;
}

bool request(Service s) {
    const std::string client = effectiveClient();
    const double now = Clock::wall();
    file().mutate([&](Grants& g) {
        g.prompts.push_back({now, s, client});
        if (g.prompts.size() > 500) g.prompts.erase(g.prompts.begin());
        Record* r = nullptr;
        for (auto& x : g.records)
            if (x.service == s && x.client == client) r = &x;
        if (!r) {
            g.records.push_back({s, client, false, now, false});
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
    return isAllowedAndSeen(s);
}

bool accessibilityTrusted() { return isAllowedAndSeen(Service::Accessibility); }
bool screenCaptureAllowed() { return isAllowedAndSeen(Service::ScreenCapture); }
bool postEventAllowed() {
    return isAllowedAndSeen(Service::PostEvent) || isAllowedAndSeen(Service::Accessibility);
}

std::optional<Record> record(Service s, const std::string& client) {
    auto g = file().read();
    if (auto* r = find(*g, s, client)) return *r;
    return std::nullopt;
}

std::vector<Record> records() { return file().read()->records; }
std::vector<Prompt> prompts() { return file().read()->prompts; }

namespace {
// A person's switch in System Settings: the record is kept, its state changes.
bool setRecord(Service s, const std::string& client, bool allowed, bool unseenUntilRelaunch) {
    const double now = Clock::wall();
    bool ok = file().mutate([&](Grants& g) {
        Record* r = nullptr;
        for (auto& x : g.records)
            if (x.service == s && x.client == client) r = &x;
        if (!r) {
            g.records.push_back({s, client, allowed, now, unseenUntilRelaunch});
            return true;
        }
        r->allowed = allowed;
        r->grantedAt = now;
        if (allowed) r->unseenUntilRelaunch = unseenUntilRelaunch;
        return true;
    });
    if (s == Service::FullDiskAccess) syncFullDiskProbe(*file().read());
    return ok;
}
} // namespace

bool grant(Service s, const std::string& client, bool unseenUntilRelaunch) {
    return setRecord(s, client, true, unseenUntilRelaunch);
}

bool revoke(Service s, const std::string& client) { return setRecord(s, client, false, false); }

void reset(std::optional<Service> s, const std::optional<std::string>& client) {
    file().mutate([&](Grants& g) {
        auto before = g.records.size();
        std::erase_if(g.records, [&](const Record& r) {
            return (!s || r.service == *s) && (!client || r.client == *client);
        });
        return g.records.size() != before;
    });
    syncFullDiskProbe(*file().read());
}

bool setPromptRule(const std::string& rule) {
    if (rule != "none" && rule != "allow" && rule != "deny") return false;
    return file().mutate([&](Grants& g) {
        g.promptRule = rule;
        return true;
    });
}

std::string promptRule() { return file().read()->promptRule; }

bool setResponsibleOverride(int pid, const std::optional<std::string>& client) {
    return file().mutate([&](Grants& g) {
        if (client) g.responsible[pid] = *client;
        else g.responsible.erase(pid);
        return true;
    });
}

void setIdentityForTests(const std::optional<std::string>& client) {
    std::lock_guard lk(overrideMu);
    identityOverride = client;
}

void setStartTimeForTests(const std::optional<double>& wall) {
    std::lock_guard lk(overrideMu);
    startOverride = wall;
}

std::string lastProblem() { return file().lastProblem(); }

void forgetCache() { file().forget(); }

} // namespace platform::privacy
