#pragma once
// The persona dump of the command line: the bar read once and, for every
// arranging persona, what it would do with it on a desk and on the laptop
// screen. Changes nothing.
#include <cstdint>
#include <optional>
#include <string>

#include "Orvelline/profiles/Personas.hpp"

namespace orv::PersonaDump {

// Prints the report; 0 when the bar was read, 2 when it was not.
int32_t run();
// The report's text for an inventory (the not-measured line without one).
std::string text(const std::optional<Personas::Inventory>& inventory);
// `name` padded with spaces, or cut, to exactly `width` characters.
std::string fitted(const std::string& name, size_t width);

} // namespace orv::PersonaDump
