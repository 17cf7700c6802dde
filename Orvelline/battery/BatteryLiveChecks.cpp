// The battery self test's last two groups: the real battery and accessories
// read and compared with what the system's own tools say, and the guard on
// the system report's probe (one launch for a burst of callers, a fresh cache,
// no flag left pinned).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <latch>
#include <regex>

#include "Orvelline/battery/BatterySelfTest.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/battery/BluetoothProbe.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::BatterySelfTest {
namespace {

constexpr int kBurst = 8;

void info(const std::string& line) { std::printf("     %s\n", line.c_str()); }

// One decimal with a "." whatever the locale.
std::string oneDecimal(double v) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1).ptr;
    return std::string(buf, end);
}

std::string twoDecimals(double v) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2).ptr;
    return std::string(buf, end);
}

// A date as the system describes one: "2026-03-10 18:00:00 +0000".
std::string dateDescription(double since1970) {
    const std::time_t t = std::time_t(std::floor(since1970));
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return buf;
}

std::string levelsList(const BTDevice& d) {
    std::string out = "[";
    bool first = true;
    for (const auto& level : {d.main, d.left, d.right, d.caseLevel})
        if (level) {
            out += (first ? "" : ", ") + std::to_string(*level);
            first = false;
        }
    return out + "]";
}

bool realPercentages(const BTDevice& d) {
    for (const auto& level : {d.main, d.left, d.right, d.caseLevel})
        if (level && (*level < 0 || *level > 100)) return false;
    return true;
}

void deviceLines(const char* tag, const std::vector<BTDevice>& devices) {
    for (const BTDevice& d : devices) std::printf("       %-12s%s   %s\n", tag, d.name.c_str(), d.detailText().c_str());
}

} // namespace

std::optional<std::string> shell(const std::string& path, const std::vector<std::string>& arguments) {
    platform::SpawnOptions o;
    o.executable = path;
    o.arguments = arguments;
    o.err = platform::Stream::Null;
    platform::ChildProcess child(o);
    if (!child.started()) return std::nullopt;
    (void)child.waitForOutput();
    (void)child.wait();
    std::string bytes = child.stdoutBytes();
    if (!platform::intl::isValidUtf8(bytes)) return std::nullopt;
    return bytes;
}

std::optional<int> percentIn(const std::string& output) {
    static const std::regex percent(R"((\d+)%)");
    std::smatch m;
    if (!std::regex_search(output, m, percent)) return std::nullopt;
    int value = 0;
    const std::string digits = m[1].str();
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<int> pmsetPercent() {
    const auto out = shell("/usr/bin/pmset", {"-g", "batt"});
    return out ? percentIn(*out) : std::nullopt;
}

std::optional<int> grab(const std::string& output, const std::string& key) {
    size_t start = 0;
    while (start <= output.size()) {
        const size_t end = std::min(output.find('\n', start), output.size());
        const std::string line = output.substr(start, end - start);
        if (line.find(key) != std::string::npos) {
            const size_t colon = line.rfind(':');
            if (colon == std::string::npos) return std::nullopt;
            std::string rest;
            for (char c : line.substr(colon + 1))
                if (c != '%') rest += c;
            const size_t first = rest.find_first_not_of(" \t\r"), last = rest.find_last_not_of(" \t\r");
            if (first == std::string::npos) return std::nullopt;
            rest = rest.substr(first, last - first + 1);
            int value = 0;
            const auto [at, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
            if (error != std::errc() || at != rest.data() + rest.size()) return std::nullopt;
            return value;
        }
        start = end + 1;
    }
    return std::nullopt;
}

PowerReport systemProfilerPower() {
    const auto out = shell("/usr/sbin/system_profiler", {"SPPowerDataType"});
    if (!out) return {};
    return {grab(*out, "State of Charge (%)"), grab(*out, "Cycle Count"), grab(*out, "Maximum Capacity")};
}

bool liveChecks(const Check& check) {
    std::printf("\u2014 live: reading the real battery and cross-checking against pmset and system_profiler\n");
    const auto mac = BatteryService::readMac();
    if (!mac) {
        check(false, "live: IOPowerSources reported no internal battery");
        return false;
    }
    const int percent = mac->percent;
    check(percent >= 0 && percent <= 100, "live charge is a real percentage (" + std::to_string(percent) + "%)");
    std::string reading = std::to_string(percent) + "%  \u00B7  " + mac->stateText();
    if (mac->cycleCount) reading += "  \u00B7  " + std::to_string(*mac->cycleCount) + " cycles";
    if (mac->healthPercent) reading += "  \u00B7  " + std::to_string(*mac->healthPercent) + "% capacity";
    if (mac->temperatureC) reading += "  \u00B7  " + oneDecimal(*mac->temperatureC) + "\u00B0C";
    info(reading);

    if (const auto pm = pmsetPercent())
        check(std::abs(*pm - percent) <= 1, "pmset agrees within 1 point (pmset " + std::to_string(*pm) + "%, ours " +
                                                std::to_string(percent) + "%)");
    else
        check(false, "could not read pmset for the cross-check");
    const PowerReport power = systemProfilerPower();
    if (power.stateOfCharge)
        check(std::abs(*power.stateOfCharge - percent) <= 1,
              "system_profiler agrees within 1 point (" + std::to_string(*power.stateOfCharge) + "%)");
    if (power.cycleCount && mac->cycleCount)
        check(*power.cycleCount == *mac->cycleCount,
              "cycle count matches system_profiler (" + std::to_string(*power.cycleCount) + ")");
    if (power.maximumCapacity && mac->healthPercent)
        check(std::abs(*power.maximumCapacity - *mac->healthPercent) <= 1,
              "maximum capacity matches system_profiler (" + std::to_string(*power.maximumCapacity) + "%)");

    const auto registry = BatteryService::readBluetoothViaRegistry();
    const auto report = BatteryService::readBluetoothViaSystemProfiler(0);
    const auto sources = BatteryService::readAccessoryPowerSources();
    const auto merged = BatteryService::readBluetooth(0);
    info("Bluetooth: registry " + std::to_string(registry.size()) + ", power sources " + std::to_string(sources.size()) +
         ", system_profiler " + std::to_string(report.size()) + ", merged " + std::to_string(merged.size()));
    deviceLines("[registry]", registry);
    deviceLines("[powersrc]", sources);
    deviceLines("[profiler]", report);
    deviceLines("[MERGED]", merged);
    if (merged.empty()) {
        info("NOT VERIFIED: no Bluetooth accessory is connected, so the device path could not be");
        info("exercised. Connect AirPods (or any accessory with a battery) and re-run with --live.");
        return true;
    }
    for (const BTDevice& d : merged) {
        check(realPercentages(d), d.name + ": every reported level is a real percentage " + levelsList(d));
        const auto wearable = d.wearableLevel();
        check(wearable.has_value(), d.name + ": produces a wearable level for the menu bar (" +
                                        (wearable ? std::to_string(*wearable) : std::string("NONE")) + ")");
    }
    check(merged.size() >= std::max(registry.size(), report.size()),
          "the merged read is never emptier than its best single source (" + std::to_string(merged.size()) + " >= max(" +
              std::to_string(registry.size()) + ", " + std::to_string(report.size()) + "))");
    for (const BTDevice& r : registry) {
        const auto same = std::find_if(report.begin(), report.end(), [&](const BTDevice& p) { return p.name == r.name; });
        if (same == report.end()) continue;
        const auto ours = r.wearableLevel(), theirs = same->wearableLevel();
        if (ours && theirs)
            check(std::abs(*ours - *theirs) <= 10, r.name + ": registry and system_profiler agree (" +
                                                       std::to_string(*ours) + "% vs " + std::to_string(*theirs) + "%)");
    }
    if (registry.empty() && !report.empty()) {
        info("NOTE: the IO registry reported nothing and system_profiler carried the read.");
        info("That is expected for AirPods on this macOS and is exactly why it is the primary source.");
    }
    return true;
}

void probeGuard(const Check& check) {
    const auto before = BatteryService::probeDiagnostics();
    check(!before.inFlight, "no probe is left pinned in flight after a completed read");
    const double started = platform::Clock::uptime();
    std::latch done(kBurst);
    for (int i = 0; i < kBurst; ++i)
        platform::dispatchGlobal(platform::QoS::Utility, [&done] {
            (void)BatteryService::readBluetoothViaSystemProfiler(0);
            done.count_down();
        });
    done.wait();
    const double elapsed = platform::Clock::uptime() - started;
    const auto after = BatteryService::probeDiagnostics();
    const int launches = after.spawns - before.spawns;
    info("probe guard: " + std::to_string(kBurst) + " concurrent callers -> " + std::to_string(launches) +
         " spawn(s) in " + twoDecimals(elapsed) + "s");
    check(launches < kBurst, "a concurrent burst does NOT spawn one probe per caller (" + std::to_string(launches) +
                                 " < " + std::to_string(kBurst) + ")");
    check(launches < 3, "single-flight holds under a concurrent burst (" + std::to_string(launches) +
                            " spawn(s), expected 1)");
    check(!after.inFlight, "the in-flight flag clears after a concurrent burst (this is the one that pins)");
    if (after.timeouts >= 1)
        info("NOTE: " + std::to_string(after.timeouts) + " probe timeout(s) recorded; backoff until " +
             (after.backoffUntil ? dateDescription(*after.backoffUntil) : std::string("n/a")));
    if (after.cachedAt) {
        const double age = platform::Clock::wall() - *after.cachedAt;
        check(age < 120, "the cached reading is fresh (" + std::to_string(int64_t(age)) + "s old)");
    } else {
        info("NOT VERIFIED: no probe has produced a cacheable answer in this run.");
    }
}

} // namespace orv::BatterySelfTest
