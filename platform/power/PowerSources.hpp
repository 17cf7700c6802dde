#pragma once
// The power sources of the simulated Mac ($ORV_SIMMAC/power.json): the list
// of sources, each with its state ("AC Power" or "Battery Power"), the type
// of the source that provides power now, the time-remaining estimate, the
// smart-battery registry entry and the Low Power Mode flag. The simulated
// laptop runs on its internal battery, discharging; a desktop lists no
// source at all.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/Value.hpp"

namespace platform::power {

inline constexpr const char* kACPower = "AC Power";
inline constexpr const char* kBatteryPower = "Battery Power";
inline constexpr const char* kInternalBattery = "InternalBattery";

struct Source {
    std::string type = kInternalBattery; // empty: the description has no "Type"
    int currentCapacity = 76;
    std::optional<int> maxCapacity = 100; // absent: no "Max Capacity"
    std::string state = kBatteryPower;    // "Power Source State"
    bool isCharging = false;
    bool isCharged = false;
};

struct Sources {
    std::vector<Source> list;
    // "AC Power" or "Battery Power"; absent when the system names none.
    std::optional<std::string> providing;
};

// Absent when the system gives no power-source information at all.
std::optional<Sources> sources();

// A source's description as the system hands it out: text keys, number
// objects for the capacities, a missing "Type" or "Max Capacity" left out.
ValueDict description(const Source& source);

// The system's estimate of the time remaining, in seconds: -2 while the
// internal battery runs on AC power (or there is none), -1 while it is still
// estimating, otherwise the stored estimate.
double timeRemainingEstimate();

// The first registry service of the class "AppleSmartBattery".
struct SmartBattery {
    enum class Answer { present, noService, copyFails };
    Answer answer = Answer::present;
    // The copied properties; any kind of value (normally a dictionary).
    Value properties;
};
SmartBattery smartBattery();

bool lowPowerMode();

// Power assertions grouped by owning process: each a dictionary with
// "AssertType", "AssertName" and, when given, "AssertionOnBehalfOfPID" (a
// number) and "AssertStartWhen" (a date). Absent when the query fails.
using AssertionTable = std::map<int32_t, ValueArray>;
std::optional<AssertionTable> assertionsByProcess();
// The executable path of a process: the simulated Mac's process table for
// the pids it names, else the real one; empty when it cannot be read.
std::string processPath(int32_t pid);

// Scripting (simmac, tests). `none` lists no source and names no provider;
// `ac` and `battery` list the internal battery in that state and name it as
// the provider. Absent information stands for a failed copy.
bool setSources(const std::optional<Sources>& sources);
bool setPreset(const std::string& name); // "none", "ac", "battery", "noinfo"
bool setProviding(const std::optional<std::string>& type);
// A person's charger: "charging", "draining", "held" (on AC, neither
// charging nor charged) or "full" (on AC and charged).
bool setBattery(int percent, const std::string& how);
// Seconds, or absent for "still estimating".
bool setEstimate(std::optional<double> seconds);
// The registry entry follows the battery's state unless a key is set or
// removed here. Modes: "present", "none", "fails", "notdict".
bool setRegistryKey(const std::string& key, const std::optional<Value>& value); // absent removes
bool setRegistryMode(const std::string& mode);
bool resetRegistry();
bool setLowPowerMode(bool on);

// The lid: "SystemPowerSettings" -> "SleepDisabled" in the system's
// power-management preferences, and the companion app's state file
// ("mode" and "floor_percent" lines; no mode removes the file).
inline constexpr const char* kPowerManagementPlist = "/Library/Preferences/com.apple.PowerManagement.plist";
inline constexpr const char* kClamshellModeFile = "/var/db/com.zentrova.sallowmere.clamshell.mode";
bool setSleepDisabled(bool disabled);
// Whether the system's preferences say sleep is disabled (what `pmset -g`
// prints); false when they cannot be read.
bool sleepDisabled();
bool setClamshellMode(const std::optional<std::string>& mode, std::optional<int> floorPercent = std::nullopt);

struct Assertion {
    std::string type, name;
    std::optional<int32_t> onBehalfOf;
    std::optional<double> startedAt; // seconds since 1970
};
// Adds an assertion held by `pid`, naming the processes' paths.
bool addAssertion(int32_t pid, const std::string& path, const Assertion& assertion,
                  const std::optional<std::string>& onBehalfOfPath = std::nullopt);
bool clearAssertions();
bool setAssertionsReadable(bool readable);
bool reset();
std::string lastProblem();

} // namespace platform::power
