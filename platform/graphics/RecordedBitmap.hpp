#pragma once
// A bitmap whose drawing is recorded, not rasterized: drawing into it costs
// only the commands, and the pixels are made later on any thread (a window's
// picture drawn on the main thread, rasterized on the queue that encodes
// it). Its size and scale read as a bitmap's; pixels(), pngData() and
// writePNG() rasterize it first, on the calling thread.
#include <optional>
#include <string>

#include "platform/graphics/Bitmap.hpp"

namespace platform::recorded {

// Sized as Bitmap::make sizes it; absent where Bitmap::make would be.
std::optional<Bitmap> make(Size points, double scale = Bitmap::defaultScale);
bool isRecorded(const Bitmap& bitmap);
// The pixels of a recorded bitmap, drawn now on the calling thread (absent
// when they could not be made); any other bitmap as it is.
std::optional<Bitmap> rasterized(const Bitmap& bitmap);
// The PNG of a recorded bitmap, drawn and encoded a band of rows at a time
// (the whole picture's pixels are never held at once); any other bitmap's
// as Bitmap::pngData() makes it.
std::optional<std::string> pngData(const Bitmap& bitmap);

} // namespace platform::recorded
