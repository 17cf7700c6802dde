#pragma once
// The simulated Mac's defaults, compiled in from fixtures/simmac so that a
// fresh machine (or one whose files were damaged) starts realistic.
#include <string_view>

namespace platform::simstate {

// The bytes of one fixture file ("machine.json", "apps.json",
// "preferences.json", "privacy.json", "presets.json"); empty when unknown.
std::string_view embeddedFixture(std::string_view name);

} // namespace platform::simstate
