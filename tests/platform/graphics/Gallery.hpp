#pragma once
// A sheet that shows text, every symbol and the system colours in one
// appearance, so people can look at it and tests can read its pixels.
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Geometry.hpp"

namespace orvtest {

struct GallerySheet {
    platform::Bitmap bitmap;
    // Where each symbol's image was drawn (points), in name order.
    std::vector<std::pair<std::string, platform::Rect>> symbolCells;
    std::vector<std::pair<std::string, platform::Rect>> swatches;
};

// Symbols are drawn at `symbolSize` points (13: the default configuration).
std::optional<GallerySheet> renderGallery(const platform::Appearance& appearance, double scale = 2,
                                          double symbolSize = 13);

} // namespace orvtest
