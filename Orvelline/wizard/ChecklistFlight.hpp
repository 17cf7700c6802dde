#pragma once
// The checklist row's flight: the row's picture flies from its place in the
// wizard to the drag helper's tile when the helper comes up, and back home
// when the grant arrives. A borderless panel that takes no clicks carries
// the picture on the wizard's spring. With Reduce Motion, or without a
// picture or a place to start, nothing flies. Main thread only.
#include <optional>
#include <string>

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::QVChecklistFlight {

inline constexpr double cornerRadius = 14;
// The wizard spring: response 0.32 s, damping fraction 0.86.
inline constexpr double response = 0.32;
inline constexpr double damping = 0.86;
// The flight ends once the spring has settled this long.
inline constexpr double duration = 0.6;

// The spring's progress (0 to about 1) `t` seconds into a flight.
double springProgress(double t);

// Flies the row's picture from `from` to `to` (screen rectangles, bottom-left)
// and reveals the drag helper when it arrives; at once without a flight.
void flyOut(const std::optional<platform::Image>& row, const std::optional<platform::Rect>& from,
            const std::optional<platform::Image>& strip, const platform::Rect& to);
// Takes the helper's departing picture and frame, hides the helper when the
// companion shows it for `permissionID`, and flies the picture back to `to`.
void returnHome(const std::optional<platform::Rect>& to, const std::string& permissionID);

// Flights started and still in the air (tests).
int flightsStarted();
bool flying();

} // namespace orv::QVChecklistFlight
