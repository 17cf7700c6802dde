#include "platform/graphics/Image.hpp"

#include <cmath>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/internal/ContextImpl.hpp"

namespace platform {

struct Image::Rep {
    std::optional<Bitmap> bitmap;
    Handler handler;
    bool flipped = false;
};

namespace {
bool validSize(Size s) {
    return std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0;
}
} // namespace

std::optional<Image> Image::withHandler(Size points, bool flipped, Handler handler) {
    if (!validSize(points) || !handler) return std::nullopt;
    auto rep = std::make_shared<Rep>();
    rep->handler = std::move(handler);
    rep->flipped = flipped;
    return Image(std::move(rep), points);
}

Image Image::fromBitmap(const Bitmap& bitmap, std::optional<Size> points) {
    auto rep = std::make_shared<Rep>();
    rep->bitmap = bitmap;
    Size size = points && validSize(*points) ? *points : bitmap.pointSize();
    return Image(std::move(rep), size);
}

std::optional<Image> Image::fromPNGData(const std::string& bytes, double scale) {
    auto bm = Bitmap::fromPNGData(bytes, scale);
    if (!bm) return std::nullopt;
    return fromBitmap(*bm);
}

std::optional<Image> Image::readPNG(const std::string& path, double scale) {
    auto bm = Bitmap::readPNG(path, scale);
    if (!bm) return std::nullopt;
    return fromBitmap(*bm);
}

std::optional<Bitmap> Image::bitmapRepresentation() const {
    if (!rep_) return std::nullopt;
    return rep_->bitmap;
}

Image Image::withSize(Size points) const {
    Image copy = *this;
    if (validSize(points)) copy.size_ = points;
    return copy;
}

Image Image::tinted(const Color& color) const {
    Image source = *this;
    source.template_ = false;
    auto img = withHandler(size_, true, [source, color](Context& ctx, const Rect& r) {
        ctx.drawImage(source, r);
        Context::Saved saved(ctx);
        ctx.setCompositeOp(CompositeOp::SourceIn);
        ctx.setFillColor(color);
        ctx.fillRect(r);
        return true;
    });
    Image out = *img; // size_ is valid, so the handler image exists
    out.description_ = description_;
    return out;
}

bool Image::drawIn(Context& ctx, const Rect& rect) const {
    if (!rep_ || rect.isEmpty() || !validSize(size_)) return false;
    Context::Saved saved(ctx);
    bool ctxFlipped = ctx.isFlipped();
    ctx.translate(rect.minX(), rect.minY());
    ctx.scale(rect.width() / size_.width, rect.height() / size_.height);
    // Bitmaps are stored top row first; handlers ask for their own orientation.
    bool wantFlipped = rep_->bitmap ? true : rep_->flipped;
    if (wantFlipped != ctxFlipped) ctx.flipVertically(size_.height);
    if (rep_->bitmap) {
        cairo_t* cr = static_cast<cairo_t*>(ctx.nativeHandle());
        const Bitmap& bm = *rep_->bitmap;
        cairo_surface_t* source = cairo_bridge::sourceFor(cr, bm.impl().surface);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(source);
        cairo_surface_destroy(source);
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, bm.pixelWidth() / size_.width, bm.pixelHeight() / size_.height);
        cairo_pattern_set_matrix(p, &m);
        cairo_pattern_set_filter(p, ctx.impl().filter());
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, 0, 0, size_.width, size_.height);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        return true;
    }
    return rep_->handler(ctx, Rect{0, 0, size_.width, size_.height});
}

std::optional<Bitmap> Image::rasterize(double scale, const Appearance* appearance) const {
    auto bm = Bitmap::make(size_, scale);
    if (!bm) return std::nullopt;
    bool ok;
    {
        Context ctx(*bm);
        if (appearance) ctx.setAppearance(*appearance);
        ok = drawIn(ctx, Rect{0, 0, size_.width, size_.height});
    }
    if (!ok) return std::nullopt;
    return bm;
}

PixelData Image::tiffRepresentation() const {
    auto bm = rasterize(Bitmap::defaultScale);
    if (!bm) return {};
    return bm->pixels();
}

} // namespace platform
