#pragma once
// How the battery item looks: the person's choices (layout, glyph style,
// held-charge style, tag, low-charge accent), the state tint of the
// dropdown, and the battery glyph drawn to the exact charge. Getters read
// the user defaults on every call; everything runs on the main thread.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Orvelline/battery/BatteryReading.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

namespace platform {
class Defaults;
}

namespace orv::BatteryLook {

enum class Layout { column, tagOverNumber, inline_, columnReversed, inGlyph, numberOnly, stacked };
inline constexpr std::array<Layout, 7> allLayouts = {Layout::column,   Layout::tagOverNumber, Layout::inline_,
                                                     Layout::columnReversed, Layout::inGlyph, Layout::numberOnly,
                                                     Layout::stacked};

enum class IconStyle { system, exact };
inline constexpr std::array<IconStyle, 2> allIconStyles = {IconStyle::system, IconStyle::exact};

enum class HeldStyle { plugNumber, plug, levelNumber, level, full };
inline constexpr std::array<HeldStyle, 5> allHeldStyles = {HeldStyle::plugNumber, HeldStyle::plug,
                                                           HeldStyle::levelNumber, HeldStyle::level, HeldStyle::full};
bool showsNumber(HeldStyle s);
bool drawsPlug(HeldStyle s);
int glyphPercent(HeldStyle s, int percent);

enum class HeldConcept { current, plugOverFill, stopWall, dottedRest, dashedShell };
inline constexpr std::array<HeldConcept, 5> allHeldConcepts = {HeldConcept::current, HeldConcept::plugOverFill,
                                                               HeldConcept::stopWall, HeldConcept::dottedRest,
                                                               HeldConcept::dashedShell};

// Raw values (stored), menu titles and notes; from a raw value exactly.
std::string_view rawValue(Layout v);
std::string_view rawValue(IconStyle v);
std::string_view rawValue(HeldStyle v);
std::string_view rawValue(HeldConcept v);
std::string_view title(Layout v);
std::string_view title(IconStyle v);
std::string_view title(HeldStyle v);
std::string_view title(HeldConcept v);
std::string_view note(Layout v);
std::string_view note(IconStyle v);
std::string_view note(HeldStyle v);
std::string_view note(HeldConcept v);
std::optional<Layout> layoutNamed(std::string_view raw);
std::optional<HeldStyle> heldStyleNamed(std::string_view raw);
std::optional<HeldConcept> heldConceptNamed(std::string_view raw);

// The person's choices; an unusable stored value gives the default.
Layout layout();
IconStyle iconStyle();
HeldStyle heldStyle();
std::string stackLabel(); // trimmed, at most six characters as a person counts them; empty means no tag
bool lowAccent();
int lowPercent(); // 5...60
bool showsClamshellMark();
// Self tests: while set, the choices above are read from `defaults` (a
// scratch suite) instead of the person's; null puts the standard ones back.
void readChoicesFrom(platform::Defaults* defaults);

// The tag picker.
const std::vector<std::string>& tagChoices();
std::string tagValue(const std::string& choice);
std::string tagChoiceTitle();

// The low-charge accent of the bar item (system red or orange), or none.
std::optional<platform::Color> accent(int percent, bool charging);
// The dropdown's colour for the Mac's battery, or none.
std::optional<platform::Color> stateTint(const MacBattery& mac);
const platform::Color& chargingBlue();
const platform::Color& drainingMaroon();

// Process-wide, in memory only (never written to the defaults); tests put
// them back. A glyph takes the held concept and the bolt's inversion when it
// is made, so it draws the same whenever it is drawn.
bool& stateTintEnabled(); // first read from "batteryStateTint"
HeldConcept& heldConcept();
bool& boltInverts();

// ---- The drawn glyph ----------------------------------------------------------------

// A requested side of at least 1 and finite, else 1.
platform::Size canvas(double width, double height);
// Where the charging bolt goes in a glyph of this size.
platform::Rect boltRect(platform::Size size);
// The battery drawn to the exact charge: shell, cap, fill, the charging bolt
// cut into the fill, or the held picture. A template unless tinted.
platform::Image fillGlyph(int percent, bool charging, bool held, platform::Size size = {25, 12},
                          const std::optional<platform::Color>& tint = std::nullopt);
// A 27 by 13 battery framing the number; the font steps down from 9 points
// by 0.5 to 6 until the number fits.
platform::Image numberInGlyph(int percent, bool charging, bool held,
                              const std::optional<platform::Color>& tint = std::nullopt);
// The size and box numberInGlyph uses (for its callers' measurements).
struct NumberFit {
    double pointSize;
    platform::Rect box;
};
NumberFit numberInGlyphFit(int percent, bool charging, bool held);

} // namespace orv::BatteryLook
