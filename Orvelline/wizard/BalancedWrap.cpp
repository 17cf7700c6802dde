#include "Orvelline/wizard/BalancedWrap.hpp"

#include <algorithm>
#include <cmath>

namespace orv {

platform::Size QVBalancedWrap::sizeThatFits(std::optional<double> proposedWidth, const std::vector<Subview>& subviews) {
    if (subviews.empty()) return {0, 0};
    const Subview& child = subviews.front();
    if (!proposedWidth || !std::isfinite(*proposedWidth) || *proposedWidth <= 1) return child(proposedWidth);
    const double full = *proposedWidth;
    const platform::Size natural = child(full);
    const double limit = natural.height + 0.5;
    const auto fits = [&](double w) { return child(w).height <= limit; };

    double lo = 0, hi = natural.width;
    std::optional<double> best;
    const double half = natural.width / 2;
    if (fits(half)) {
        hi = half;
        best = half;
    } else {
        lo = half;
    }
    for (int i = 0; i < 12; ++i) {
        const double mid = (lo + hi) / 2;
        if (fits(mid)) {
            hi = mid;
            best = mid;
        } else {
            lo = mid;
        }
    }
    const double width = std::min(best.value_or(hi) + 1, full);
    const platform::Size there = child(width);
    if (there.height <= limit) return {width, there.height};
    return natural;
}

std::optional<platform::Rect> QVBalancedWrap::placeSubviews(const platform::Rect& bounds,
                                                            const std::vector<Subview>& subviews) {
    if (subviews.empty()) return std::nullopt;
    return bounds;
}

} // namespace orv
