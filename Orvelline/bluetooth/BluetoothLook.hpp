#pragma once
// The Bluetooth item's picture in the menu bar, in the bar style the person
// picked: the system's Bluetooth glyph (or a drawn rune when it is missing),
// the devices over their numbers or beside them, a count, or nothing until
// something connects. 22 points tall, template images in black unless said
// otherwise. Main thread only. The "+N" badge (withMore) lives with the
// battery's device columns, which append it too.
#include <array>
#include <optional>
#include <string>

#include "Orvelline/battery/BatteryDeviceColumns.hpp"
#include "Orvelline/bluetooth/BluetoothSnapshot.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::BluetoothLook {

enum class BarStyle { stacked, inline_, rune, counted, quiet };
inline constexpr std::array<BarStyle, 5> allStyles = {BarStyle::stacked, BarStyle::inline_, BarStyle::rune,
                                                      BarStyle::counted, BarStyle::quiet};
const char* rawValue(BarStyle style);
std::optional<BarStyle> styleNamed(const std::string& raw);
std::string title(BarStyle style);
std::string note(BarStyle style);

inline constexpr BarStyle defaultStyle = BarStyle::counted;
inline constexpr int lowLevel = 20;          // below it a charge is low
inline constexpr double dimFraction = 0.35;  // the counted symbol with nothing connected
inline constexpr double height = 22;
inline constexpr const char* styleKey = "bluetoothBarStyle";

// The stored style; missing or unknown reads as the default.
BarStyle style();

// The system's glyph re-framed to its ink, 1 point either side; none when
// the system has none.
std::optional<platform::Image> appleGlyph(bool off);
// The system's glyph, else the drawn rune.
platform::Image rune(bool off);
platform::Image drawnRune(bool off);

struct Ink {
    double minX = 0;
    double width = 0;
};
// Where the image's visible ink lies across (alpha above 0.08 at 4 times
// its size); the whole width when nothing is inked or nothing can be drawn.
Ink inkBounds(const platform::Image& image);

// The bar picture of a style; none only in the quiet style with nothing to show.
std::optional<platform::Image> image(const BluetoothSnapshot& snapshot, BarStyle style);
// The side-by-side look (the inline style).
platform::Image image(const BluetoothSnapshot& snapshot);
// A glyph with a charge text beside it (the glyph alone without one).
platform::Image withNumber(const platform::Image& glyph, const std::optional<std::string>& text,
                           const BluetoothSnapshot& snapshot);
// A glyph with a small count at its top right.
platform::Image withCount(const platform::Image& glyph, int count, const BluetoothSnapshot& snapshot);
// The glyph at dimFraction opacity.
platform::Image dimmed(const platform::Image& glyph, const BluetoothSnapshot& snapshot);
// "Bluetooth off", "Bluetooth on, nothing connected", or "Bluetooth: " and
// each connected device with its level.
std::string accessibilityText(const BluetoothSnapshot& snapshot);

} // namespace orv::BluetoothLook
