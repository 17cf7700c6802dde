#pragma once
// The power sources of the simulated Mac ($ORV_SIMMAC/power.json): the list
// of sources, each with its state ("AC Power" or "Battery Power"), and the
// type of the source that provides power now. The simulated laptop runs on
// its internal battery, discharging; a desktop lists no source at all.
#include <optional>
#include <string>
#include <vector>

namespace platform::power {

inline constexpr const char* kACPower = "AC Power";
inline constexpr const char* kBatteryPower = "Battery Power";

struct Source {
    std::string type = "InternalBattery";
    int currentCapacity = 76;
    int maxCapacity = 100;
    std::string state = kBatteryPower; // "Power Source State"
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

// Scripting (simmac, tests). `none` lists no source and names no provider;
// `ac` and `battery` list the internal battery in that state and name it as
// the provider. Absent information stands for a failed copy.
bool setSources(const std::optional<Sources>& sources);
bool setPreset(const std::string& name); // "none", "ac", "battery", "noinfo"
bool setProviding(const std::optional<std::string>& type);
bool reset();
std::string lastProblem();

} // namespace platform::power
