#include "Orvelline/items/WeatherOverflow.hpp"

#include "platform/runloop/MainLoop.hpp"

namespace orv::WeatherOverflow {
namespace {
std::vector<std::string> gLast; // main thread only
}

void note(const std::vector<std::string>& ownIdentifiers) {
    platform::assertMain("WeatherOverflow::note");
    gLast = ownIdentifiers;
}

const std::vector<std::string>& lastOwnIdentifiers() { return gLast; }

} // namespace orv::WeatherOverflow
