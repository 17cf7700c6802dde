#pragma once
// What the bar prints for one reading of the Mac's battery: the glyph (as
// symbol names in try order), the text after it, and whether the paused
// mark is drawn. The composition rule follows the person's design; the
// switch rule is the reference the default design is held to.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/battery/BatteryLook.hpp"
#include "Orvelline/battery/BatteryReading.hpp"
#include "Orvelline/battery/ItemComposition.hpp"
#include "platform/graphics/Image.hpp"

namespace orv {

namespace BatteryGlyph {

// The charging list while charging, else the level list for the percent.
std::vector<std::string> candidates(int percent, bool charging);
// The first candidate the system draws, described "Battery 42%"; else
// "battery.50" described "Battery"; none when even that is missing.
std::optional<platform::Image> resolve(int percent, bool charging);
// "h:mm": 252 reads "4:12".
std::string timeText(int64_t minutes);

} // namespace BatteryGlyph

namespace BatteryMenubarConfig {

struct Config {
    std::vector<std::string> symbolCandidates; // empty: no glyph
    std::string text;                          // pieces each starting with a space
    bool pauseMarker = false;
    bool operator==(const Config&) const = default;
};

// Charging, else draining off power, else charged when full, else paused.
PowerState state(const MacBattery& mac);

// The composition rule.
Config resolve(const MacBattery& mac, const ItemComposition& composition,
             BatteryLook::HeldStyle heldStyle = BatteryLook::heldStyle());
// The switch rule.
Config resolve(const MacBattery& mac, bool detailed, bool showsPercent, bool pluggedShowsPercent);

} // namespace BatteryMenubarConfig

} // namespace orv
