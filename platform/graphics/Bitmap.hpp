#pragma once
// Bitmaps: pixel buffers with a backing scale (pixels per point), the target
// of every offscreen drawing. Read back as straight-alpha RGBA8, rows from
// the top; read and written as PNG.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/Fs.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"

namespace platform {

// Straight (un-premultiplied) RGBA, 8 bits a channel, rows from the top.
struct PixelData {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width * height * 4

    bool empty() const { return width <= 0 || height <= 0; }
    // Alpha of the pixel 0...255; 0 outside the bitmap.
    uint8_t alphaAt(int x, int y) const;
    // Components of one pixel; transparent black outside.
    std::array<uint8_t, 4> at(int x, int y) const;
    friend bool operator==(const PixelData&, const PixelData&) = default;
};

class Bitmap {
public:
    // The simulated Mac's backing scale.
    static constexpr double defaultScale = 2.0;

    // A transparent bitmap of `points` at `scale` (pixels = ceil(points *
    // scale)). Absent when the size or scale is not positive and finite,
    // too large (over 16384 pixels a side), or the injected failure is on.
    static std::optional<Bitmap> make(Size points, double scale = defaultScale);
    static std::optional<Bitmap> makePixels(int widthPx, int heightPx, double scale = 1.0);
    // As make(), with the pixels left as the allocator gives them: for a
    // drawing that paints every pixel opaque first (a window's frame), which
    // then costs no clearing of memory it overwrites at once.
    static std::optional<Bitmap> makeUncleared(Size points, double scale = defaultScale);
    // From straight RGBA8 pixels.
    static std::optional<Bitmap> fromPixels(const PixelData& px, double scale = 1.0);
    // PNG bytes or file; `scale` sets the point size (pixels / scale).
    static std::optional<Bitmap> fromPNGData(const std::string& bytes, double scale = 1.0);
    static std::optional<Bitmap> readPNG(const std::string& path, double scale = 1.0);

    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const;
    Size pointSize() const; // pixels / scale

    PixelData pixels() const;
    // PNG bytes; absent when encoding failed.
    std::optional<std::string> pngData() const;
    // Writes the PNG through the safe writer (temporary file, rename;
    // a symbolic link target is refused). A failure is reported, never hidden.
    fs::WriteResult writePNG(const std::string& path, bool requireAbsolute = false) const;

    // A new bitmap with the same pixels (copies of a Bitmap share pixels).
    Bitmap clone() const;
    void clear(); // all transparent

    // Tests: make every following make()/makePixels() fail until switched off.
    static void injectAllocationFailure(bool on);

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    explicit Bitmap(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

} // namespace platform
