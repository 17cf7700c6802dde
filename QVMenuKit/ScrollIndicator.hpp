#pragma once
// The thin knob at the right edge of a kit view whose content scrolls: it
// tells the person there is more, and where in it they are.
#include <optional>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Geometry.hpp"

namespace orv::QVScrollIndicator {

inline constexpr double width = 4;
inline constexpr double inset = 3;      // from the right edge and the ends
inline constexpr double minLength = 24;

// The knob in the coordinates of a viewport `view` (y down) over content
// `contentHeight` tall scrolled by `offset`; none when nothing scrolls.
std::optional<platform::Rect> knob(const platform::Rect& view, double contentHeight, double offset);
void draw(platform::Context& ctx, const platform::Rect& view, double contentHeight, double offset,
          const platform::Color& ink);

} // namespace orv::QVScrollIndicator
