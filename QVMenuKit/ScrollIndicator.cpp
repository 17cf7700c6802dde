#include "QVMenuKit/ScrollIndicator.hpp"

#include <algorithm>

#include "platform/graphics/Path.hpp"

namespace orv::QVScrollIndicator {

std::optional<platform::Rect> knob(const platform::Rect& view, double contentHeight, double offset) {
    const double track = view.height() - 2 * inset;
    if (!(contentHeight > view.height() + 0.5) || !(track > 0)) return std::nullopt;
    const double length = std::clamp(track * view.height() / contentHeight, std::min(minLength, track), track);
    const double travel = contentHeight - view.height();
    const double at = std::clamp(offset / travel, 0.0, 1.0);
    return platform::Rect(view.maxX() - inset - width, view.minY() + inset + (track - length) * at, width, length);
}

void draw(platform::Context& ctx, const platform::Rect& view, double contentHeight, double offset,
          const platform::Color& ink) {
    const auto k = knob(view, contentHeight, offset);
    if (!k) return;
    ctx.setFillColor(ink.withAlpha(0.45));
    ctx.fill(platform::Path::roundedRect(*k, width / 2));
}

} // namespace orv::QVScrollIndicator
