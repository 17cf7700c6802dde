#pragma once
// The power sources of the simulated Mac ($ORV_SIMMAC/power.json): the list
// of sources, each with its state ("AC Power" or "Battery Power"), the type
// of the source that provides power now, the time-remaining estimate, the
// smart-battery registry entry and the Low Power Mode flag. The simulated
// laptop runs on its internal battery, discharging; a desktop lists no
// source at all.
#include <cstdint>
#include <functional>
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
    // False: the system lists the source but cannot describe it (a null in
    // the file's list); readers see no description for it.
    bool described = true;
};

struct Sources {
    std::vector<Source> list;
    // "AC Power" or "Battery Power"; absent when the system names none.
    std::optional<std::string> providing;
};

// Absent when the system gives no power-source information at all; the
// sources it cannot describe are left out.
std::optional<Sources> sources();

// Each listed source's description, none for one the system cannot
// describe; absent when the system gives no power-source information.
std::optional<std::vector<std::optional<ValueDict>>> descriptions();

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
// The battery charge limits in force (what `pmset -g battlimit` lists),
// none when the battery charges to 100 %.
std::vector<int> chargeLimits();
bool setChargeLimits(const std::vector<int>& limits); // each 1 to 100

// The energy modes per power source (0 Automatic, 1 Low Power, 2 High
// Power), as `pmset -g custom` prints them; a Mac without High Power Mode
// spells the setting "lowpowermode" and knows only 0 and 1.
struct EnergyModes {
    int battery = 0;
    int ac = 0;
    bool highPowerKnown = true;
    friend bool operator==(const EnergyModes&, const EnergyModes&) = default;
};
EnergyModes energyModes();
bool setEnergyModes(const EnergyModes& modes);

// The power-source change source: `observer` runs on the main queue after
// every change of the power sources' state by any process of the user.
// Absent when the change source cannot be made.
std::optional<uint64_t> observeChanges(std::function<void()> observer);
void stopObserving(uint64_t token);
// The wire notice every change is announced with, and the Darwin name the
// system posts when the battery's charging or held state changes.
inline constexpr const char* kChangedWire = "com.zentrova.simmac.power-changed";
inline constexpr const char* kChargingIconSignal = "com.apple.system.powersources.chargingiconography";

// The USB devices attached now: each one's "USB Product Name" (the class
// "IOUSBHostDevice"), in registry order, one entry per device, so a name
// attached twice is listed twice. The simulated laptop starts with none.
std::vector<std::string> usbProductNames();
bool attachUSB(const std::string& productName);
// Detaches one device of that name; false when none is attached.
bool detachUSB(const std::string& productName);
bool detachAllUSB();

bool reset();
std::string lastProblem();

} // namespace platform::power
