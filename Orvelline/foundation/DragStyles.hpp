#pragma once
// The paces of the app's synthetic drags, one per kind of drag, so that each
// drag is posted by the one primitive and only its pace differs.
#include <cstdint>

#include "platform/events/SyntheticDrag.hpp"

namespace orv::DragStyles {

// The item mover's pointer route: Command held as a key around a long hold,
// the steps and their pace from the person's environment.
inline platform::events::DragStyle itemMove(int64_t holdMs, int64_t steps, int64_t stepMs) {
    platform::events::DragStyle s;
    s.approachPause = 0.060;
    s.commandPause = 0.030;
    s.holdPause = double(holdMs) / 1000.0;
    s.stepPause = double(stepMs) / 1000.0;
    s.settlePause = 0.060;
    s.releasePause = 0.030;
    s.steps = steps;
    s.holdCommandKey = true;
    s.clickStateOnSteps = true;
    return s;
}

// The divider drag: Command flagged from the approach on, one step per
// twenty points and a last step onto the target.
inline platform::events::DragStyle divider(int64_t steps) {
    platform::events::DragStyle s;
    s.approachPause = 0.120;
    s.holdPause = 0.160;
    s.stepPause = 0.018;
    s.settlePause = 0.180;
    s.releasePause = 0.400;
    s.steps = steps;
    s.commandOnApproach = true;
    s.stepOntoTarget = true;
    return s;
}

// The button-side passes of macOS 27: fourteen quick steps along the bar.
inline platform::events::DragStyle buttonSide() {
    platform::events::DragStyle s;
    s.approachPause = 0.120;
    s.holdPause = 0.160;
    s.stepPause = 0.022;
    s.settlePause = 0.150;
    s.steps = 14;
    return s;
}

} // namespace orv::DragStyles
