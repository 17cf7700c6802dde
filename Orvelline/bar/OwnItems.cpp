#include "Orvelline/bar/OwnItems.hpp"

#include <cmath>

#include "platform/windowserver/Geometry.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::OwnItems {

std::vector<platform::Rect> barBands() {
    std::vector<platform::Rect> bands;
    auto screens = platform::ws::WindowServer::shared().screens();
    if (screens.empty()) return bands;
    const double primaryHeight = screens.front().frame.height(); // the primary screen is listed first
    for (const auto& s : screens) {
        const double top = platform::ws::windowToGlobal(s.frame, primaryHeight).minY();
        std::vector<std::pair<double, double>> spans; // minX, width
        if (s.auxiliaryTopLeft && s.auxiliaryTopRight) {
            spans = {{s.auxiliaryTopLeft->minX(), s.auxiliaryTopLeft->width()},
                     {s.auxiliaryTopRight->minX(), s.auxiliaryTopRight->width()}};
        } else {
            spans = {{s.frame.minX(), s.frame.width()}};
        }
        for (auto [minX, width] : spans) {
            if (std::fabs(minX - s.frame.minX()) <= 1) {
                minX -= 10000;
                width += 10000;
            }
            bands.emplace_back(minX, top, width, barStripHeight);
        }
    }
    return bands;
}

bool onABar(const platform::Rect& frame, const std::vector<platform::Rect>& bands) {
    if (!(frame.width() > 0)) return false;
    for (const auto& band : bands)
        if (frame.intersects(band)) return true;
    return false;
}

bool onABar(const platform::Rect& frame) { return onABar(frame, barBands()); }

} // namespace orv::OwnItems
