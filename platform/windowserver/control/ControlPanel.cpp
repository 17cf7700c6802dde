#include "platform/windowserver/ServerCore.hpp"

// The simulator's control panel: what `simmac`, the tests and the
// benchmarks change about the machine (knobs, displays, presets, the catalog
// of installed apps, the agent, a reset). The app does not link it.
#include <algorithm>
#include <cctype>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/privacy/Privacy.hpp"
#include "platform/simstate/EmbeddedDefaults.hpp"
#include "platform/windowserver/ModelJson.hpp"

namespace platform::ws {

using namespace core;

Outcome WindowServer::install(const AppSpec& spec) {
    // The state file could not be read back with such an app in it.
    if (spec.executablePath.empty() && !spec.bundlePath)
        return Outcome::failure("an app needs an executable path or a bundle path");
    if (spec.name.empty()) return Outcome::failure("an app needs a name");
    impl_->change([&](State& s, double, Notes&) {
        std::erase_if(s.installed, [&](const AppSpec& a) { return appKey(a) == appKey(spec); });
        s.installed.push_back(spec);
        return true;
    });
    return Outcome::success();
}

Outcome WindowServer::setCatalogAppInstalled(const std::string& bundleId, bool installed) {
    const auto catalog = parseApps(std::string(embeddedFixture("apps.json")));
    if (!catalog) return Outcome::failure("the simulated Mac's catalog does not parse: " + catalog.error);
    const auto spec = std::find_if(catalog.value->begin(), catalog.value->end(),
                                   [&](const AppSpec& a) { return a.bundleId == bundleId; });
    if (spec == catalog.value->end()) return Outcome::failure("no app \"" + bundleId + "\" in the simulated Mac's catalog");
    if (installed) return install(*spec);
    impl_->change([&](State& s, double, Notes&) {
        return std::erase_if(s.installed, [&](const AppSpec& a) { return appKey(a) == appKey(*spec); }) > 0;
    });
    return Outcome::success();
}

Outcome WindowServer::restartAgent() {
    Outcome out = Outcome::failure("the menu-bar agent is not running");
    impl_->change([&](State& s, double now, Notes& n) {
        if (!s.agentPid) return false;
        out = Outcome::success();
        dropApp(s, s.agentPid, now, n, false);
        launchLocked(s, "com.apple.MenuBarAgent", now, n, nullptr);
        return true;
    });
    return out;
}

// ---------------------------------------------------------------------------
// The machine.

std::string WindowServer::setKnob(const std::string& name, const std::string& value) {
    std::string error;
    const std::string lost = impl_->changeOrWhyLost([&](State& s, double now, Notes& n) {
        bool screensBefore = s.knobs.menuBarAutoHides != false || s.knobs.lidClosed;
        Knobs before = s.knobs;
        error = ws::setKnob(s.knobs, name, value);
        if (!error.empty()) return false;
        n.screens = before.menuBarAutoHides != s.knobs.menuBarAutoHides || before.lidClosed != s.knobs.lidClosed ||
                    before.activeBarDisplay != s.knobs.activeBarDisplay;
        // Every process draws again in the person's new display settings.
        n.displayOptions = before.increaseContrast != s.knobs.increaseContrast ||
                           before.reduceMotion != s.knobs.reduceMotion;
        n.appearance = n.displayOptions;
        (void)screensBefore;
        if (name == "agentRunning") {
            if (s.knobs.agentRunning && !s.agentPid && s.osMajor() >= 27)
                launchLocked(s, "com.apple.MenuBarAgent", now, n, nullptr);
            else if (!s.knobs.agentRunning && s.agentPid)
                dropApp(s, s.agentPid, now, n, false);
        }
        return true;
    });
    return error.empty() ? lost : error;
}

Outcome WindowServer::setAxLatency(const std::string& appKey, std::vector<double> seconds) {
    for (double s : seconds)
        if (!(s >= 0 && s < 3600)) return Outcome::failure("a latency is a number of seconds from 0 to 3600");
    impl_->change([&](State& s, double, Notes&) {
        if (seconds.empty()) s.knobs.axLatency.erase(appKey);
        else s.knobs.axLatency[appKey] = seconds;
        return true;
    });
    return Outcome::success();
}

Outcome WindowServer::setAxFrames(const std::string& appKey, const std::string& autosave,
                                  std::vector<std::string> reads) {
    std::string error;
    impl_->change([&](State& s, double, Notes&) {
        Knobs k = s.knobs;
        if (reads.empty()) k.axFrames.erase(appKey + "/" + autosave);
        else k.axFrames[appKey + "/" + autosave] = reads;
        for (auto& r : reads)
            if (!isFrameScript(r)) error = "\"" + r + "\" is not steady, fail or a shift";
        if (!error.empty()) return false;
        s.knobs = k;
        return true;
    });
    return error.empty() ? Outcome::success() : Outcome::failure(error);
}

namespace {
// "26", "26.1" or "26.1.2": each part one to three digits, the major 10 to 99.
bool plausibleOsVersion(const std::string& version) {
    int parts = 0, digits = 0, major = 0;
    for (char c : version) {
        if (c == '.') {
            if (digits == 0) return false;
            ++parts;
            digits = 0;
        } else if (c >= '0' && c <= '9' && ++digits <= 3) {
            if (parts == 0) major = major * 10 + (c - '0');
        } else {
            return false;
        }
    }
    return digits > 0 && parts <= 2 && major >= 10 && major <= 99;
}
} // namespace

Outcome WindowServer::setOsVersion(const std::string& version) {
    if (!plausibleOsVersion(version)) return Outcome::failure("expected a version such as 26.1 or 27.0");
    const std::string lost = impl_->changeOrWhyLost([&](State& s, double now, Notes& n) {
        s.osVersion = version;
        if (s.osMajor() >= 27 && s.knobs.agentRunning && !s.agentPid)
            launchLocked(s, "com.apple.MenuBarAgent", now, n, nullptr);
        if (s.osMajor() < 27 && s.agentPid) dropApp(s, s.agentPid, now, n, false);
        return true;
    });
    return lost.empty() ? Outcome::success() : Outcome::failure(lost);
}

Outcome WindowServer::setAppearance(const std::string& appearance) {
    if (appearance != "light" && appearance != "dark") return Outcome::failure("expected light or dark");
    const std::string lost = impl_->changeOrWhyLost([&](State& s, double, Notes& n) {
        if (s.appearance == appearance) return false;
        s.appearance = appearance;
        n.appearance = true;
        return true;
    });
    return lost.empty() ? Outcome::success() : Outcome::failure(lost);
}

namespace {

std::optional<Display> presetDisplay(const char* key) {
    auto text = embeddedFixture("presets.json");
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_object() || !j.contains(key)) return std::nullopt;
    auto d = parseDisplay(j[key].dump());
    return d.value;
}

nlohmann::json presets() {
    auto text = embeddedFixture("presets.json");
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    return j.is_object() ? j : nlohmann::json::object();
}

void connectLocked(State& s, Display d, double now) {
    std::erase_if(s.displays, [&](const Display& x) { return x.id == d.id; });
    d.connectedAt = now;
    d.handshakeUntil = s.knobs.handshakeSeconds > 0 ? now + s.knobs.handshakeSeconds : 0;
    s.displays.push_back(d);
}

} // namespace

Outcome WindowServer::applyPreset(const std::string& name) {
    auto p = presets();
    if (name == "noGrants") {
        std::vector<std::string> clients;
        if (p.contains("noGrants") && p["noGrants"].is_array()) {
            for (auto& c : p["noGrants"])
                if (c.is_string()) clients.push_back(c.get<std::string>());
        }
        for (auto& c : clients) privacy::reset(std::nullopt, c);
        return Outcome::success();
    }
    if (name == "crowded") {
        std::vector<std::string> keys;
        if (p.contains("crowded"))
            for (auto& k : p["crowded"])
                if (k.is_string()) keys.push_back(k.get<std::string>());
        std::string error;
        impl_->change([&](State& s, double now, Notes& n) {
            for (auto& k : keys)
                if (!launchLocked(s, k, now, n, &error)) return false;
            return true;
        });
        return error.empty() ? Outcome::success() : Outcome::failure(error);
    }
    if (name == "macos27") return setOsVersion("27.0");
    if (name == "handshake") {
        double secs = p.value("handshakeSeconds", 4.0);
        std::ostringstream v;
        v << secs;
        auto e = setKnob("handshakeSeconds", v.str());
        return e.empty() ? Outcome::success() : Outcome::failure(e);
    }
    if (name == "desk" || name == "clamshell") {
        auto dell = presetDisplay("desk");
        if (!dell) return Outcome::failure("presets.json has no desk display");
        double px = 204, py = -982;
        if (p.contains("deskPanelOrigin") && p["deskPanelOrigin"].is_array() && p["deskPanelOrigin"].size() == 2) {
            px = p["deskPanelOrigin"][0].get<double>();
            py = p["deskPanelOrigin"][1].get<double>();
        }
        impl_->change([&](State& s, double now, Notes& n) {
            for (auto& d : s.displays)
                if (d.builtIn) d.frame = {px, py, d.frame.width(), d.frame.height()};
            connectLocked(s, *dell, now);
            s.knobs.lidClosed = name == "clamshell";
            n.screens = true;
            return true;
        });
        return Outcome::success();
    }
    if (name == "virtual") {
        auto v = presetDisplay("virtual");
        if (!v) return Outcome::failure("presets.json has no virtual display");
        impl_->change([&](State& s, double now, Notes& n) {
            auto sc = ws::screens(s);
            if (sc.primary()) {
                auto& f = sc.primary()->display->frame;
                v->frame = {f.maxX(), f.minY(), v->frame.width(), v->frame.height()};
            }
            connectLocked(s, *v, now);
            n.screens = true;
            return true;
        });
        return Outcome::success();
    }
    if (name == "headless") {
        impl_->change([&](State& s, double, Notes& n) {
            s.displays.clear();
            n.screens = true;
            return true;
        });
        return Outcome::success();
    }
    return Outcome::failure("no preset is called \"" + name +
                            "\" (desk, clamshell, virtual, handshake, crowded, macos27, noGrants, headless)");
}

Outcome WindowServer::connectDisplay(const Display& display) {
    impl_->change([&](State& s, double now, Notes& n) {
        Display d = display;
        if (d.id == 0) {
            d.id = 1;
            for (auto& x : s.displays) d.id = std::max(d.id, x.id + 1);
        }
        connectLocked(s, d, now);
        n.screens = true;
        return true;
    });
    return Outcome::success();
}

Outcome WindowServer::disconnectDisplay(uint32_t id) {
    bool found = false;
    impl_->change([&](State& s, double, Notes& n) {
        found = std::erase_if(s.displays, [&](const Display& d) { return d.id == id; }) > 0;
        for (auto& d : s.displays)
            if (d.mirrorOf == id) d.mirrorOf.reset();
        // With the main display gone, the next one becomes main, and macOS
        // moves the arrangement so that it sits at the origin.
        const Display* main = nullptr;
        for (auto& d : s.displays)
            if (!d.mirrorOf && (!main || d.id < main->id)) main = &d;
        const bool mainAtOrigin = std::any_of(s.displays.begin(), s.displays.end(), [](const Display& d) {
            return !d.mirrorOf && d.frame.minX() == 0 && d.frame.minY() == 0;
        });
        if (found && main && !mainAtOrigin) {
            const double dx = main->frame.minX(), dy = main->frame.minY();
            for (auto& d : s.displays)
                d.frame = Rect{d.frame.minX() - dx, d.frame.minY() - dy, d.frame.width(), d.frame.height()};
        }
        n.screens = found;
        return found;
    });
    return found ? Outcome::success() : Outcome::failure("no display " + std::to_string(id) + " is connected");
}

Outcome WindowServer::setDisplayFrame(uint32_t id, Rect frame) {
    if (!(frame.width() >= 1 && frame.height() >= 1)) return Outcome::failure("a display needs a size");
    bool found = false;
    // A frame the state file's reader refuses (smaller than the notch) is
    // not stored: the reason comes back.
    const std::string lost = impl_->changeOrWhyLost([&](State& s, double, Notes& n) {
        for (auto& d : s.displays)
            if (d.id == id) {
                d.frame = frame;
                found = n.screens = true;
            }
        return found;
    });
    if (!found) return Outcome::failure("no display " + std::to_string(id) + " is connected");
    return lost.empty() ? Outcome::success() : Outcome::failure(lost);
}

Outcome WindowServer::setDisplayFlag(uint32_t id, const std::string& flag, bool on) {
    if (flag != "fullScreen" && flag != "noScreenNumber" && flag != "noUUID")
        return Outcome::failure("no display flag is called " + flag + " (fullScreen, noScreenNumber, noUUID)");
    bool found = false;
    impl_->change([&](State& s, double, Notes& n) {
        for (auto& d : s.displays)
            if (d.id == id) {
                found = true;
                (flag == "fullScreen" ? d.fullScreen : flag == "noScreenNumber" ? d.noScreenNumber : d.noUUID) = on;
                n.screens = flag == "fullScreen";
            }
        return found;
    });
    return found ? Outcome::success() : Outcome::failure("no display " + std::to_string(id) + " is connected");
}

Outcome WindowServer::setMirror(uint32_t id, std::optional<uint32_t> of) {
    bool found = false;
    impl_->change([&](State& s, double, Notes& n) {
        if (of && !s.display(*of)) return false;
        for (auto& d : s.displays)
            if (d.id == id) {
                d.mirrorOf = of;
                found = n.screens = true;
            }
        return found;
    });
    return found ? Outcome::success() : Outcome::failure("no such display");
}

Outcome WindowServer::reset() {
    impl_->seedOverwrite = true;
    bool ok = impl_->file.reset();
    impl_->seedOverwrite = false;
    {
        std::lock_guard lk(impl_->mu);
        impl_->view_.reset();
    }
    Notes n;
    n.screens = n.apps = true;
    impl_->announce(n, true);
    return ok ? Outcome::success() : Outcome::failure(impl_->file.lastProblem());
}

Outcome WindowServer::logout() {
    impl_->change([](State& s, double, Notes&) {
        if (s.knobs.parked.empty()) return false;
        s.knobs.parked.clear();
        return true;
    });
    return Outcome::success();
}

Outcome WindowServer::login() {
    const bool ok = impl_->change([](State& s, double now, Notes&) {
        s.loginTime = now;
        return true;
    });
    return ok ? Outcome::success() : Outcome::failure(impl_->file.lastProblem());
}

} // namespace platform::ws
