#pragma once
// The nine shipped battery designs, and the store of the person's design in
// the user defaults ("batteryComposition", a data value).
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/battery/ItemComposition.hpp"

namespace orv {

namespace BatteryPresets {

struct Preset {
    std::string id;
    std::string name;
    std::string note;
    ItemComposition composition;
    bool operator==(const Preset&) const = default;
};

inline constexpr const char* defaultID = "power-percent-battery-time";

// In gallery order, built once.
const std::vector<Preset>& all();
std::optional<Preset> preset(const std::string& id);
// The first preset whose composition equals this one, stored keys included.
std::optional<Preset> match(const ItemComposition& composition);
// The room a design takes in the bar, in whole points, measured on the
// sample reading on battery (80 %, 142 minutes left) in the bar's font.
double width(const ItemComposition& composition);
// `all`, narrowest first, equal widths in table order; measured afresh on
// every call, since the bar font and the tag can change.
std::vector<Preset> byWidth();

} // namespace BatteryPresets

namespace CompositionStore {

inline constexpr const char* batteryKey = "batteryComposition";

// The composition stored under the key, or the fallback when there is none
// or it does not decode (the stored value is then left as it is).
ItemComposition load(const std::string& key, const ItemComposition& fallback);
// False when the value could not be written.
bool save(const ItemComposition& composition, const std::string& key);
void clear(const std::string& key);

// The battery item's design, read afresh on every call; the default
// preset's when none is stored.
ItemComposition battery();
bool setBattery(const ItemComposition& composition);

} // namespace CompositionStore

} // namespace orv
