#pragma once
// The last weather reading the weather item fetched, for the readers that
// have no weather of their own (the clock while the weather overflows, the
// combined item). Main thread only; empty at launch.
#include <optional>

#include "Orvelline/weather/WeatherReading.hpp"

namespace orv::WeatherMirror {

const std::optional<WeatherReading>& last();
void publish(const WeatherReading& reading);

// Tests: the state a fresh process starts with.
void resetForTests();

} // namespace orv::WeatherMirror
