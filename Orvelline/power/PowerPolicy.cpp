#include "Orvelline/power/PowerPolicy.hpp"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/power/PowerTool.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/Workspace.hpp"

namespace orv {
namespace {

// Joins the parts with "." at run time: the separator is read through a
// volatile, so no optimiser can fold the result into one constant.
std::string joinedWithDots(std::initializer_list<const char*> parts) {
    static volatile char dot = '.';
    std::string out;
    for (const char* p : parts) {
        if (!out.empty()) out += char(dot);
        out += p;
    }
    return out;
}

// Split at runs of blanks.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The executable's bytes, through a plain descriptor; none when unreadable.
std::optional<std::string> executableBytes() {
    const std::string path = platform::host::executablePath();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buf[1 << 16];
    ssize_t n = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) bytes.append(buf, size_t(n));
    ::close(fd);
    if (n < 0) return std::nullopt;
    return bytes;
}

} // namespace

std::optional<PowerMode> powerModeFromRaw(long long raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return PowerMode(raw);
}

const char* description(PowerMode mode) {
    switch (mode) {
    case PowerMode::automatic: return "Automatic";
    case PowerMode::low: return "Low Power";
    case PowerMode::high: return "High Power";
    }
    return "Automatic";
}

std::vector<std::string> PowerPolicy::writerMarkers() {
    return {joinedWithDots({"clamshell", "requests"}), joinedWithDots({"clamshell", "wake"})};
}

PowerPolicy& PowerPolicy::shared() {
    static PowerPolicy policy;
    return policy;
}

std::function<PowerPolicy::Reading()>& PowerPolicy::readerForTests() {
    static std::function<Reading()> reader;
    return reader;
}

void PowerPolicy::resetForTests() {
    if (timer) platform::MainLoop::cancel(*timer);
    if (source) platform::power::stopObserving(*source);
    *this = PowerPolicy();
}

void PowerPolicy::start() {
    if (timer) {
        tick();
        return;
    }
    timer = platform::MainLoop::repeating(refreshSeconds, [] { PowerPolicy::shared().tick(); },
                                          platform::TimerModes::Common);
    source = platform::power::observeChanges([] { PowerPolicy::shared().tick(); });
    tick();
}

void PowerPolicy::tick() {
    if (busy) {
        needsRetick = true;
        return;
    }
    busy = true;
    platform::dispatchGlobal(platform::QoS::Utility, [] {
        const auto& reader = readerForTests();
        Reading r = reader ? reader() : readNow();
        platform::MainLoop::post([r] { PowerPolicy::shared().landed(r); });
    });
}

void PowerPolicy::landed(const Reading& r) {
    const bool first = !read;
    const bool differs = r.modes != live || r.onAC != onAC || r.noBattery != noBattery;
    live = r.modes;
    onAC = r.onAC;
    noBattery = r.noBattery;
    read = true;
    busy = false;
    if (differs || first) {
        EventLog::recordIfChanged("power.mode", statusLine(), false);
        platform::NotificationCenter::defaultCenter().post(changed);
    }
    if (needsRetick) {
        needsRetick = false;
        tick();
    }
}

PowerPolicy::Reading PowerPolicy::readNow() {
    Reading r;
    const std::optional<MacBattery> battery = BatteryService::readMac();
    if (auto m = readModes()) r.modes = m->first;
    if (battery) r.onAC = battery->isPluggedIn;
    r.noBattery = !battery && hasInternalBattery() == false;
    return r;
}

std::optional<std::pair<PowerModes, bool>> PowerPolicy::readModes() {
    // The power-management preferences in force, read as the system hands
    // them to any app: no `pmset` is started for them.
    const platform::power::EnergyModes m = platform::power::energyModes();
    const auto battery = powerModeFromRaw(m.battery), ac = powerModeFromRaw(m.ac);
    if (!battery || !ac) return std::nullopt;
    return std::pair(PowerModes{*battery, *ac}, m.highPowerKnown);
}

std::optional<std::pair<PowerModes, bool>> PowerPolicy::parseCustom(std::string_view text) {
    enum class Section { none, battery, ac };
    struct Entries {
        std::optional<PowerMode> powermode, lowpowermode;
        std::optional<PowerMode> mode() const { return powermode ? powermode : lowpowermode; }
    };
    Entries battery, ac;
    Section section = Section::none;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;
        if (line.back() == ':') {
            section = line.starts_with("Battery") ? Section::battery : line.starts_with("AC") ? Section::ac : Section::none;
            continue;
        }
        if (section == Section::none) continue;
        const auto fields = fieldsOf(line);
        if (fields.size() < 2 || (fields[0] != "powermode" && fields[0] != "lowpowermode")) continue;
        const auto value = power::decimal(fields[1]);
        const auto mode = value ? powerModeFromRaw(*value) : std::nullopt;
        if (!mode) continue;
        Entries& e = section == Section::battery ? battery : ac;
        (fields[0] == "powermode" ? e.powermode : e.lowpowermode) = mode;
    }
    if (!battery.mode() || !ac.mode()) return std::nullopt;
    const bool highPower = battery.powermode || ac.powermode;
    return std::pair(PowerModes{*battery.mode(), *ac.mode()}, highPower);
}

std::optional<bool> PowerPolicy::batteryPresence(const std::vector<std::optional<platform::ValueDict>>& descriptions) {
    bool missing = false;
    for (const auto& d : descriptions) {
        if (!d) {
            missing = true;
            continue;
        }
        auto it = d->find("Type");
        if (it != d->end() && it->second.asString() == std::optional<std::string>("InternalBattery")) return true;
    }
    if (missing) return std::nullopt;
    return false;
}

std::optional<bool> PowerPolicy::hasInternalBattery() {
    const auto list = platform::power::descriptions();
    if (!list) return std::nullopt;
    return batteryPresence(*list);
}

std::string PowerPolicy::statusLine() const {
    if (!read) return "Reading the power mode\u2026";
    if (!live) return "The power mode could not be read just now.";
    if (noBattery) return std::string(description(live->ac)) + " now. This Mac runs on wall power.";
    const std::string base =
        std::string("On battery: ") + description(live->battery) + ". Plugged in: " + description(live->ac) + ".";
    if (!onAC) return base;
    return std::string(description(*onAC ? live->ac : live->battery)) + " now, " +
           (*onAC ? "plugged in" : "on battery") + ". " + base;
}

platform::ValueDict PowerPolicy::status() const {
    platform::ValueDict d{{"setsMode", platform::Value(false)}};
    if (managerInstalled()) d["managedBy"] = platform::Value(managerName);
    if (live) {
        d["live"] = platform::Value(platform::ValueDict{{"battery", platform::Value(description(live->battery))},
                                                        {"pluggedIn", platform::Value(description(live->ac))}});
        if (noBattery) d["now"] = platform::Value(description(live->ac));
        else if (onAC) d["now"] = platform::Value(description(*onAC ? live->ac : live->battery));
    }
    return d;
}

bool PowerPolicy::managerInstalled() { return platform::ui::Workspace::urlForApplication(managerBundle).has_value(); }

void PowerPolicy::openManager() {
    if (const auto path = platform::ui::Workspace::urlForApplication(managerBundle)) {
        (void)platform::ui::Workspace::openApplication(*path);
        return;
    }
    (void)platform::ui::feedback::openURL(settingsPane);
}

std::vector<std::string> PowerPolicy::writerMarkersFound(std::string_view bytes) {
    std::vector<std::string> found;
    for (const std::string& m : writerMarkers())
        if (bytes.find(m) != std::string_view::npos) found.push_back(m);
    return found;
}

int PowerPolicySelfTest::run() {
    using P = PowerPolicy;
    CheckList c(CheckList::standardOutput());
    const auto both = P::parseCustom("Battery Power:\n powermode 1\n lowpowermode 0\nAC Power:\n powermode 2\n");
    c.check("parses pmset -g custom",
            both && both->first == PowerModes{PowerMode::low, PowerMode::high} && both->second);
    const auto lpm = P::parseCustom("Battery Power:\n lowpowermode 1\nAC Power:\n lowpowermode 0\n");
    c.check("a Mac that spells it lowpowermode has no High Power Mode",
            lpm && lpm->first == PowerModes{PowerMode::low, PowerMode::automatic} && !lpm->second);
    c.check("control: no power mode reads as unreadable", !P::parseCustom("Battery Power:\n sleep 1\n"));
    const platform::ValueDict ups{{"Type", platform::Value("UPS")}};
    const platform::ValueDict internal{{"Type", platform::Value("InternalBattery")}};
    c.check("an undescribed source leaves battery presence unknown", !P::batteryPresence({ups, std::nullopt}));
    c.check("a described battery is found past an undescribed source",
            P::batteryPresence({std::nullopt, internal}) == true);
    c.check("control: a list read in full with no battery says none",
            P::batteryPresence({ups}) == false && P::batteryPresence({}) == false);
    const auto bytes = executableBytes();
    const auto found = bytes ? P::writerMarkersFound(*bytes) : std::vector<std::string>{};
    std::string shown;
    for (const auto& m : found) shown += (shown.empty() ? "\"" : ", \"") + m + "\"";
    c.check("this binary carries no clamshell helper request path, the way it used to set Energy Mode (found [" +
                shown + "])",
            bytes && found.empty());
    const std::string modeRecord = joinedWithDots({"sallowmere", "clamshell", "mode"});
    c.check("control: the scan sees a path this binary really carries (the clamshell mode record)",
            bytes && bytes->find(modeRecord) != std::string::npos);
    const std::string decoy = "x/var/run/com.zentrova." + joinedWithDots({"sallowmere", ""}) + P::writerMarkers()[0] +
                              "/orvelline-1.req";
    c.check("decoy: a binary naming the request box is caught", !P::writerMarkersFound(decoy).empty());
    std::printf("POWER POLICY SELFTEST: %s\n",
                c.failures() == 0 ? "PASS" : (std::to_string(c.failures()) + " FAIL").c_str());
    std::fflush(stdout);
    return c.failures() == 0 ? 0 : 1;
}

} // namespace orv
