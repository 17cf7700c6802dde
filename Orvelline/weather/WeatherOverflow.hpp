#pragma once
// Whether macOS moved the weather item off the bar into its overflow, as
// the census's walks show it, and what the clock carries meanwhile.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/weather/WeatherReading.hpp"

namespace orv::WeatherOverflow {

// Posted on the default centre, no object, whenever overflowed() changes.
inline constexpr const char* changed = "orvelline.weather.overflowChanged";
inline constexpr const char* weatherIdentifier = "orvelline.weather";

// One walk's verdict: false while the weather is not running, none for a
// walk that found none of the app's items, else whether the weather is
// missing from it.
std::optional<bool> judge(const std::vector<std::string>& ownIdentifiers, bool weatherRunning);

// Main thread, after every walk the census lands: the identifiers of the
// app's own items it found, in walk order. A change of the verdict is
// logged ("weather.overflow") and posted; the weather turned off forces it
// off.
void note(const std::vector<std::string>& ownIdentifiers);
// The same with whether the weather runs given rather than read.
void noteWith(const std::vector<std::string>& ownIdentifiers, bool weatherRunning);

// Main thread: false at launch.
bool overflowed();

struct ClockAddition {
    std::string symbol; // the reading's symbol name
    std::string text;   // " 56°  "
};
// What the clock shows before the time while the weather overflows.
std::optional<ClockAddition> clockAddition(const std::optional<WeatherReading>& reading, bool overflowed);

// Tests: the state a fresh process starts with.
void resetForTests();

} // namespace orv::WeatherOverflow
