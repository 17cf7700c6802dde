#pragma once
// Small utilities: a unit converter over a fixed catalogue of five families,
// colour formats with the WCAG 2.0 contrast ratio, and the list of recently
// used colours kept in the user defaults.
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.hpp"

namespace orv {

struct ConvertUnit {
    std::string id;
    std::string name;
    std::string symbol;
    double scale = 1;
    double offset = 0;

    ConvertUnit(std::string id, std::string name, std::string symbol, double scale, double offset = 0)
        : id(std::move(id)), name(std::move(name)), symbol(std::move(symbol)), scale(scale), offset(offset) {}
    // A value in this unit as the family's base unit, and back.
    double toBase(double v) const { return v * scale + offset; }
    double fromBase(double v) const { return (v - offset) / scale; }
};

struct ConvertFamily {
    std::string id;
    std::string name;
    std::vector<ConvertUnit> units;

    // The first unit with exactly this id (case-sensitive).
    const ConvertUnit* unit(const std::string& id) const;
};

namespace Convert {

// Length, mass, temperature, data and speed, built once.
const std::vector<ConvertFamily>& families();
const ConvertFamily* family(const std::string& id);
// Both units are looked up in the one named family, so units of different
// families never convert.
std::optional<double> convert(double value, const std::string& from, const std::string& to,
                              const std::string& family);
// Display text: "–" for non-finite values, four significant digits for very
// small and very large ones, otherwise trimmed fixed decimals.
std::string format(double value);

} // namespace Convert

namespace ColorFormat {

// The colour's sRGB components in the current appearance (black for a
// colour without an sRGB form).
platform::RGBA components(const platform::Color& color);
// One channel as a byte: clamped, half away from zero.
int channelByte(double c);
std::string hex(const platform::Color& color); // "#RRGGBB", upper case
std::string rgb(const platform::Color& color); // "rgb(0, 128, 255)"
// WCAG 2.0 relative luminance, linearised with that version's 0.03928
// threshold. The kit's contrast checks use the later 0.04045 threshold and
// composite over a background first; the two measures are kept apart.
double luminance(const platform::Color& color);
double luminance(const platform::RGBA& c);
double contrast(const platform::Color& a, const platform::Color& b);
std::string ratioText(double ratio); // "21.00:1"

} // namespace ColorFormat

namespace Swatches {

inline constexpr const char* key = "toolsRecentSwatches";
inline constexpr size_t maxCount = 8;

bool isHex(const std::string& text);
// The stored list, malformed entries dropped; empty when the stored value
// is not a list of texts.
std::vector<std::string> load();
// Records a colour as the most recent: upper-cased, first, no duplicates,
// at most `maxCount`.
void remember(const std::string& hex);
std::optional<platform::Color> color(const std::string& hex);

} // namespace Swatches

namespace ToolsSelfTest {
// Prints one line per check and the verdict; 0 when every check passed.
int run();
} // namespace ToolsSelfTest

} // namespace orv
