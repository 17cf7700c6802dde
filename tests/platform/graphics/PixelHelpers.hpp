#pragma once
// Small readers of rendered pixels for graphics tests.
#include <array>
#include <cstdint>
#include <functional>

#include "platform/graphics/Bitmap.hpp"

namespace orvtest {

using Px = std::array<uint8_t, 4>;

inline int countPixels(const platform::PixelData& px, const std::function<bool(Px)>& pred) {
    int n = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) n += pred(px.at(x, y)) ? 1 : 0;
    return n;
}

// Bounds (pixels) of every pixel with alpha above `threshold` (0...255).
inline platform::Rect inkBounds(const platform::PixelData& px, int threshold = 20) {
    int x0 = px.width, y0 = px.height, x1 = -1, y1 = -1;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            if (px.alphaAt(x, y) > threshold) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (x1 < 0) return {};
    return {double(x0), double(y0), double(x1 - x0 + 1), double(y1 - y0 + 1)};
}

inline int rowInk(const platform::PixelData& px, int y, int threshold = 20) {
    int n = 0;
    for (int x = 0; x < px.width; ++x) n += px.alphaAt(x, y) > threshold;
    return n;
}

// Share of pixels with alpha above `threshold`.
inline double coverage(const platform::PixelData& px, int threshold = 20) {
    if (px.empty()) return 0;
    return double(countPixels(px, [&](Px p) { return p[3] > threshold; })) / (px.width * px.height);
}

} // namespace orvtest
