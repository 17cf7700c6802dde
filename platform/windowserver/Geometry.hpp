#pragma once
// The one conversion between window coordinates (origin at the bottom-left
// of the primary display, y up: screen and window frames) and global
// coordinates (origin at its top-left, y down: Accessibility positions,
// window-list bounds, event locations). It needs only the height P of the
// primary display's frame:
//   point  (x, y)        <->  (x, P - y)
//   rect   (x, y, w, h)  <->  (x, P - (y + h), w, h)
// The same formulas serve both directions.
#include "platform/graphics/Geometry.hpp"

namespace platform::ws {

using platform::Point;
using platform::Rect;
using platform::Size;

inline Point windowToGlobal(Point p, double primaryHeight) { return {p.x, primaryHeight - p.y}; }
inline Point globalToWindow(Point p, double primaryHeight) { return windowToGlobal(p, primaryHeight); }
inline Rect windowToGlobal(const Rect& r, double primaryHeight) {
    return {r.minX(), primaryHeight - (r.minY() + r.height()), r.width(), r.height()};
}
inline Rect globalToWindow(const Rect& r, double primaryHeight) { return windowToGlobal(r, primaryHeight); }

} // namespace platform::ws
