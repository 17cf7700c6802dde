#pragma once
// The simulated apps' menu-bar art: a small table of vector glyphs of our
// own, one recognisable shape per fixture app, and the drawing of an item's
// art (glyph, symbol, text or the PNG an own item supplied).
#include <string>
#include <vector>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/windowserver/Model.hpp"

namespace platform::capture {

// Draws the named glyph filling `box` (height sets the scale; wide glyphs
// such as the battery use the width). False for an unknown name.
bool drawGlyph(Context& ctx, const std::string& name, const Rect& box, const Color& color);
std::vector<std::string> glyphNames();

// Draws an item's art centred in `frame` (points): template art in
// `labelColor`, coloured art in its own colour, text in the system font at
// 13 points (smaller when that is wider than the item's content width).
// False when the art draws nothing.
bool drawArt(Context& ctx, const ws::Art& art, double contentWidth, const Rect& frame, const Color& labelColor,
             double alpha);

// Parses "#RRGGBB"; black when malformed.
Color colorFromHex(const std::string& hex);

} // namespace platform::capture
