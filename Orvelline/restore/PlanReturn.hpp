#pragma once
// Brings icons the plan keeps on the main stage, which the bar shows hidden,
// back by dragging them just right of the app's button, while room remains:
// every icon taken back pushes the button further left, and the button must
// never end up under the camera notch or off the bar.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace orv {
struct BarItem;
}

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
// Whether an icon this wide can come onto the Main Stage without pushing the
// button (`logo`, as last read) under the notch or off the bar.
bool hasRoom(double width, std::optional<platform::Rect> logo);
// One return made a step at a time, so that the run loop turns in between
// (main thread): begin reads the board and the bar and answers the wait
// before the drags (the curtain opened for them), none when there is
// nothing to drag (the result is then final); startNext makes the next
// icon's drag ready (false when none is left), step advances it and answers
// the pause before its next step; after the drags and a settle, finish
// reads the bar back, puts the curtain back and fills the result.
// Each reading step takes the bar as the caller walked it, off the main
// thread.
class Pass {
public:
    using Items = std::vector<BarItem>;
    Pass();
    std::optional<double> begin(Items items);
    bool startNext(Items items);
    // Whether icons are left for startNext to try.
    bool anyLeft() const;
    std::optional<double> step();
    void finish(Items items);
    const Result& result() const;

private:
    struct State;
    std::shared_ptr<State> s_;
};
// The bar's settle after the drags, before it is read back.
inline constexpr double settleSeconds = 0.6;
// A name as it goes into the event log: at most loggedNameLength characters.
std::string logged(const std::string& name);

} // namespace orv::PlanReturn
