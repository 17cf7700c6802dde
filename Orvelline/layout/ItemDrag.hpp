#pragma once
// The person's idle time, as the window server counts it.
namespace orv::ItemDrag {

// Seconds without input after which unasked work that disturbs the bar may run.
inline constexpr double idleFloor = 300.0;

// Seconds since the person's last input: the least of the seconds since the
// last mouse move, left mouse press, key press and scroll. The app's own
// synthetic events count too, as on the platform.
double secondsSinceLastInput();

} // namespace orv::ItemDrag
