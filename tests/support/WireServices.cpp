// Test and benchmark processes of the application wire the services between
// its libraries as the app does at start, before the first test runs.
#include "Orvelline/app/Wiring.hpp"
// The hooks' own definitions come first in this file, so they are set up
// before `wired` fills them.
#include "Orvelline/census/CensusServices.hpp"
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/barstate/SettingsKit.hpp"

namespace {
const bool wired = [] {
    orv::wireServices();
    return true;
}();
} // namespace
