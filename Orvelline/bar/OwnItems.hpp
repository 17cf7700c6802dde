#pragma once
// The app's own status items and where they sit. So far: whether a frame
// lies on some display's menu bar, which the census gives every placed item.
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace orv::OwnItems {

// The height of the strip at the top of each display that counts as its bar.
inline constexpr double barStripHeight = 44;

// The bar bands of the connected displays in global coordinates (top-left
// origin), each 44 points tall: the whole width of a display, or on a notched
// one the areas left and right of the camera housing. A band that starts at
// the display's left edge reaches 10000 points further left, so items pushed
// off the left edge still count as on the bar.
std::vector<platform::Rect> barBands();

// True when the frame has a positive width and meets some bar band: false in
// the notch's dead zone and below every bar (a parked item).
bool onABar(const platform::Rect& frame);
bool onABar(const platform::Rect& frame, const std::vector<platform::Rect>& bands);

} // namespace orv::OwnItems
