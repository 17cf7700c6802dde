#pragma once
// A box for one wrapping text that gives it the narrowest width at which it
// needs no more lines than at the full width, so its lines come out of about
// equal length instead of leaving a short last line.
#include <functional>
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace orv {

struct QVBalancedWrap {
    // A child's size for a proposed width (absent: its ideal width), its
    // height free.
    using Subview = std::function<platform::Size(std::optional<double> width)>;

    // The first child's balanced size; further children are ignored.
    static platform::Size sizeThatFits(std::optional<double> proposedWidth, const std::vector<Subview>& subviews);
    // The first child's frame: the bounds' top-left, the bounds' size; none
    // without a child.
    static std::optional<platform::Rect> placeSubviews(const platform::Rect& bounds,
                                                       const std::vector<Subview>& subviews);
};

} // namespace orv
