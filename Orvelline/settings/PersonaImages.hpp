#pragma once
// Pictures for the persona previews: the symbol each of the app's own
// readouts draws, tinting a template picture into a colour, and how much of
// a picture carries ink. Main thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::PersonaImages {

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
