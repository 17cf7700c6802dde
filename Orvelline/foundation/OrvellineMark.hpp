#pragma once
// The product mark: two curtain halves on a 100-unit grid, drawn by the
// logo item, the wizard's brand, previews and self tests.
#include <optional>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

namespace platform {
class Context;
}

namespace orv {

// A template image `side` points square whose handler draws the open mark in
// black (flipped coordinates). Absent for a side that is not positive.
std::optional<platform::Image> orvellineMark(double side);

// Draws the mark into `rect` (only its width is read: pass a square) in
// `color`. Closed shuts the curtains, parted leaves them half open (closed
// wins); with neither the mark is open and shows a faint centre line. The
// context's state is unchanged afterwards.
void drawOrvellineMark(platform::Context& ctx, const platform::Rect& rect, const platform::Color& color,
                       bool closed, bool parted);

} // namespace orv
