#include "Orvelline/weather/WeatherMirror.hpp"

#include "platform/runloop/MainLoop.hpp"

namespace orv::WeatherMirror {
namespace {
std::optional<WeatherReading>& stored() {
    static auto* reading = new std::optional<WeatherReading>();
    return *reading;
}
} // namespace

const std::optional<WeatherReading>& last() {
    platform::assertMain("WeatherMirror::last");
    return stored();
}

void publish(const WeatherReading& reading) {
    platform::assertMain("WeatherMirror::publish");
    stored() = reading;
}

void resetForTests() { stored().reset(); }

} // namespace orv::WeatherMirror
