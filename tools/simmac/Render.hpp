#pragma once
// `simmac render`: the bar band of the active display, or one window, as a PNG.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.hpp"

namespace simmac {

// Writes through the safe writer; refuses a relative path. False with a
// sentence in `error` when nothing was written.
// `rect` (points, the display's own space) replaces the bar band.
bool renderToPNG(const std::string& path, std::optional<uint32_t> window, std::optional<platform::Rect> rect,
                 std::string& error);

// `simmac screen`: the whole display (the active bar's when none is named):
// desktop, bar, items, every window in level and order, the notch.
bool screenToPNG(const std::string& path, std::optional<uint32_t> display, std::string& error);

} // namespace simmac
