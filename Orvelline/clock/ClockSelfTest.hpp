#pragma once
// The clock's command-line self test: the format and its texts, world
// clocks, the bar metrics, the glyph and its contrast, an optional render,
// the ticker and the clock-lag rule (with a live one-second ticker), the
// launch-priority guard on this process, the wiring, and a negative
// control. It writes no defaults and leaves the running app alone.
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/intl/Calendar.hpp"

namespace orv {

struct ClockFormat;

namespace ClockSelfTest {

// The menu-bar application's start as the entry point runs it: its named
// steps in order and the name of the run-loop step.
struct StartOrder {
    std::vector<std::string> steps;
    std::string runLoopStep;
};

// 0 when every check passed, else 1. `outPath` (relative to the working
// directory, or absolute) receives the render.
int run(const std::optional<std::string>& outPath, const StartOrder& start);

// The default format on a light and a dark bar, 104 pixels high.
bool writePNG(const ClockFormat& fmt, double t, const platform::intl::Calendar& cal, const std::string& path);
platform::Image glyphFor(double t, const platform::intl::Calendar& cal, const platform::Color& pageColor,
                         const platform::Color& accent, double pointSize);

} // namespace ClockSelfTest
} // namespace orv
