#pragma once
// The front app's menus on the bar and the items they leave out. macOS
// draws the front app's menus first; the status items that do not fit
// beside them are not shown, though they stay on the bar, just past its
// left end, in their order.
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace orv::FrontMenus {

// The front app's menus on the bar, from the system menu's left to the last
// menu's right, read through Accessibility with a few milliseconds per
// request; none when they cannot be read.
std::optional<platform::Rect> read();

// For each frame, whether it is an item the menus leave out: on the menus'
// strip, wholly left of the system menu, packed from the bar's end, while
// the nearest one, packed at the bar's gap left of the leftmost item shown,
// does not fit beside the menus by the window server's own rule
// (`platform/windowserver/MenusRoom.hpp`). Pure.
std::vector<bool> leftOut(const std::vector<platform::Rect>& frames, std::optional<platform::Rect> menus);
// `leftOut` of the bar as it stands: the menus are read only when some frame
// lies off screen.
std::vector<bool> leftOutNow(const std::vector<platform::Rect>& frames);
// Wider than any icon: the curtain's closed divider.
inline constexpr double closedDividerWidth = 1000;

} // namespace orv::FrontMenus
