#include "tools/simmac/ProcessAndPowerTools.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

#include "platform/host/Processes.hpp"
#include "platform/power/PowerSources.hpp"

namespace simmac {
namespace {

// CPU seconds as macOS's ps prints them: [DD-][HH:]MM:SS.ss.
std::string cpuTime(double seconds) {
    const long long hundredths = (long long)(seconds * 100 + 0.5);
    const long long total = hundredths / 100, frac = hundredths % 100;
    const long long days = total / 86400, hours = total % 86400 / 3600, minutes = total % 3600 / 60, secs = total % 60;
    char buf[64];
    if (days > 0) std::snprintf(buf, sizeof buf, "%lld-%02lld:%02lld:%02lld.%02lld", days, hours, minutes, secs, frac);
    else if (hours > 0) std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%02lld", hours, minutes, secs, frac);
    else std::snprintf(buf, sizeof buf, "%lld:%02lld.%02lld", minutes, secs, frac);
    return buf;
}

namespace pw = platform::power;

// The internal battery the product's reader finds: the first source that is
// (or may be) the internal battery with a usable charge.
std::optional<pw::Source> internalBattery() {
    const auto sources = pw::sources();
    if (!sources) return std::nullopt;
    for (const pw::Source& s : sources->list)
        if ((s.type.empty() || s.type == pw::kInternalBattery) && s.maxCapacity.value_or(100) >= 1) return s;
    return std::nullopt;
}

int percentOf(const pw::Source& s) {
    const int maximum = s.maxCapacity.value_or(100);
    return std::clamp(int(std::lround(double(s.currentCapacity) / maximum * 100.0)), 0, 100);
}

std::optional<long long> registryInt(const char* key) {
    const pw::SmartBattery entry = pw::smartBattery();
    const auto* props = entry.answer == pw::SmartBattery::Answer::present ? entry.properties.asDictionary() : nullptr;
    if (!props) return std::nullopt;
    const auto it = props->find(key);
    return it == props->end() ? std::nullopt : it->second.looseInteger();
}

// `pmset -g batt`, in the system's own words.
int battery() {
    const auto sources = pw::sources();
    const auto mac = internalBattery();
    const bool onAC = sources && sources->providing == std::string(pw::kACPower);
    std::printf("Now drawing from '%s'\n", onAC ? pw::kACPower : pw::kBatteryPower);
    if (!mac) return 0;
    const char* state = mac->isCharging    ? "charging"
                        : mac->isCharged   ? "charged"
                        : onAC             ? "AC attached; not charging"
                                           : "discharging";
    const double seconds = pw::timeRemainingEstimate();
    char remaining[64] = "(no estimate)";
    if (seconds > 0) {
        const long minutes = long(seconds / 60);
        std::snprintf(remaining, sizeof remaining, "%ld:%02ld remaining", minutes / 60, minutes % 60);
    }
    std::printf(" -InternalBattery-0 (id=4653155)\t%d%%; %s; %s present: true\n", percentOf(*mac), state, remaining);
    return 0;
}

} // namespace

int powerReport() {
    std::printf("Power:\n\n");
    if (const auto mac = internalBattery()) {
        std::printf("    Battery Information:\n\n      Charge Information:\n");
        std::printf("          The battery\u2019s charge is below the warning level: %s\n", percentOf(*mac) < 10 ? "Yes" : "No");
        std::printf("          Fully Charged: %s\n          Charging: %s\n          State of Charge (%%): %d\n\n",
                    mac->isCharged ? "Yes" : "No", mac->isCharging ? "Yes" : "No", percentOf(*mac));
        std::printf("      Health Information:\n");
        if (const auto cycles = registryInt("CycleCount")) std::printf("          Cycle Count: %lld\n", *cycles);
        const auto raw = registryInt("AppleRawMaxCapacity"), design = registryInt("DesignCapacity");
        if (raw && design && *design > 0)
            std::printf("          Maximum Capacity: %lld %%\n",
                        std::min<long long>(std::llround(double(*raw) / double(*design) * 100.0), 100));
        std::printf("\n");
    }
    std::printf("    System Power Settings:\n\n      AC Power:\n          System Sleep Timer (Minutes): 1\n");
    return 0;
}

// The argument line of a process, its words joined by single spaces, as
// macOS prints `args`; nothing when the process is gone.
std::optional<std::string> argumentLine(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    if (!in) return std::nullopt;
    std::string raw((std::istreambuf_iterator<char>(in)), {});
    if (raw.empty()) return std::nullopt; // a zombie or a kernel thread
    if (raw.back() == '\0') raw.pop_back();
    std::replace(raw.begin(), raw.end(), '\0', ' ');
    return raw;
}

template <typename Each> void eachPid(Each each) {
    DIR* dir = ::opendir("/proc");
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (*end || pid <= 0 || !platform::host::ofThisMac(int32_t(pid))) continue;
        each(pid);
    }
    ::closedir(dir);
}

int ps(const std::vector<std::string>& args) {
    using Args = std::vector<std::string>;
    if (args == Args{"-axo", "pid=,comm="}) {
        for (const auto& p : platform::host::processTimes().value_or(std::vector<platform::host::ProcessTime>{}))
            std::printf("%5d %s\n", p.pid, p.command.c_str());
        return 0;
    }
    if (args == Args{"-axww", "-o", "args="}) {
        eachPid([](long pid) {
            if (auto line = argumentLine(pid)) std::printf("%s\n", line->c_str());
        });
        return 0;
    }
    if (args.size() == 5 && args[0] == "-ww" && args[1] == "-o" && args[2] == "args=" && args[3] == "-p") {
        char* end = nullptr;
        const long pid = std::strtol(args[4].c_str(), &end, 10);
        if (args[4].empty() || *end || pid <= 0 || pid > INT32_MAX || !platform::host::ofThisMac(int32_t(pid))) return 1;
        auto line = argumentLine(pid);
        if (!line) return 1;
        std::printf("%s\n", line->c_str());
        return 0;
    }
    if (args != Args{"-axo", "pid=,cputime=,comm="}) {
        std::fputs("ps: the simulated Mac answers only ps -axo pid=,cputime=,comm=, -axo pid=,comm=, "
                    "-axww -o args= and -ww -o args= -p <pid>\n",
                    stderr);
        return 64;
    }
    // The kernel's own reading, the one the app takes without this tool.
    const auto times = platform::host::processTimes();
    if (!times) return 1;
    for (const auto& p : *times) std::printf("%5d %s %s\n", p.pid, cpuTime(p.cpuSeconds).c_str(), p.command.c_str());
    return 0;
}

int pmset(const std::vector<std::string>& args) {
    namespace pw = platform::power;
    if (args == std::vector<std::string>{"-g", "battlimit"}) {
        std::printf("Battery level limits:\n(\n");
        for (int limit : pw::chargeLimits()) std::printf("    chargeSocLimitSoc = %d\n", limit);
        std::printf(")\n");
        return 0;
    }
    if (args == std::vector<std::string>{"-g", "custom"}) {
        const pw::EnergyModes modes = pw::energyModes();
        const char* key = modes.highPowerKnown ? "powermode" : "lowpowermode";
        std::printf("Battery Power:\n lowpowermode         %d\n standby              1\n sleep                1\n"
                    " %-20s %d\n displaysleep         2\n",
                    modes.battery == 1 ? 1 : 0, key, modes.battery);
        std::printf("AC Power:\n standby              1\n sleep                1\n %-20s %d\n displaysleep         10\n",
                    key, modes.ac);
        return 0;
    }
    if (args == std::vector<std::string>{"-g", "batt"}) return battery();
    if (args != std::vector<std::string>{"-g"}) {
        std::fputs("pmset: the simulated Mac answers only pmset -g, -g batt, -g battlimit and -g custom\n", stderr);
        return 64;
    }
    std::printf("System-wide power settings:\n SleepDisabled\t\t%d\nCurrently in use:\n standby              1\n"
                " hibernatemode        3\n sleep                1\n displaysleep         10\n",
                pw::sleepDisabled() ? 1 : 0);
    return 0;
}

} // namespace simmac
