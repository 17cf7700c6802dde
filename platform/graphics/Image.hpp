#pragma once
// Images: a size in points and a way to draw it at any scale, either a
// fixed bitmap or a drawing handler (resolution independent: the handler
// captures its values when the image is made and draws at whatever scale
// the destination has). Template images are drawn as a mask tinted by
// whoever shows them (the menu bar tints them for its appearance).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"

namespace platform {

class Context;

class Image {
public:
    // Draws the image into `rect` of `ctx`; returns whether it drew.
    using Handler = std::function<bool(Context& ctx, const Rect& rect)>;

    // A handler image. With `flipped` the handler sees y growing downward
    // from the rect's top; otherwise upward from its bottom, as the platform
    // does. Absent when the size is not positive and finite.
    static std::optional<Image> withHandler(Size points, bool flipped, Handler handler);
    // A bitmap image of the bitmap's point size (or of `points`, when given).
    static Image fromBitmap(const Bitmap& bitmap, std::optional<Size> points = std::nullopt);
    static std::optional<Image> fromPNGData(const std::string& bytes, double scale = 1.0);
    static std::optional<Image> readPNG(const std::string& path, double scale = 1.0);

    Size size() const { return size_; }
    bool isTemplate() const { return template_; }
    void setTemplate(bool on) { template_ = on; }
    const std::string& accessibilityDescription() const { return description_; }
    void setAccessibilityDescription(std::string d) { description_ = std::move(d); }
    // Resized copy: draws the same content into the new size.
    Image withSize(Size points) const;
    // The image as a mask, filled with `color` (resolved when drawn); the
    // result is not a template.
    Image tinted(const Color& color) const;
    // The bitmap behind a bitmap image; none for a drawn (handler) image.
    std::optional<Bitmap> bitmapRepresentation() const;

    // Renders into a new bitmap at `scale`; absent when the bitmap cannot be
    // made or the handler reported failure.
    std::optional<Bitmap> rasterize(double scale = Bitmap::defaultScale,
                                    const Appearance* appearance = nullptr) const;
    // Lossless RGBA8 at the backing scale 2; empty when it cannot be made.
    PixelData tiffRepresentation() const;

    // Draws into `rect` (upright in any context); used by Context::drawImage.
    bool drawIn(Context& ctx, const Rect& rect) const;

    // Whether both draw the very same pixels: one content, size and tint.
    bool drawsSameAs(const Image& other) const {
        return rep_ == other.rep_ && size_ == other.size_ && template_ == other.template_;
    }

    struct Rep;
private:
    Image(std::shared_ptr<const Rep> rep, Size size) : rep_(std::move(rep)), size_(size) {}
    std::shared_ptr<const Rep> rep_;
    Size size_;
    bool template_ = false;
    std::string description_;
};

} // namespace platform
