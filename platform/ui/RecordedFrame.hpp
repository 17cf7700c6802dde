#pragma once
// A window's picture with its drawing recorded, not rasterized: the view
// tree is walked (main thread) and every command kept, and the pixels are
// made later by whoever reads them (pngData() on the queue that publishes
// them), so the main thread never fills the picture's pixels itself.
#include <optional>

#include "platform/graphics/Bitmap.hpp"

namespace platform::ui {

class Window;

// What Window::renderBitmap draws, recorded (see RecordedBitmap.hpp).
std::optional<Bitmap> recordedFrame(const Window& window, double scale = Bitmap::defaultScale);

} // namespace platform::ui
