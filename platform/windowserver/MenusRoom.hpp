#pragma once
// The room the front app's menus keep on the bar: the one rule by which macOS
// leaves a status item out beside them. The window server lays the bar out by
// it; an app that reads the bar through Accessibility judges by it which items
// past the bar's left end the menus left out. Pure; any thread.

namespace platform::ws::MenusRoom {

// The clear room kept after the front app's last menu title.
inline constexpr double margin = 20;

// Whether an item whose frame, as packing puts it, starts at `left` fits
// beside menus whose last title ends at `menusRight`. Items are packed right
// to left, so once one does not fit, neither does any packed after it.
inline bool fits(double left, double menusRight) { return left >= menusRight + margin; }

// Where packing puts an item's left edge: `gap` left of the item packed
// before it, whose left edge is `beforeLeft`.
inline double packedLeft(double beforeLeft, double gap, double width) { return beforeLeft - gap - width; }

// Where the items left out go: off the display's left edge, the nearest one's
// right edge this far left of it, the others after it in their order.
inline constexpr double offEdge = 2;

} // namespace platform::ws::MenusRoom
