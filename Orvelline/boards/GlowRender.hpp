#pragma once
// "--glow-render <folder>": draws the hide-zone glow's stripe with its ground
// into "hide-zone-glow.png" in the folder (created, relative or absolute) and
// checks that it ramps. Prints PASS or FAIL lines; "wrote <path>" only once
// the file is on disk. Main thread of a command-line run.
#include <string>

namespace platform {
class Bitmap;
}

namespace orv::GlowRender {

inline constexpr const char* fileName = "hide-zone-glow.png";
inline constexpr double width = 242;
inline constexpr double height = 37;

// 0 when the picture ramps and was written, else 1.
int run(const std::string& dir);

// Whether a rendered stripe ramps: enough distinct colours, and its two ends
// on the middle row differ.
bool ramps(const platform::Bitmap& bitmap);

} // namespace orv::GlowRender
