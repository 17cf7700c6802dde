#pragma once
// Private to platform/graphics: the Pango side of fonts and text.
#include <pango/pangocairo.h>

#include "platform/graphics/Font.hpp"

namespace platform::pango_bridge {

// This thread's Pango context on the pinned font configuration, with
// unhinted metrics and unrounded glyph positions.
PangoContext* context();
// A new description of `font` (caller frees).
PangoFontDescription* describe(const Font& font);
// The font Pango picks for `font`; owned by the font map's cache (unref it).
PangoFont* load(const Font& font);

} // namespace platform::pango_bridge
