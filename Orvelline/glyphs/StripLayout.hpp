#pragma once
// Right-aligned tile strips that wrap onto further lines (y grows upward;
// line 0 is the top line).
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace orv::StripLayout {

struct Result {
    std::vector<platform::Rect> frames;
    int lines = 1;
    double height = 0;
};

Result layout(const std::vector<double>& widths, double tileH, double stripH, double containerW, double pad);

} // namespace orv::StripLayout
