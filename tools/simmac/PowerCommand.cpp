#include "tools/simmac/PowerCommand.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/power/PowerSources.hpp"
#include "platform/runloop/Clock.hpp"

namespace simmac {
namespace {

namespace pw = platform::power;
using Args = std::vector<std::string>;

int powerFail(const std::string& msg) {
    std::fprintf(stderr, "simmac: %s\n", msg.c_str());
    return 1;
}

int powerUsage() {
    std::fputs("usage: simmac power\n"
               "       simmac power sources none|ac|battery|noinfo\n"
               "       simmac power providing ac|battery|none\n"
               "       simmac power battery <percent> charging|draining|held|full\n"
               "       simmac power estimate <seconds>|estimating\n"
               "       simmac power registry set <key> <json> | remove <key> | none|fails|notdict|reset\n"
               "       simmac power lowpower on|off\n"
               "       simmac power limit <percent>...|none\n"
               "       simmac power modes auto|low|high auto|low|high [--no-high-power]\n"
               "       simmac power assertions [clear|unreadable]\n"
               "       simmac power clamshell held on|off | mode <mode>|none [floor <percent>]\n"
               "       simmac power assert <pid> <path> <type> <name> [--on-behalf-of <pid> <path>] [--age <seconds>]\n",
               stderr);
    return 2;
}

int done(bool ok) { return ok ? 0 : powerFail(pw::lastProblem()); }

std::optional<long> wholeNumber(const std::string& s) {
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end) return std::nullopt;
    return v;
}

const char* modeName(int mode) { return mode == 1 ? "low" : mode == 2 ? "high" : "auto"; }

std::optional<int> modeNamed(const std::string& name) {
    if (name == "auto") return 0;
    if (name == "low") return 1;
    if (name == "high") return 2;
    return std::nullopt;
}

int limits(const Args& a) {
    if (a.size() == 2 && a[1] == "none") return done(pw::setChargeLimits({}));
    std::vector<int> list;
    for (size_t i = 1; i < a.size(); ++i) {
        const auto l = wholeNumber(a[i]);
        if (!l || *l < 1 || *l > 100) return powerFail("a charge limit is a whole percent from 1 to 100");
        list.push_back(int(*l));
    }
    return list.empty() ? powerUsage() : done(pw::setChargeLimits(list));
}

int modes(const Args& a) {
    const bool noHigh = a.size() == 4 && a[3] == "--no-high-power";
    if (a.size() != 3 && !noHigh) return powerUsage();
    const auto battery = modeNamed(a[1]), ac = modeNamed(a[2]);
    if (!battery || !ac) return powerUsage();
    if (noHigh && (*battery == 2 || *ac == 2)) return powerFail("a Mac without High Power Mode has only auto and low");
    return done(pw::setEnergyModes({*battery, *ac, !noHigh}));
}

int show() {
    auto s = pw::sources();
    if (!s) {
        std::printf("no power-source information\n");
    } else {
        std::printf("providing: %s\n", s->providing.value_or("none").c_str());
        if (s->list.empty()) std::printf("no power source listed\n");
        for (auto& src : s->list) {
            const std::string max = src.maxCapacity ? std::to_string(*src.maxCapacity) : "-";
            std::printf("%-16s %3d/%-3s %-13s%s%s\n", src.type.empty() ? "(no type)" : src.type.c_str(),
                        src.currentCapacity, max.c_str(), src.state.c_str(), src.isCharging ? " charging" : "",
                        src.isCharged ? " charged" : "");
        }
    }
    std::printf("time remaining estimate: %.0f s\n", pw::timeRemainingEstimate());
    const auto reg = pw::smartBattery();
    switch (reg.answer) {
    case pw::SmartBattery::Answer::noService: std::printf("AppleSmartBattery: no service\n"); break;
    case pw::SmartBattery::Answer::copyFails: std::printf("AppleSmartBattery: the copy fails\n"); break;
    case pw::SmartBattery::Answer::present:
        if (const auto* d = reg.properties.asDictionary()) {
            std::printf("AppleSmartBattery:\n");
            for (const auto& [key, value] : *d) std::printf("  %s = %s\n", key.c_str(), value.describe().c_str());
        } else {
            std::printf("AppleSmartBattery: not a dictionary (%s)\n", reg.properties.describe().c_str());
        }
        break;
    }
    std::printf("Low Power Mode: %s\n", pw::lowPowerMode() ? "on" : "off");
    std::string limits;
    for (int l : pw::chargeLimits()) limits += (limits.empty() ? "" : ", ") + std::to_string(l) + "%";
    std::printf("charge limits: %s\n", limits.empty() ? "none" : limits.c_str());
    const pw::EnergyModes modes = pw::energyModes();
    std::printf("energy modes: on battery %s, on the charger %s%s\n", modeName(modes.battery), modeName(modes.ac),
                modes.highPowerKnown ? "" : " (no High Power Mode)");
    std::printf("lid held awake (SleepDisabled): %s\n", pw::sleepDisabled() ? "yes" : "no");
    return 0;
}

int registry(const Args& a) {
    if (a.size() == 2) {
        if (a[1] == "reset") return done(pw::resetRegistry());
        if (a[1] == "none" || a[1] == "fails" || a[1] == "notdict") return done(pw::setRegistryMode(a[1]));
        return powerUsage();
    }
    if (a.size() == 3 && a[1] == "remove") return done(pw::setRegistryKey(a[2], std::nullopt));
    if (a.size() == 4 && a[1] == "set") {
        std::string why;
        auto value = platform::Value::fromJsonText(a[3], &why);
        if (!value) return powerFail("the value of " + a[2] + " is not JSON: " + why);
        return done(pw::setRegistryKey(a[2], *value));
    }
    return powerUsage();
}

int listAssertions() {
    const auto table = pw::assertionsByProcess();
    if (!table) {
        std::printf("the assertion query fails\n");
        return 0;
    }
    if (table->empty()) std::printf("no assertions\n");
    const double now = platform::Clock::wall();
    for (const auto& [pid, list] : *table)
        for (const auto& one : list) {
            const auto* d = one.asDictionary();
            if (!d) continue;
            auto text = [&](const char* key) {
                auto it = d->find(key);
                return it == d->end() ? std::string() : it->second.asString().value_or("");
            };
            std::printf("%d %s  %s  %s", pid, pw::processPath(pid).c_str(), text("AssertType").c_str(),
                        text("AssertName").c_str());
            if (auto it = d->find("AssertionOnBehalfOfPID"); it != d->end()) {
                const auto by = int32_t(it->second.asInteger().value_or(0));
                std::printf("  on behalf of %d %s", by, pw::processPath(by).c_str());
            }
            if (auto it = d->find("AssertStartWhen"); it != d->end())
                std::printf("  for %.0f s", now - it->second.asDate().value_or(now));
            std::printf("\n");
        }
    return 0;
}

int assertion(Args a) {
    std::optional<std::string> behalfPath;
    pw::Assertion one;
    for (size_t i = 4; i < a.size();) {
        if (a[i] == "--on-behalf-of" && i + 2 < a.size()) {
            const auto pid = wholeNumber(a[i + 1]);
            if (!pid || *pid <= 0 || *pid > INT32_MAX) return powerFail("the process id is a positive whole number");
            one.onBehalfOf = int32_t(*pid);
            behalfPath = a[i + 2];
            a.erase(a.begin() + long(i), a.begin() + long(i) + 3);
        } else if (a[i] == "--age" && i + 1 < a.size()) {
            const auto age = wholeNumber(a[i + 1]);
            if (!age || *age < 0) return powerFail("the age is whole seconds");
            one.startedAt = platform::Clock::wall() - double(*age);
            a.erase(a.begin() + long(i), a.begin() + long(i) + 2);
        } else {
            return powerUsage();
        }
    }
    if (a.size() != 4) return powerUsage();
    const auto pid = wholeNumber(a[0]);
    if (!pid || *pid <= 0 || *pid > INT32_MAX) return powerFail("the process id is a positive whole number");
    one.type = a[2];
    one.name = a[3];
    return done(pw::addAssertion(int32_t(*pid), a[1], one, behalfPath));
}

} // namespace

int powerCommand(Args& a) {
    if (a.empty()) return show();
    if (a.size() == 2 && a[0] == "sources") {
        if (a[1] != "none" && a[1] != "ac" && a[1] != "battery" && a[1] != "noinfo") return powerUsage();
        return done(pw::setPreset(a[1]));
    }
    if (a.size() == 2 && a[0] == "providing") {
        std::optional<std::string> type;
        if (a[1] == "ac") type = pw::kACPower;
        else if (a[1] == "battery") type = pw::kBatteryPower;
        else if (a[1] != "none") return powerUsage();
        return done(pw::setProviding(type));
    }
    if (a.size() == 3 && a[0] == "battery") {
        const auto percent = wholeNumber(a[1]);
        if (!percent || *percent < 0 || *percent > 100) return powerFail("the percent is a whole number from 0 to 100");
        if (a[2] != "charging" && a[2] != "draining" && a[2] != "held" && a[2] != "full") return powerUsage();
        return done(pw::setBattery(int(*percent), a[2]));
    }
    if (a.size() == 2 && a[0] == "estimate") {
        if (a[1] == "estimating") return done(pw::setEstimate(std::nullopt));
        const auto seconds = wholeNumber(a[1]);
        if (!seconds) return powerFail("the estimate is whole seconds or \"estimating\"");
        return done(pw::setEstimate(double(*seconds)));
    }
    if (!a.empty() && a[0] == "registry") return registry(a);
    if (a.size() == 3 && a[0] == "clamshell" && a[1] == "held" && (a[2] == "on" || a[2] == "off"))
        return pw::setSleepDisabled(a[2] == "on") ? 0 : powerFail("the power-management preferences could not be written");
    if ((a.size() == 3 || a.size() == 5) && a[0] == "clamshell" && a[1] == "mode") {
        std::optional<int> floor;
        if (a.size() == 5) {
            const auto f = wholeNumber(a[4]);
            if (a[3] != "floor" || !f || *f < INT32_MIN || *f > INT32_MAX) return powerUsage();
            floor = int(*f);
        }
        if (a[2] == "none" && floor) return powerUsage();
        const auto mode = a[2] == "none" ? std::nullopt : std::optional<std::string>(a[2]);
        return pw::setClamshellMode(mode, floor) ? 0 : powerFail("the clamshell state file could not be written");
    }
    if (a.size() == 1 && a[0] == "assertions") return listAssertions();
    if (a.size() == 2 && a[0] == "assertions" && a[1] == "clear") return done(pw::clearAssertions());
    if (a.size() == 2 && a[0] == "assertions" && a[1] == "unreadable") return done(pw::setAssertionsReadable(false));
    if (a.size() >= 5 && a[0] == "assert") return assertion(Args(a.begin() + 1, a.end()));
    if (a.size() >= 2 && a[0] == "limit") return limits(a);
    if (!a.empty() && a[0] == "modes") return modes(a);
    if (a.size() == 2 && a[0] == "lowpower" && (a[1] == "on" || a[1] == "off"))
        return done(pw::setLowPowerMode(a[1] == "on"));
    return powerUsage();
}


int usbCommand(std::vector<std::string>& a) {
    if (a.empty()) {
        for (const std::string& name : pw::usbProductNames()) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (a.size() == 1 && a[0] == "none") return done(pw::detachAllUSB());
    if (a.size() < 2 || (a[0] != "add" && a[0] != "remove")) {
        std::fputs("usage: simmac usb [add <product name> | remove <product name> | none]\n", stderr);
        return 2;
    }
    std::string name = a[1];
    for (size_t i = 2; i < a.size(); ++i) name += " " + a[i];
    if (a[0] == "add") return done(pw::attachUSB(name));
    const auto attached = pw::usbProductNames();
    if (std::find(attached.begin(), attached.end(), name) == attached.end())
        return powerFail("no USB device \"" + name + "\" is attached");
    return done(pw::detachUSB(name));
}

} // namespace simmac
