#pragma once
// Brings icons the plan keeps on the main stage, which the bar shows hidden,
// back by dragging them just right of the app's button, while room remains:
// every icon taken back pushes the button further left, and the button must
// never end up under the camera notch or off the bar.
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace orv::PlanReturn {

inline constexpr const char* enabledKey = "autoReturnPlannedIcons";
// A stored Boolean as it is; absent or anything else reads as on.
bool enabled();

// Icon names in the event log are cut to this many characters.
inline constexpr size_t loggedNameLength = 40;

struct Result {
    std::vector<std::string> returned, stillHidden, noRoom;
    bool skippedNotIdle = false;
    friend bool operator==(const Result&, const Result&) = default;
};

// The x left of which the button must not go.
double floorX();
// How many of the icons, in order, fit left of the button before the floor.
int budget(std::optional<platform::Rect> logo, double floorX, const std::vector<double>& widths, double margin);
bool hasRoom(double width);
// One return (main thread; drags block it).
Result run();
// A name as it goes into the event log: at most loggedNameLength characters.
std::string logged(const std::string& name);

} // namespace orv::PlanReturn
