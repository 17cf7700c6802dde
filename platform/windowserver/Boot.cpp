#include "platform/windowserver/ServerCore.hpp"

// The machine the embedded defaults describe, as a fresh boot finds it.
#include <nlohmann/json.hpp>

#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/simstate/EmbeddedDefaults.hpp"
#include "platform/simstate/FirstTouch.hpp"
#include "platform/windowserver/ModelJson.hpp"
#include "platform/windowserver/OwnerPrefs.hpp"

namespace platform::ws {
namespace {

void seedPreferences(bool overwrite) {
    auto text = embeddedFixture("preferences.json");
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_object()) return;
    if (j.contains("containers") && j["containers"].is_array())
        for (auto& c : j["containers"])
            if (c.is_string())
                fs::makeDirs(fs::join(fs::home(), "Library/Containers/" + c.get<std::string>() +
                                                      "/Data/Library/Preferences"),
                             0700);
    auto seed = [&](const nlohmann::json& domains, bool currentHost) {
        if (!domains.is_object()) return;
        for (auto& [domain, keys] : domains.items()) {
            if (!keys.is_object()) continue;
            for (auto& [key, v] : keys.items()) {
                if (!v.is_number()) continue;
                prefs::seedNumber(domain, key, v.get<double>(), currentHost, overwrite);
            }
        }
    };
    if (j.contains("domains")) seed(j["domains"], false);
    if (j.contains("currentHost")) seed(j["currentHost"], true);
}

// Whichever process touches a fresh simulated Mac first boots it.
const bool kBootsOnFirstTouch = (simstate::setBooter([] { (void)WindowServer::shared().state(); }), true);

} // namespace

State core::bootState(bool overwritePrefs) {
    simstate::markBooting();
    const double now = Clock::wall();
    auto machine = parseMachine(std::string(embeddedFixture("machine.json")));
    auto apps = parseApps(std::string(embeddedFixture("apps.json")));
    if (!machine || !apps) {
        // The embedded defaults are part of the build; say so loudly rather than guess.
        reportStateProblem("the embedded defaults do not parse: " + machine.error + apps.error);
    }
    MachineFixture m = machine ? *machine.value : MachineFixture{};
    seedPreferences(overwritePrefs);
    // The system folders every Mac has, so a watch on them finds them; never
    // inside a simulated Mac reached through a link (it is refused).
    if (!fs::linkOnPath(fs::simmacRoot()))
        for (const char* folder : {"/var/db", "/Library/Preferences"}) fs::makeDirs(fs::systemPath(folder), 0755);
    State s;
    s.osVersion = m.osVersion;
    s.appearance = m.appearance;
    s.createdAt = now;
    s.bootTime = now - m.bootBeforeCreation;
    s.loginTime = now - m.loginBeforeCreation;
    s.knobs = m.knobs;
    s.displays = m.displays;
    for (auto& d : s.displays) d.connectedAt = s.bootTime;
    if (apps) s.installed = *apps.value;
    s.pointer = m.pointer;
    for (int i = 0; i < 3; ++i) s.counters[i] = m.counters[i];
    Notes ignored;
    double at = s.bootTime + 5;
    for (auto& key : m.running) launchLocked(s, key, at++, ignored, nullptr);
    if (auto* f = s.appByKey(m.frontmost)) s.frontmostPid = f->pid;
    return s;
}

} // namespace platform::ws
