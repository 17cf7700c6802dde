#pragma once
// Pictures for the persona previews: a picture for every icon of the bar
// (its photograph from the bar, else its application's icon, else the
// symbol of one of the app's own readouts), tinting a template picture into
// a colour, and how much of a picture carries ink. Main thread.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Orvelline/profiles/Personas.hpp"

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::PersonaImages {

// Where the last capture found each key's picture: "bar", "readout symbol",
// "app icon" or "name only". Kept for the life of the process.
extern std::map<std::string, std::string> lastSources;
// Keys whose picture came from the bar, while a capture is under way.
extern std::set<std::string> sourcedFromBar;

// A picture for every key of the inventory that has one; none without an
// inventory (then `lastSources` stays as it was).
std::map<std::string, platform::Image> capture(const std::optional<Personas::Inventory>& inventory);

// The symbol name of an own readout by its autosave name; none for any other.
std::optional<std::string> readoutSymbolName(std::string_view identifier);
// That symbol at 13 pt regular, as a template; none without a name or symbol.
std::optional<platform::Image> readoutSymbol(std::string_view identifier);
// The picture at twice its point size with every inked pixel in `color`,
// keeping its coverage; the picture itself when no bitmap can be made.
platform::Image tinted(const platform::Image& image, const platform::Color& color);
// The share of pixels with alpha above 0.5, for a bitmap picture; 1 for a
// drawn one.
double inkCoverage(const platform::Image& image);

// `Chrome::ink` resolved to plain RGB for the current drawing appearance.
platform::Color tintColor();

} // namespace orv::PersonaImages
