#pragma once
// The registered default of every module switch and main look setting, kept
// in one table (the atlas) and registered in memory at every start, so a
// read before anyone touched a setting answers what the product intends. A
// value the person stored always wins.
#include <string>
#include <utility>
#include <vector>

#include "platform/defaults/Value.hpp"

namespace orv {

namespace OrvellineDefaults {

// The atlas, in its order of definition: 35 unique keys.
const std::vector<std::pair<std::string, platform::Value>>& atlas();

// Registers the whole atlas into the standard defaults; safe to call again.
void registerAtlas();
// Registers the default that depends on the saved plan: the always-hidden
// divider pair is on exactly when the plan has always-hidden items.
void registerDerived();

} // namespace OrvellineDefaults

// Whether a module switch reads on (stored, else registered); a missing key
// or a value that is not a Boolean reads off.
bool moduleOn(const std::string& key);

} // namespace orv
